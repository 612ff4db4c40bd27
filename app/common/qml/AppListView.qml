import QtQuick
import QtQml.Models
import Velmora.Common

// A vertical list of the given items with insets around them, clipped to its bounds. Dragging it
// never closes the on-screen keyboard.
ListView {
    id: root

    default property alias items: objects.children
    property insets listInsets
    property int physics: ScrollPhysics.Platform

    model: ObjectModel { id: objects }
    clip: true
    topMargin: listInsets.top
    bottomMargin: listInsets.bottom
    leftMargin: listInsets.left
    rightMargin: listInsets.right
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: physics === ScrollPhysics.AlwaysScrollable ? Flickable.VerticalFlick
                                                                   : Flickable.AutoFlickIfNeeded
}
