import QtQuick
import Velmora.Shop

// One row of the shop's grid: its cards side by side, each `cellWidth` wide and as tall as the
// tallest of them.
Row {
    id: root

    property var cards: []
    property real cellWidth
    readonly property real rowHeight: {
        let h = 0
        for (let i = 0; i < cells.count; ++i) {
            const item = cells.itemAt(i)
            if (item)
                h = Math.max(h, item.implicitHeight)
        }
        return h
    }

    signal cardTapped(var card)

    Repeater {
        id: cells
        model: root.cards
        ProductCard {
            id: cell
            required property var modelData
            readonly property ProductRow row: parent as ProductRow
            width: cell.row ? cell.row.cellWidth : 0
            height: cell.row ? cell.row.rowHeight : 0
            card: cell.modelData
            onTap: cell.row.cardTapped(cell.modelData)
        }
    }
}
