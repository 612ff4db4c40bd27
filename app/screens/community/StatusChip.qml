import QtQuick
import QtQuick.Layouts
import Velmora.Common
import Velmora.Community

// A ticket's status: icon and label in the status colour on a faint tint of it.
Rectangle {
    id: chip

    property string label
    property color colour
    property int icon

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8
    radius: 8
    color: Theme.withAlpha(colour, 0.10)

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 4
        AppIcon {
            glyph: Icons.solid(chip.icon)
            size: 11
            color: chip.colour
        }
        Text {
            text: chip.label
            textFormat: Text.PlainText
            color: chip.colour
            font.pixelSize: Sizes.font11
            font.weight: 600
        }
    }
}
