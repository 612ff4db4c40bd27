import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.Community

// One operator notice on the notices page: bold with an "Unread" badge until it is opened.
AbstractButton {
    id: card

    required property var record
    property string timeText
    property string unreadText
    readonly property bool unread: !record.is_read

    objectName: "notice-card-" + record.id
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: record.title || ""
    padding: 16
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: 16
        color: Theme.withAlpha(Theme.surface, card.unread ? 0.92 : 0.70)
        border.width: card.visualFocus ? 2 : 1
        border.color: card.visualFocus ? Theme.primary
                    : card.unread ? Theme.withAlpha(Theme.primary, 0.28)
                                  : Theme.withAlpha(Theme.outline, 0.12)
    }

    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 38
            implicitHeight: 38
            radius: 12
            color: Theme.withAlpha(Theme.primary, card.unread ? 0.12 : 0.07)
            AppIcon {
                anchors.centerIn: parent
                glyph: card.unread ? Icons.bellSolid : Icons.bell
                size: 18
                color: Theme.withAlpha(Theme.primary, card.unread ? 0.95 : 0.60)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                ServiceText {
                    objectName: "notice-title-" + card.record.id
                    Layout.fillWidth: true
                    serviceText: card.record.title || ""
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    color: Theme.onSurface
                    font.pixelSize: Sizes.font15
                    font.weight: card.unread ? 800 : 600
                }
                Rectangle {
                    objectName: "notice-unread-" + card.record.id
                    visible: card.unread
                    Layout.alignment: Qt.AlignTop
                    // Around its label.
                    implicitWidth: children[0].implicitWidth + 14
                    implicitHeight: children[0].implicitHeight + 6
                    radius: 10
                    color: Theme.withAlpha(Theme.primary, 0.10)
                    Text {
                        anchors.centerIn: parent
                        text: card.unreadText
                        textFormat: Text.PlainText
                        color: Theme.primary
                        font.pixelSize: Sizes.font11
                        font.weight: 700
                    }
                }
            }
            ServiceText {
                Layout.fillWidth: true
                Layout.topMargin: 7
                serviceText: card.record.content || ""
                maxLength: 20000
                wrapMode: Text.Wrap
                lineHeight: 1.45
                color: Theme.withAlpha(Theme.onSurface, card.unread ? 0.78 : 0.62)
                font.pixelSize: Sizes.font14
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 10
                text: card.timeText
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                color: Theme.withAlpha(Theme.onSurface, 0.42)
                font.pixelSize: Sizes.font12
            }
        }
    }
}
