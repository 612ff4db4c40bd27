import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Velmora.Common

// The password reset's button: 56 tall on a primary-to-secondary gradient; while loading a small
// white spinner stands in for the label and taps are ignored.
FocusScope {
    id: root

    property string label
    property bool isLoading: false
    signal activated()

    function activate() {
        if (!root.isLoading)
            root.activated()
    }

    implicitHeight: ScreenMetrics.metrics.scaledSize(56)
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: root.activate()
    Keys.onSpacePressed: root.activate()
    Keys.onReturnPressed: root.activate()
    Keys.onEnterPressed: root.activate()

    Rectangle {
        anchors.fill: parent
        radius: Sizes.radius12
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.primary }
            GradientStop { position: 1; color: Theme.secondary }
        }
    }
    Text {
        objectName: "gradient_button_label"
        visible: !root.isLoading
        anchors.fill: parent
        anchors.leftMargin: Sizes.space16
        anchors.rightMargin: Sizes.space16
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: root.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.onVivid
        font.pixelSize: Sizes.font16
        font.weight: Font.DemiBold
    }
    AppSpinner {
        objectName: "gradient_button_spinner"
        anchors.centerIn: parent
        visible: root.isLoading
        size: Sizes.space16
        strokeWidth: 2
        colour: Theme.onVivid
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: !root.isLoading
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activate()
    }
    Ripple {
        anchors.fill: parent
        clipRadius: Sizes.radius12
        pressed: area.pressed
        anchor: area
        active: area.enabled && area.pressed
        color: Theme.withAlpha(Theme.onVivid, 0.15)
    }
    FocusRing {
        controlRadius: ScreenMetrics.metrics.scaledSize(12)
    }
}
