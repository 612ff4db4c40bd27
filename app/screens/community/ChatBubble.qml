import QtQuick
import QtQuick.Layouts
import Velmora.Common
import Velmora.Community
import Velmora.L10n

// One message of a ticket's conversation: the user's on the trailing side, the staff's on the
// leading side, with the sender and the message's age.
Item {
    id: bubble

    required property var record
    required property real listWidth
    property string timeText
    readonly property bool mine: record.from === undefined || record.from === null
                                 || record.from === "user"

    width: listWidth
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        spacing: 4
        anchors.left: bubble.mine ? undefined : parent.left
        anchors.right: bubble.mine ? parent.right : undefined
        width: Math.min(box.implicitWidth, bubble.listWidth * 0.75)

        Item {
            id: box
            // The square corner points at the sender's side (mirrored in right-to-left layouts).
            readonly property bool squareRight: bubble.mine !== bubble.LayoutMirroring.enabled
            Layout.fillWidth: true
            implicitWidth: Math.max(header.implicitWidth, body.implicitWidth) + 24
            implicitHeight: inner.implicitHeight + 20
            CornerBox {
                anchors.fill: parent
                topLeft: 16
                topRight: 16
                bottomRight: box.squareRight ? 0 : 16
                bottomLeft: box.squareRight ? 16 : 0
                fillFrom: bubble.mine ? Theme.withAlpha(Theme.primary, 0.10) : Theme.surface
                borderColour: bubble.mine ? Theme.withAlpha(Theme.primary, 0.30)
                                          : Theme.withAlpha(Theme.outline, 0.20)
                borderWidth: 1
            }
            ColumnLayout {
                id: inner
                anchors.fill: parent
                anchors.margins: 12
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                spacing: 4
                RowLayout {
                    id: header
                    spacing: 6
                    AppIcon {
                        glyph: bubble.mine ? Icons.user : Icons.headset
                        size: 12
                        color: bubble.mine ? Theme.primary : Theme.withAlpha(Theme.onSurface, 0.6)
                    }
                    Text {
                        text: bubble.mine ? L10n.youSender : L10n.supportAgent
                        textFormat: Text.PlainText
                        color: bubble.mine ? Theme.primary : Theme.withAlpha(Theme.onSurface, 0.6)
                        font.pixelSize: Sizes.font12
                        font.weight: 600
                    }
                }
                ServiceText {
                    id: body
                    Layout.fillWidth: true
                    Layout.maximumWidth: bubble.listWidth * 0.75 - 24
                    serviceText: bubble.record.txt || ""
                    maxLength: 20000
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.pixelSize: Sizes.font14
                }
            }
        }
        Text {
            Layout.alignment: bubble.mine ? Qt.AlignRight : Qt.AlignLeft
            text: bubble.timeText
            textFormat: Text.PlainText
            color: Theme.withAlpha(Theme.onSurface, 0.5)
            font.pixelSize: Sizes.font11
        }
    }
}
