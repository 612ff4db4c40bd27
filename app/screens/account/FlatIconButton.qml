import QtQuick
import QtQuick.Controls
import Velmora.Common

// A flat icon-only button of the account screens (a row's copy, a list's or a header's
// refresh): the icon alone on the tool-button ripple. It shows no label, so `text` is required:
// what a screen reader reads and the tooltip says. Tab reaches it with the focus ring; a tap,
// Space or Enter emits `clicked`.
ToolButton {
    id: root

    property iconGlyph glyph
    property real glyphSize: 18
    property color glyphColour: Theme.primary

    required text

    focusPolicy: Qt.StrongFocus
    Accessible.name: root.text
    ToolTip.text: root.text
    ToolTip.visible: hovered
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    contentItem: AppIcon {
        glyph: root.glyph
        size: root.glyphSize
        color: root.glyphColour
    }

    FocusRing {
        controlRadius: Math.min(root.width, root.height) / 2
    }
}
