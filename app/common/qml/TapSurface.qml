import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Velmora.Common

// The tap target of the account screens' rows and tiles: a ripple clipped to `radius`, focus by
// Tab with a visible ring, Space and Enter activate it like a tap. Fill the tile with it.
Item {
    id: root

    property real radius: 0
    property string accessibleName
    property color rippleColour: Theme.withAlpha(Theme.primary, 0.12)

    signal tap()

    activeFocusOnTab: enabled
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: root.tap()
    Keys.onSpacePressed: root.tap()
    Keys.onReturnPressed: root.tap()
    Keys.onEnterPressed: root.tap()

    MouseArea {
        id: area
        objectName: root.objectName.length > 0 ? root.objectName + "_area" : ""
        anchors.fill: parent
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tap()
    }
    Ripple {
        anchors.fill: parent
        clipRadius: root.radius
        pressed: area.pressed
        anchor: area
        active: area.pressed || ring.shown
        color: root.rippleColour
    }
    // Inside the tile: the tiles fill cards that clip what lies outside them.
    FocusRing {
        id: ring
        controlRadius: root.radius
        inside: true
    }
}
