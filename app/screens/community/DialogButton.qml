import QtQuick
import QtQuick.Controls.Material
import Velmora.Common

// A button of the notice dialogs: filled in the primary colour, or a text button (`filled`
// false). Focusable; Space and Enter press it.
AbstractButton {
    id: button

    property bool filled: false

    implicitWidth: Math.max(label.implicitWidth + 32, 88)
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
        color: button.filled ? (button.down ? Qt.darker(Theme.primary, 1.15) : Theme.primary)
                             : (button.hovered || button.down ? Theme.withAlpha(Theme.primary, 0.08)
                                                              : "transparent")
        border.width: button.visualFocus ? 2 : 0
        border.color: button.filled ? Theme.onSurface : Theme.primary
    }
    contentItem: Text {
        id: label
        text: button.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.filled ? Theme.onPrimary : Theme.primary
        font.pixelSize: ScreenMetrics.scaledFontSize(14)
        font.weight: 700
    }
}
