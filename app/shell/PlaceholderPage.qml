import QtQuick
import QtQuick.Controls.Material

// The first page until the app's screens arrive.
Page {
    id: page

    objectName: "placeholder_page"
    anchors.fill: parent

    Label {
        objectName: "placeholder_title"
        anchors.centerIn: parent
        text: "Velmora"
        textFormat: Text.PlainText
        font.pixelSize: 32
    }
}
