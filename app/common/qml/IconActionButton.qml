import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Velmora.Common

// The back button at the top of the login, registration, devices and user pages: an icon in a
// soft rounded box. A tap emits `tap`.
Item {
    id: root

    property iconGlyph icon: Icons.arrowLeft
    readonly property insets padding: Sizes.insets12
    readonly property real cornerRadius: Sizes.radius12

    signal tap()

    implicitWidth: padding.left + padding.right + glyph.width
    implicitHeight: padding.top + padding.bottom + glyph.height

    SoftShadow {
        target: box
        colour: Qt.rgba(0, 0, 0, 0.1)
        offsetY: Sizes.space2
        blur: Sizes.space8
        radius: root.cornerRadius
    }
    Rectangle {
        id: box
        anchors.fill: parent
        radius: root.cornerRadius
        color: Theme.withAlpha(Theme.surface, 0.8)
        AppIcon {
            id: glyph
            anchors.centerIn: parent
            glyph: root.icon
            size: Sizes.icon15
            color: Theme.onSurface
        }
    }
    MouseArea {
        id: area
        objectName: "icon_action_button_tap"
        anchors.fill: parent
        onClicked: root.tap()
    }
    Ripple {
        anchors.fill: parent
        clipRadius: root.cornerRadius
        pressed: area.pressed
        anchor: area
        active: area.pressed
        color: Theme.withAlpha(Theme.onSurface, 0.1)
    }
}
