import QtQuick
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.Shop
import Velmora.State

// The shop's membership section: for a signed-in user the membership card (live, trial or
// expired) or its empty state, for a signed-out user the sign-in prompt.
Column {
    id: root

    property ApiProvider provider: null
    readonly property bool signedIn: !!root.provider && root.provider.isLoggedIn
    readonly property var card: root.provider && root.provider.membership
                                ? ShopCards.membershipCard(root, root.provider.membership)
                                  || {} : ({})
    readonly property real pad: Sizes.space16

    signal renewRequested()
    signal upgradeRequested()

    objectName: "shop-membership-section"
    spacing: 0

    // Signed in, loading.
    Rectangle {
        visible: root.signedIn && root.provider.isRefreshingMembership
        width: parent.width
        height: ScreenMetrics.metrics.scaledSize(96)
        radius: 16
        color: Theme.surface
        border.color: Theme.withAlpha(Theme.outline, 0.2)
        AppSpinner { anchors.centerIn: parent }
    }

    // Signed in, no membership.
    Rectangle {
        objectName: "shop-membership-empty-state"
        visible: root.signedIn && !root.provider.isRefreshingMembership && !root.provider.membership
        width: parent.width
        height: ScreenMetrics.metrics.scaledSize(96)
        radius: 16
        color: Theme.surface
        border.color: Theme.withAlpha(Theme.outline, 0.2)
        Text {
            anchors.centerIn: parent
            width: parent.width - 2 * root.pad
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: L10n.chooseMembershipPackage
            textFormat: Text.PlainText
            color: Theme.withAlpha(Theme.onSurface, 0.5)
            font.pixelSize: Sizes.font14
        }
    }

    // Signed in: the card.
    Item {
        objectName: "shop-membership-card"
        visible: root.signedIn && !root.provider.isRefreshingMembership && !!root.provider.membership
        width: parent.width
        height: visible ? (root.card.expired ? expiredBox.height : liveBox.height) : 0

        Rectangle {
            id: expiredBox
            objectName: "shop-membership-expired"
            visible: !!root.card.expired
            width: parent.width
            height: expiredRow.implicitHeight + 2 * root.pad
            radius: 12
            color: Theme.surface
            border.color: Theme.withAlpha(Theme.error, 0.2)
            Row {
                id: expiredRow
                x: root.pad
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 2 * root.pad
                spacing: Sizes.space12
                Rectangle {
                    width: 40; height: 40; radius: 8
                    color: Theme.withAlpha(Theme.error, 0.1)
                    AppIcon { anchors.centerIn: parent; glyph: Icons.hourglassEnd; size: 20; color: Theme.error }
                }
                Column {
                    width: parent.width - 52 - renewButton.width - parent.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: parent.width
                        text: root.card.title || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.onSurface
                        font.weight: 600
                        font.pixelSize: Sizes.font15
                    }
                    Text {
                        width: parent.width
                        text: root.card.expiryText || ""
                        textFormat: Text.PlainText
                        color: Theme.withAlpha(Theme.onSurface, 0.5)
                        font.pixelSize: Sizes.font13
                    }
                }
                Button {
                    id: renewButton
                    objectName: "shop-membership-renew"
                    flat: true
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.renewMembership
                    onClicked: root.renewRequested()
                }
            }
        }

        Rectangle {
            id: liveBox
            objectName: "shop-membership-live"
            visible: !root.card.expired
            width: parent.width
            height: liveColumn.implicitHeight + 2 * root.pad
            radius: 12
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.blend(Theme.primary, 0.12, Theme.surface) }
                GradientStop { position: 1; color: Theme.blend(Theme.primary, 0.04, Theme.surface) }
            }
            border.color: Theme.withAlpha(Theme.outline, 0.3)
            border.width: root.card.trial ? 1.5 : 1
            Column {
                id: liveColumn
                x: root.pad
                y: root.pad
                width: parent.width - 2 * root.pad
                Item {
                    width: parent.width
                    height: Math.max(titleColumn.implicitHeight, 44)
                    Column {
                        id: titleColumn
                        width: parent.width - 52
                        spacing: 4
                        Text {
                            objectName: "shop-membership-title"
                            width: parent.width
                            text: root.card.title || ""
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            maximumLineCount: 4
                            elide: Text.ElideRight
                            color: Theme.onSurface
                            font.weight: 700
                            font.pixelSize: Sizes.font16
                        }
                        Text {
                            width: parent.width
                            text: root.card.statusLine || ""
                            textFormat: Text.PlainText
                            color: Theme.withAlpha(Theme.onSurface, 0.6)
                            font.pixelSize: Sizes.font13
                        }
                    }
                    Rectangle {
                        anchors.right: parent.right
                        width: 44; height: 44; radius: 12
                        color: Theme.withAlpha(Theme.primary, 0.1)
                        AppIcon {
                            anchors.centerIn: parent
                            glyph: root.card.trial ? Icons.chargingStation : Icons.crown
                            size: 24
                            color: Theme.primary
                        }
                    }
                }
                Item { width: 1; height: 10 }
                Rectangle {
                    width: parent.width
                    height: 3
                    radius: 3
                    color: Theme.withAlpha(Theme.primary, 0.1)
                    Rectangle {
                        objectName: "shop-membership-progress"
                        width: parent.width * (root.card.progress || 0)
                        height: parent.height
                        radius: 3
                        color: Theme.primary
                    }
                }
                Item { width: 1; height: 8 }
                Text {
                    width: parent.width
                    text: root.card.expiryText || ""
                    textFormat: Text.PlainText
                    color: Theme.withAlpha(Theme.onSurface, 0.5)
                    font.pixelSize: Sizes.font13
                }
                Item { width: 1; height: remaining.visible ? 2 : 0 }
                Text {
                    id: remaining
                    objectName: "shop-membership-remaining"
                    visible: !!root.card.remainingText
                    width: parent.width
                    text: root.card.remainingText || ""
                    textFormat: Text.PlainText
                    color: root.card.daysLeft <= 7 ? Theme.error
                                                   : (root.card.daysLeft <= 14 ? Theme.warning : Theme.primary)
                    font.weight: 500
                    font.pixelSize: Sizes.font12
                }
                Item { width: 1; height: root.card.trial ? 10 : 0 }
                Rectangle {
                    objectName: "shop-membership-upgrade"
                    visible: !!root.card.trial
                    width: parent.width
                    height: visible ? ScreenMetrics.metrics.scaledSize(44) : 0
                    radius: 12
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Theme.info }
                        GradientStop { position: 1; color: Theme.membershipEnd }
                    }
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        AppIcon { glyph: Icons.circleUp; size: 20; color: Theme.onVivid; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            text: L10n.upgradeMembership
                            textFormat: Text.PlainText
                            color: Theme.onVivid
                            font.weight: 600
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.upgradeRequested() }
                }
            }
        }
    }

    // Signed out.
    Rectangle {
        objectName: "shop-membership-signed-out-state"
        visible: !root.signedIn
        width: parent.width
        height: signedOutColumn.implicitHeight + 2 * root.pad
        radius: 16
        color: Theme.surface
        border.color: Theme.withAlpha(Theme.primary, 0.16)
        Column {
            id: signedOutColumn
            x: root.pad
            y: root.pad
            width: parent.width - 2 * root.pad
            spacing: 12
            Row {
                width: parent.width
                spacing: 12
                Rectangle {
                    width: 40; height: 40; radius: 10
                    color: Theme.withAlpha(Theme.primary, 0.08)
                    AppIcon { anchors.centerIn: parent; glyph: Icons.idCard; size: 20; color: Theme.primary }
                }
                Column {
                    width: parent.width - 52
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: parent.width
                        text: L10n.authRequiredForFullAccess
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        color: Theme.onSurface
                        font.weight: 600
                        font.pixelSize: Sizes.font14
                    }
                    Text {
                        width: parent.width
                        text: L10n.pleaseLoginToContinue
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        color: Theme.withAlpha(Theme.onSurface, 0.58)
                        font.pixelSize: Sizes.font13
                    }
                }
            }
            PrimaryButton {
                objectName: "shop-membership-sign-in"
                width: parent.width
                designHeight: 44
                icon: Icons.rightToBracket
                label: L10n.signIn
                onClicked: Navigation.push("/login")
            }
        }
    }
}
