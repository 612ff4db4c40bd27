import QtQuick
import Velmora.Shop

// The shop's cards in rows: 3 columns from 740 wide, 2 from 460, else 1; cells 14 apart, rows
// 14 apart, each row as tall as its tallest card.
Item {
    id: root

    property var cards: []
    readonly property int columns: width >= 740 ? 3 : (width >= 460 ? 2 : 1)
    readonly property real gap: 14
    readonly property real cellWidth: (width - gap * (columns - 1)) / columns
    readonly property int rowCount: Math.ceil(cards.length / columns)

    signal cardTapped(var card)

    implicitHeight: rows.implicitHeight

    Column {
        id: rows
        width: root.width
        spacing: root.gap
        Repeater {
            model: root.rowCount
            Row {
                id: gridRow
                required property int index
                readonly property var rowCards: root.cards.slice(index * root.columns,
                                                                 (index + 1) * root.columns)
                readonly property real rowHeight: {
                    let h = 0
                    for (let i = 0; i < cellRepeater.count; ++i) {
                        const item = cellRepeater.itemAt(i)
                        if (item)
                            h = Math.max(h, item.implicitHeight)
                    }
                    return h
                }
                spacing: root.gap
                Repeater {
                    id: cellRepeater
                    model: gridRow.rowCards
                    ProductCard {
                        required property var modelData
                        width: root.cellWidth
                        height: gridRow.rowHeight
                        card: modelData
                        onTap: root.cardTapped(modelData)
                    }
                }
            }
        }
    }
}
