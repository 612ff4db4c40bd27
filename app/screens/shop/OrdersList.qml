import QtQuick
import Velmora.Shop
import Velmora.State

// The orders page's one scroll: the header (title row, summary, filter, the order area's other
// states) rides above the cards. The header and the cards take what they need from the page
// through it.
ListView {
    id: root

    property OrdersPageState ordersState
    property ApiProvider api
    // How far from the trailing edge the header's actions stay clear of the page's emblem.
    property real emblemClearance
    property bool mirrored
    readonly property real contentColumnWidth: Math.min(width - 40, 1180)

    signal orderTapped(var record)
}
