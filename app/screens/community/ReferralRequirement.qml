import QtQuick
import QtQuick.Layouts
import Velmora.Common

// One requirement of the next tier: its label, the figure against the threshold and a bar;
// green with a check once it is reached.
Rectangle {
    id: box

    property string label
    property string valueText
    property bool reached
    property real progress
    property color barColour
    property color valueColour

    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: reached ? Theme.withAlpha(Theme.success, 0.10) : Theme.withAlpha(Theme.outline, 0.05)
    border.width: reached ? 1 : 0
    border.color: Theme.withAlpha(Theme.success, 0.30)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            AppIcon { visible: box.reached; glyph: Icons.circleCheck; size: 16; color: Theme.success }
            Text {
                Layout.fillWidth: true
                text: box.label
                textFormat: Text.PlainText
                color: box.reached ? Theme.success : Theme.withAlpha(Theme.onSurface, 0.7)
                font.weight: 600
                font.pixelSize: Sizes.font13
            }
            Text {
                text: box.valueText
                textFormat: Text.PlainText
                color: box.valueColour
                font.weight: 700
                font.pixelSize: Sizes.font13
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 8
            radius: 4
            color: Theme.withAlpha(Theme.outline, 0.10)
            Rectangle {
                width: parent.width * Math.max(0, Math.min(1, box.progress))
                height: parent.height
                radius: 4
                color: box.barColour
            }
        }
    }
}
