import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Velmora.Common

// A secondary full-width button: the label in the primary colour inside a primary outline.
FocusScope {
    id: root

    property string label
    signal activated()

    implicitHeight: ScreenMetrics.metrics.scaledSize(48)
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: root.activated()
    Keys.onSpacePressed: root.activated()
    Keys.onReturnPressed: root.activated()
    Keys.onEnterPressed: root.activated()

    Rectangle {
        anchors.fill: parent
        radius: Sizes.radius12
        color: "transparent"
        border.width: 1.5
        border.color: Theme.primary
    }
    Text {
        anchors.fill: parent
        anchors.leftMargin: Sizes.space12
        anchors.rightMargin: Sizes.space12
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: root.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.primary
        font.pixelSize: Sizes.font15
        font.weight: Font.DemiBold
    }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activated()
    }
    Ripple {
        anchors.fill: parent
        clipRadius: Sizes.radius12
        pressed: area.pressed
        anchor: area
        active: area.pressed
        color: Theme.withAlpha(Theme.primary, 0.12)
    }
    FocusRing {
        controlRadius: ScreenMetrics.metrics.scaledSize(12)
    }
}
