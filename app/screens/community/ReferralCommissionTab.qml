import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.Community
import Velmora.L10n

// The commission tab: the first-payment bonus, one card per referral level the tier pays on,
// and how far the next tier is.
ColumnLayout {
    id: tab

    required property ReferralPageState referral
    readonly property var view: referral.commission

    spacing: 12

    Rectangle {
        objectName: "referral-first-payment"
        visible: tab.referral.firstPaymentPercent !== undefined && tab.referral.firstPaymentPercent !== null
        Layout.fillWidth: true
        Layout.bottomMargin: 4
        implicitHeight: firstRow.implicitHeight + 32
        radius: 16
        border.width: 1
        border.color: Theme.withAlpha(Theme.primary, 0.35)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.withAlpha(Theme.primary, 0.18) }
            GradientStop { position: 1; color: Theme.withAlpha(Theme.primary, 0.06) }
        }
        RowLayout {
            id: firstRow
            anchors.fill: parent
            anchors.margins: 16
            spacing: 14
            Rectangle {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 42
                implicitHeight: 42
                radius: 12
                color: Theme.withAlpha(Theme.primary, 0.18)
                AppIcon { anchors.centerIn: parent; glyph: Icons.gifts; size: 22; color: Theme.primary }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                RowLayout {
                    spacing: 8
                    Text {
                        text: L10n.firstPaymentBonus
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.pixelSize: Sizes.font15
                        font.weight: 700
                    }
                    Rectangle {
                        implicitWidth: pct.implicitWidth + 12
                        implicitHeight: pct.implicitHeight + 4
                        radius: 8
                        color: Theme.primary
                        Text {
                            id: pct
                            anchors.centerIn: parent
                            text: tab.referral.firstPaymentPercent + "%"
                            textFormat: Text.PlainText
                            color: Theme.onPrimary
                            font.weight: 700
                        }
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: L10n.messages.earnUpToPercent(tab.referral.firstPaymentPercent || 0)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.35
                    color: Theme.withAlpha(Theme.onSurface, 0.75)
                    font.pixelSize: Sizes.font13
                }
            }
        }
    }

    Text {
        objectName: "referral-commission-empty"
        visible: tab.view.empty === true
        Layout.fillWidth: true
        Layout.margins: 32
        horizontalAlignment: Text.AlignHCenter
        text: L10n.emptyServerResponse
        textFormat: Text.PlainText
        color: Theme.withAlpha(Theme.onSurface, 0.6)
    }

    Repeater {
        model: tab.view.levels || []
        delegate: Rectangle {
            id: levelCard
            required property var modelData
            required property int index
            objectName: "referral-level-" + index
            Layout.fillWidth: true
            implicitHeight: levelColumn.implicitHeight + 40
            radius: 16
            color: Theme.surface
            border.width: index === 0 ? 2 : 1
            border.color: index === 0 ? Theme.withAlpha(modelData.color, 0.3) : Theme.withAlpha(Theme.outline, 0.10)
            ColumnLayout {
                id: levelColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 16
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Rectangle {
                        implicitWidth: 36
                        implicitHeight: 36
                        radius: 18
                        color: Theme.withAlpha(levelCard.modelData.color, 0.10)
                        AppIcon { anchors.centerIn: parent; glyph: Icons.solid(levelCard.modelData.icon); size: 18; color: levelCard.modelData.color }
                    }
                    ServiceText {
                        Layout.fillWidth: true
                        serviceText: levelCard.modelData.name
                        color: Theme.onSurface
                        font.pixelSize: Sizes.font15
                        font.weight: 700
                    }
                    Rectangle {
                        implicitWidth: rate.implicitWidth + 20
                        implicitHeight: rate.implicitHeight + 8
                        radius: 20
                        color: Theme.withAlpha(levelCard.modelData.color, 0.10)
                        Text {
                            id: rate
                            anchors.centerIn: parent
                            text: levelCard.modelData.commissionRate + "%"
                            textFormat: Text.PlainText
                            color: levelCard.modelData.color
                            font.weight: 700
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Repeater {
                        model: [
                            {name: "referral-level-" + levelCard.index + "-members", icon: Icons.users, value: String(levelCard.modelData.members), label: L10n.members, colour: Theme.onSurface},
                            {name: "referral-level-" + levelCard.index + "-new", icon: Icons.userPlus, value: "+" + levelCard.modelData.newThisMonth, label: L10n.newThisMonth, colour: Theme.success},
                            {name: "referral-level-" + levelCard.index + "-commission", icon: Icons.dollarSign, value: levelCard.modelData.commissionText, label: L10n.commission, colour: Theme.onSurface}
                        ]
                        delegate: ColumnLayout {
                            id: figure
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 4
                            AppIcon { Layout.alignment: Qt.AlignHCenter; glyph: figure.modelData.icon; size: 16; color: Theme.withAlpha(Theme.onSurface, 0.5) }
                            Text {
                                objectName: figure.modelData.name
                                Layout.alignment: Qt.AlignHCenter
                                text: figure.modelData.value
                                textFormat: Text.PlainText
                                color: figure.modelData.colour
                                font.pixelSize: Sizes.font15
                                font.weight: 700
                            }
                            Text {
                                Layout.alignment: Qt.AlignHCenter
                                text: figure.modelData.label
                                textFormat: Text.PlainText
                                color: Theme.withAlpha(Theme.onSurface, 0.5)
                                font.pixelSize: Sizes.font11
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: next
        readonly property var card: tab.view.nextTier
        objectName: "referral-next-tier"
        visible: !!card
        Layout.fillWidth: true
        implicitHeight: visible ? nextColumn.implicitHeight + 40 : 0
        radius: 16
        color: Theme.surface
        border.width: 1
        border.color: card ? Theme.withAlpha(card.color, 0.3) : Theme.withAlpha(Theme.outline, 0)
        ColumnLayout {
            id: nextColumn
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 12
            visible: !!next.card
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Rectangle {
                    implicitWidth: 36
                    implicitHeight: 36
                    radius: 18
                    color: next.card ? Theme.withAlpha(next.card.color, 0.10) : Theme.withAlpha(Theme.outline, 0)
                    AppIcon { anchors.centerIn: parent; glyph: Icons.solid(next.card ? next.card.icon : 0); size: 18; color: next.card ? next.card.color : Theme.withAlpha(Theme.outline, 0) }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    ServiceText {
                        objectName: "referral-next-tier-name"
                        Layout.fillWidth: true
                        serviceText: next.card ? next.card.name : ""
                        color: next.card ? next.card.color : Theme.onSurface
                        font.pixelSize: Sizes.font15
                        font.weight: 700
                    }
                    Text {
                        text: L10n.upgradeTierToUnlockReferralLevels
                        textFormat: Text.PlainText
                        color: Theme.withAlpha(Theme.onSurface, 0.5)
                        font.pixelSize: Sizes.font12
                    }
                }
            }
            ReferralRequirement {
                Layout.fillWidth: true
                Layout.topMargin: 8
                label: L10n.totalMembers
                reached: next.card ? next.card.membersReached : false
                valueText: next.card ? next.card.members + " / " + next.card.memberThreshold : ""
                progress: next.card ? next.card.memberProgress : 0
                barColour: next.card && !next.card.membersReached ? Theme.withAlpha(next.card.color, 0.7) : Theme.success
                valueColour: next.card && !next.card.membersReached ? next.card.color : Theme.success
            }
            RowLayout {
                Layout.fillWidth: true
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.withAlpha(Theme.outline, 0.2) }
                Text { text: "OR"; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.5); font.weight: 700; Layout.leftMargin: 12; Layout.rightMargin: 12 }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.withAlpha(Theme.outline, 0.2) }
            }
            ReferralRequirement {
                Layout.fillWidth: true
                label: L10n.commissionEarned
                reached: next.card ? next.card.commissionReached : false
                valueText: next.card ? tab.referral.money(next.card.earned) + " / " + tab.referral.money(next.card.commissionThreshold) : ""
                progress: next.card ? next.card.commissionProgress : 0
                barColour: Theme.success
                valueColour: next.card && next.card.commissionReached ? Theme.success : Theme.successStrong
            }
        }
    }
}
