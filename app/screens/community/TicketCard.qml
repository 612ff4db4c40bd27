import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.Community

// One support ticket in the list: subject, number, status, the start of the message and its
// age; a dot while the support staff's latest answer is unseen.
AbstractButton {
    id: card

    required property var record
    required property SupportPageState pageState
    readonly property bool unread: pageState.isUnread(record)

    objectName: "support-ticket-" + record.id
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: record.subject || ""
    padding: 16
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: 12
        color: Theme.cardColor
        border.width: card.visualFocus ? 2 : 1
        border.color: card.visualFocus ? Theme.primary : Theme.cardBorder
    }

    contentItem: ColumnLayout {
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Rectangle {
                objectName: "support-ticket-unread-" + card.record.id
                visible: card.unread
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: Theme.error
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                ServiceText {
                    Layout.fillWidth: true
                    serviceText: card.record.subject || ""
                    color: Theme.onSurface
                    font.pixelSize: Sizes.font15
                    font.weight: card.unread ? 700 : 600
                }
                Text {
                    text: "#" + card.record.id
                    textFormat: Text.PlainText
                    color: Theme.withAlpha(Theme.onSurface, 0.5)
                    font.pixelSize: Sizes.font12
                }
            }
            StatusChip {
                Layout.alignment: Qt.AlignTop
                label: card.pageState.statusLabel(card.record.status || "")
                colour: card.pageState.statusColour(card.record.status || "")
                icon: card.pageState.statusIcon(card.record.status || "")
            }
        }
        ServiceText {
            Layout.fillWidth: true
            serviceText: card.pageState.withoutFooter(card.record.content || "")
            wrapMode: Text.Wrap
            maximumLineCount: 2
            color: Theme.withAlpha(Theme.onSurface, 0.72)
            font.pixelSize: Sizes.font14
        }
        RowLayout {
            spacing: 6
            AppIcon {
                glyph: Icons.clock
                size: 12
                color: Theme.withAlpha(Theme.onSurface, 0.5)
            }
            Text {
                text: card.pageState.listTime(card.record.created_at)
                textFormat: Text.PlainText
                color: Theme.withAlpha(Theme.onSurface, 0.5)
                font.pixelSize: Sizes.font12
            }
        }
    }
}
