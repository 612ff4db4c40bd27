import QtQuick
import Velmora.Shop

// The shop's cards in rows: 3 columns from 740 wide, 2 from 460, else 1; cells 14 apart, rows
// 14 apart, each row as tall as its tallest card.
Column {
    id: root

    property var cards: []
    readonly property int columns: width >= 740 ? 3 : (width >= 460 ? 2 : 1)
    readonly property real gap: 14
    readonly property real cellWidth: (width - gap * (columns - 1)) / columns
    readonly property int rowCount: Math.ceil(cards.length / columns)

    signal cardTapped(var card)

    spacing: root.gap

    Repeater {
        model: root.rowCount
        ProductRow {
            id: gridRow
            required property int index
            readonly property ProductGrid grid: parent as ProductGrid
            cards: gridRow.grid ? gridRow.grid.cards.slice(gridRow.index * gridRow.grid.columns,
                                                          (gridRow.index + 1) * gridRow.grid.columns)
                                : []
            cellWidth: gridRow.grid ? gridRow.grid.cellWidth : 0
            spacing: gridRow.grid ? gridRow.grid.gap : 0
            onCardTapped: (card) => gridRow.grid.cardTapped(card)
        }
    }
}
