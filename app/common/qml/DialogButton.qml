import QtQuick
import QtQuick.Controls.Material
import Velmora.Common

// A button of the app's dialogs: filled in the primary colour (or `colour`), or a text button
// (`filled` false), its label in sentence case. Focusable; Space and Enter press it.
AbstractButton {
    id: button

    property bool filled: false
    property color colour: Theme.primary
    property iconGlyph glyph
    readonly property color labelColour: filled ? Theme.onPrimary : colour

    implicitWidth: Math.max(contentItem.implicitWidth + 32, 56)
    implicitHeight: 40
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: 20
        opacity: button.enabled ? 1 : 0.5
        color: button.filled ? (button.down ? Qt.darker(button.colour, 1.15) : button.colour)
                             : (button.hovered || button.down ? Theme.withAlpha(button.colour, 0.08)
                                                              : "transparent")
        border.width: button.visualFocus ? 2 : 0
        border.color: button.filled ? Theme.onSurface : button.colour
    }
    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight
        Row {
        anchors.centerIn: parent
        spacing: 8
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: !button.glyph.isNull
            glyph: button.glyph
            size: 16
            color: button.labelColour
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            text: button.text
            textFormat: Text.PlainText
            color: button.labelColour
            font.pixelSize: Sizes.font14
            font.weight: 700
        }
        }
    }
}
