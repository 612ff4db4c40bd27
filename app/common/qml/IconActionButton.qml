import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtQuick.Controls.Material.impl
import Velmora.Common

// An icon-only button (the pages' back buttons, the refresh of a header or a page's title row):
// an icon in a soft rounded box. It has no visible label, so `text` is required: the action it
// names for a screen reader and in its tooltip ("Back", "Refresh"). Tab reaches it; a tap, Space
// or Enter emits `clicked` and `tap`. While `busy` a spinner stands in the icon's place.
T.AbstractButton {
    id: root

    property iconGlyph glyph: Icons.arrowLeft
    property bool busy: false
    readonly property insets insetsAll: ScreenMetrics.metrics.scaledInsetsAll(12)
    readonly property real cornerRadius: ScreenMetrics.metrics.scaledSize(12)

    required text
    signal tap()

    implicitWidth: insetsAll.left + insetsAll.right + glyphItem.width
    implicitHeight: insetsAll.top + insetsAll.bottom + glyphItem.height
    focusPolicy: Qt.TabFocus
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: root.text
    ToolTip.visible: root.hovered || root.visualFocus
    ToolTip.text: root.text
    ToolTip.delay: 600
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    onClicked: root.tap()

    // Drawn as the button's own children: the shadow needs the box by id.
    SoftShadow {
        target: box
        colour: Theme.withAlpha(Theme.shadowSoft, 0.1)
        offsetY: ScreenMetrics.metrics.scaledSize(2)
        blur: ScreenMetrics.metrics.scaledSize(8)
        radius: root.cornerRadius
    }
    Rectangle {
        id: box
        anchors.fill: parent
        radius: root.cornerRadius
        color: Theme.withAlpha(Theme.surface, 0.8)
        AppIcon {
            id: glyphItem
            anchors.centerIn: parent
            visible: !root.busy
            glyph: root.glyph
            size: ScreenMetrics.metrics.scaledIconSize(15)
            color: Theme.onSurface
        }
        AppSpinner {
            anchors.centerIn: parent
            visible: root.busy
            size: glyphItem.height
            strokeWidth: 2
        }
    }
    Ripple {
        anchors.fill: parent
        clipRadius: root.cornerRadius
        pressed: root.pressed
        anchor: root
        active: root.pressed || root.hovered
        color: Theme.withAlpha(Theme.onSurface, 0.1)
    }
    FocusRing {
        controlRadius: root.cornerRadius
    }
}
