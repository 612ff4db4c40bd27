import QtQuick
import Velmora.Common

// A vertical list built lazily: `itemBuilder` is the delegate (it sees `index`), `itemCount` the
// number of rows. The list itself is the scroll controller (positionViewAtIndex, contentY).
ListView {
    id: root

    property alias itemBuilder: root.delegate
    property int itemCount: 0
    property insets listInsets
    property int physics: ScrollPhysics.Platform

    model: itemCount
    clip: true
    topMargin: listInsets.top
    bottomMargin: listInsets.bottom
    leftMargin: listInsets.left
    rightMargin: listInsets.right
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: physics === ScrollPhysics.AlwaysScrollable ? Flickable.VerticalFlick
                                                                   : Flickable.AutoFlickIfNeeded
}
