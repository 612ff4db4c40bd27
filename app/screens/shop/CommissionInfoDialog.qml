import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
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

    contentItem: Flickable {
        objectName: "wallet-commission-dialog-body"
        LayoutMirroring.enabled: root.pageMirrored
        LayoutMirroring.childrenInherit: true
        implicitHeight: body.implicitHeight
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}
        Text {
            id: body
            objectName: "wallet-commission-dialog-text"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: L10n.commissionClearingInfo
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.withAlpha(Theme.onSurface, 0.85)
            font.pixelSize: Sizes.font14
            lineHeight: 1.3
        }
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
