import QtQuick
import Velmora.Common
import Velmora.L10n
import Velmora.Account

// The four account entries: inside the membership card two rows of two in the primary colour;
// in the signed-out grid each in its own colour, one row from 600 wide, else two rows.
Item {
    id: root

    required property ProfilePageState state
    property bool inCard: false

    readonly property real gap: Sizes.space10
    readonly property bool oneRow: !inCard && width >= 600
    readonly property real tileWidth: oneRow ? (width - 3 * gap) / 4 : (width - gap) / 2
    readonly property real tileHeight: Math.max(wallet.implicitHeight, orders.implicitHeight,
                                                devices.implicitHeight, referral.implicitHeight)

    implicitHeight: oneRow ? tileHeight : 2 * tileHeight + gap

    // The signed-out grid's own colours; the darker two are lifted on a dark background, where
    // they would hardly show.
    function tint(c) { return Theme.dark ? Qt.lighter(c, 2.4) : c }

    // The n-th tile's place from the leading edge (from the right, right to left).
    function columnX(n) {
        const x = n * (tileWidth + gap)
        return LayoutMirroring.enabled ? width - tileWidth - x : x
    }

    ProfileEntryTile {
        id: wallet
        objectName: "profile-wallet-entry"
        x: root.columnX(0); y: 0
        width: root.tileWidth; height: root.tileHeight
        colour: root.inCard ? Theme.primary : root.tint(Theme.profileWallet)
        icon: Icons.wallet
        title: L10n.wallet
        subtitle: root.inCard ? "$*** AUD" : L10n.viewDetails
        onTap: root.state.push("/wallet")
    }
    ProfileEntryTile {
        id: orders
        objectName: "profile-orders-entry"
        x: root.columnX(1); y: 0
        width: root.tileWidth; height: root.tileHeight
        colour: root.inCard ? Theme.primary : Theme.profileOrders
        icon: root.inCard ? Icons.receipt : Icons.ticket
        title: L10n.orders
        subtitle: L10n.viewDetails
        onTap: root.state.push("/order")
    }
    ProfileEntryTile {
        id: devices
        objectName: "profile-devices-entry"
        x: root.columnX(root.oneRow ? 2 : 0)
        y: root.oneRow ? 0 : root.tileHeight + root.gap
        width: root.tileWidth; height: root.tileHeight
        colour: root.inCard ? Theme.primary : Theme.profileDevices
        icon: Icons.laptopMobile
        title: L10n.devices
        subtitle: root.inCard ? root.state.devicesSubtitle : L10n.viewDetails
        onTap: root.state.push("/device")
    }
    ProfileEntryTile {
        id: referral
        objectName: "profile-referral-entry"
        x: root.columnX(root.oneRow ? 3 : 1)
        y: root.oneRow ? 0 : root.tileHeight + root.gap
        width: root.tileWidth; height: root.tileHeight
        colour: root.inCard ? Theme.primary : root.tint(Theme.profileReferral)
        icon: Icons.userPlus
        title: L10n.yourReferralCode
        subtitle: root.inCard ? root.state.referralText : L10n.viewDetails
        onTap: root.state.push("/referral")
    }
}
