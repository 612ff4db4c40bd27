import QtQuick
import Velmora.Common
import Velmora.L10n

// What the wallet's commission breakdown means: when commission arrives, how long it stays in
// Clearing and what of it can be withdrawn or spent. Modal, at most 420 wide and 70 % of the
// window high; the text scrolls when it does not fit. Closed by Close, Escape or a tap outside.
AppDialog {
    id: root

    objectName: "wallet-commission-dialog"
    titleName: "wallet-commission-dialog-title"
    title: L10n.commissionBalance
    icon: Icons.circleInfo
    accent: Theme.earnings
    height: Math.min(implicitHeight, (parent ? parent.height : 800) * 0.7)
    onClosed: Qt.callLater(root.destroy)
    onOpened: closeButton.forceActiveFocus()

    contentItem: CommissionInfoBody {
        mirrored: root.pageMirrored
    }

    buttons: [
        DialogButton {
            id: closeButton
            objectName: "wallet-commission-dialog-close"
            filled: true
            text: L10n.close
            onClicked: root.close()
        }
    ]
}
