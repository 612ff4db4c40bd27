import QtQuick
import Velmora.Shop
import Velmora.State

// The wallet page's one scroll: the header (title row, balance card, filter) rides above the
// transactions. The header and the rows take what they need from the page through it.
ListView {
    id: root

    property WalletPageState walletState
    property ApiProvider api
    // How far from the trailing edge the header's actions stay clear of the page's emblem.
    property real emblemClearance
    property bool mirrored
    readonly property real contentColumnWidth: Math.min(width - 40, 1180)

    signal commissionInfoRequested()
    signal transactionTapped(var record)
}
