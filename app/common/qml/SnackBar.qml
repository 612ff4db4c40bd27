import QtQuick
import Velmora.Common

// A plain snack bar at the bottom of a page: one line of text for four seconds.
Rectangle {
    id: root

    property string text
    property int duration: 4000

    function show(message) {
        text = message
        visible = true
        hideTimer.restart()
    }

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 16
    width: Math.min(parent.width - 32, label.implicitWidth + 48)
    height: label.implicitHeight + 28
    radius: 4
    color: Theme.snackBar
    visible: false
    z: 100

    Text {
        id: label
        objectName: "snack_bar_text"
        anchors.centerIn: parent
        width: parent.width - 48
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.onVivid
        font.pixelSize: 14
    }
    Timer {
        id: hideTimer
        interval: root.duration
        onTriggered: root.visible = false
    }
}
