import QtQuick
import QtQuick.Controls.Material
import Velmora.Common

// One option of the route-mode sheet: a radio mark, the mode's name and its description.
ItemDelegate {
    id: root

    property string title
    property string description
    property bool selected: false

    padding: Sizes.space14
    width: parent ? parent.width : 300
    background: Rectangle {
        radius: Sizes.radius12
        color: root.selected ? Theme.withAlpha(Theme.primary, 0.12)
                             : Theme.withAlpha(Theme.surface, 0.5)
        border.width: root.visualFocus ? 2 : 0
        border.color: Theme.primary
    }
    contentItem: Row {
        spacing: 12
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: Sizes.space20
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: root.selected ? Theme.primary : Theme.withAlpha(Theme.onSurface, 0.4)
            Rectangle {
                anchors.centerIn: parent
                width: parent.width * 0.5
                height: width
                radius: width / 2
                visible: root.selected
                color: Theme.primary
            }
        }
        Column {
            width: root.availableWidth - Sizes.space20 - 12
            spacing: 4
            Text {
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.weight: 600
                font.pixelSize: Sizes.font14
                color: Theme.onSurface
            }
            Text {
                width: parent.width
                text: root.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Sizes.font12
                color: Theme.withAlpha(Theme.onSurface, 0.7)
            }
        }
    }
}
