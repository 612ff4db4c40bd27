import QtQuick
import QtQuick.Layouts
import Velmora.Common
import Velmora.Community
import Velmora.L10n

// The downline tab: the ten members below the user who brought the most commission.
Item {
    id: tab

    required property ReferralPageState referral

    implicitHeight: column.implicitHeight

    // The card keeps its own height when the tab is given more.
    Rectangle {
        width: parent.width
        height: column.implicitHeight
        radius: 16
        color: Theme.surface
        border.width: 1
        border.color: Theme.withAlpha(Theme.outline, 0.10)
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 24
            radius: 16
            color: Theme.withAlpha(Theme.primary, 0.05)
            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.margins: 12
                Text { Layout.preferredWidth: 32; text: "#"; textFormat: Text.PlainText; font.weight: 700; color: Theme.onSurface }
                Text { Layout.fillWidth: true; Layout.preferredWidth: 2; horizontalAlignment: Text.AlignHCenter; text: L10n.members; textFormat: Text.PlainText; font.weight: 700; color: Theme.onSurface }
                Text { Layout.fillWidth: true; Layout.preferredWidth: 1; horizontalAlignment: Text.AlignRight; text: L10n.commission; textFormat: Text.PlainText; font.weight: 700; color: Theme.onSurface }
            }
        }
        Repeater {
            model: tab.referral.downline
            delegate: ColumnLayout {
                id: member
                required property var modelData
                required property int index
                objectName: "referral-downline-row-" + index
                Layout.fillWidth: true
                spacing: 0
                // A line between two rows.
                Rectangle {
                    visible: member.index > 0
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Theme.withAlpha(Theme.outline, 0.05)
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 12
                    Item {
                        Layout.preferredWidth: 32
                        implicitHeight: 24
                        Rectangle {
                            width: 24
                            height: 24
                            radius: 12
                            color: Theme.withAlpha(member.modelData.colour, 0.10)
                            // The lightest and darkest distance colours stay readable on both themes.
                            Text { anchors.centerIn: parent; text: member.modelData.position; textFormat: Text.PlainText; color: Theme.dark ? Qt.lighter(member.modelData.colour, 1.8) : Qt.darker(member.modelData.colour, 1.5); font.weight: 700 }
                        }
                    }
                    Row {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 2
                        spacing: 4
                        layoutDirection: Qt.LeftToRight
                        Item { width: Math.max(0, (parent.width - countIcon.width - countText.width - 4) / 2); height: 1 }
                        AppIcon { id: countIcon; glyph: Icons.user; size: 14; color: Theme.withAlpha(Theme.onSurface, 0.6) }
                        Text { id: countText; text: member.modelData.count || 0; textFormat: Text.PlainText; font.weight: 600; color: Theme.onSurface }
                    }
                    Text {
                        objectName: "referral-downline-money-" + member.index
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        horizontalAlignment: Text.AlignRight
                        text: member.modelData.moneyText
                        textFormat: Text.PlainText
                        color: Theme.success
                        font.weight: 700
                    }
                }
            }
        }
        ColumnLayout {
            objectName: "referral-downline-empty"
            visible: tab.referral.downline.length === 0
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 8
            AppIcon { Layout.alignment: Qt.AlignHCenter; glyph: Icons.userGroup; size: 32; color: Theme.withAlpha(Theme.onSurface, 0.3) }
            Text { Layout.alignment: Qt.AlignHCenter; text: "-"; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.5) }
        }
    }
}
