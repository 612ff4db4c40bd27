import QtQuick
import Velmora.Common

// The profile tab: two columns from 800 (6 : 5). The left holds leftFirst, leftSecond and the
// card slot (the card at most 340 wide, or an empty box); the right rightFirst and rightSecond.
SplitColumns {
    id: root

    property Item leftFirst
    property Item rightFirst
    property Item rightSecond
    property Item leftSecond
    property Item card

    leftView: leftColumn
    rightView: rightColumn
    leftFlex: 6
    rightFlex: 5
    breakpoint: 800

    // The slots that hold an item, in order.
    function present(items) { return items.filter(x => x) }

    SpacedColumn {
        id: leftColumn
        spacing: 22
        children: root.present([root.leftFirst, root.leftSecond, cardSlot])
    }
    SpacedColumn {
        id: rightColumn
        spacing: 22
        children: root.present([root.rightFirst, root.rightSecond])
    }
    Item {
        id: cardSlot
        objectName: "profile_card_slot"
        height: root.card ? root.card.height : 0
        children: root.card ? [root.card] : []
        onWidthChanged: if (root.card) root.card.width = Math.min(340, width)
        Component.onCompleted: if (root.card) root.card.width = Math.min(340, width)
    }
}
