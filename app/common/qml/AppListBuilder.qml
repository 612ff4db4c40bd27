import QtQuick
import Velmora.Common

// A vertical list built lazily: `itemBuilder` makes row `index` (its root declares
// `required property int index`), `itemCount` is the number of rows. Each row takes the width
// inside the side insets. The list itself is the scroll controller (positionViewAtIndex,
// contentY).
ListView {
    id: root

    property Component itemBuilder
    property int itemCount: 0
    property insets listInsets
    property int physics: ScrollPhysics.Platform

    model: itemCount
    clip: true
    topMargin: listInsets.top
    bottomMargin: listInsets.bottom
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: physics === ScrollPhysics.AlwaysScrollable ? Flickable.VerticalFlick
                                                                   : Flickable.AutoFlickIfNeeded

    delegate: Item {
        id: cell

        required property int index
        property Item row: null
        readonly property AppListBuilder list: ListView.view as AppListBuilder

        x: list ? list.listInsets.left : 0
        width: list ? list.width - list.listInsets.left - list.listInsets.right : 0
        height: row ? row.height : 0

        Component.onCompleted: {
            if (!list || !list.itemBuilder)
                return
            row = list.itemBuilder.createObject(cell, { index: cell.index })
            if (row)
                row.width = Qt.binding(() => cell.width)
        }
    }
}
