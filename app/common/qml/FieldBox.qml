import QtQuick
import Velmora.Common

// The one look of a text field in a dialog: a rounded box in a faint tint, outlined, the outline
// in the primary colour and thicker while `control` (the field it frames) has the focus.
Rectangle {
    id: root

    property Item control

    readonly property bool focused: !!root.control && root.control.activeFocus

    implicitHeight: ScreenMetrics.metrics.scaledSize(48)
    radius: Sizes.radius12
    color: Theme.withAlpha(Theme.onSurface, 0.04)
    opacity: !root.control || root.control.enabled ? 1 : 0.6
    border.width: root.focused ? 2 : 1
    border.color: root.focused ? Theme.primary : Theme.withAlpha(Theme.outline, 0.35)
}
