import QtQuick
import Velmora.Common

// The shop tab: products on the left, membership then bonuses on the right (7 : 4 from 900).
SplitColumns {
    id: root

    property Item products
    property Item bonuses
    property Item membership

    leftView: root.products
    rightView: rightColumn
    leftFlex: 7
    rightFlex: 4
    breakpoint: 900

    SpacedColumn {
        id: rightColumn
        spacing: 20
        // The sections that are given, membership first.
        children: root.membership && root.bonuses ? [root.membership, root.bonuses]
                  : (root.membership ? [root.membership] : (root.bonuses ? [root.bonuses] : []))
    }
}
