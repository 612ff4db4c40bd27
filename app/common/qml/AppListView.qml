import QtQuick
import QtQml.Models
import Velmora.Common

// A vertical list of the given items with insets around them, clipped to its bounds; each item
// takes the width inside the side insets. Dragging it never closes the on-screen keyboard.
ListView {
    id: root

    default property alias items: objects.children
    property insets listInsets
    property int physics: ScrollPhysics.Platform

    model: ObjectModel { id: objects }
    clip: true
    topMargin: listInsets.top
    bottomMargin: listInsets.bottom
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: physics === ScrollPhysics.AlwaysScrollable ? Flickable.VerticalFlick
                                                                   : Flickable.AutoFlickIfNeeded

    function place() {
        for (let i = 0; i < objects.count; ++i) {
            const item = objects.get(i)
            item.x = Qt.binding(() => root.listInsets.left)
            item.width = Qt.binding(() => root.width - root.listInsets.left - root.listInsets.right)
        }
    }
    Component.onCompleted: place()
    onCountChanged: place()
}
