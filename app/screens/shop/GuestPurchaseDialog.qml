import QtQuick
import Velmora.Common
import Velmora.L10n
import Velmora.Shop

// Asked before a guest pays: a guest account's data stays on this device, so the account is
// linked first. "Create account now" goes on to registering with the purchase kept; Cancel,
// Escape or a tap outside drop the purchase. Made when needed and gone once closed.
AppDialog {
    id: root

    required property ShopPageState state

    objectName: "guest_purchase_popup"
    titleName: "guest_purchase_title"
    title: L10n.temporaryGuestAccount
    icon: Icons.circleInfo
    onAccepted: root.state.continueAsRegistered()
    onRejected: root.state.dropPendingPurchase()
    onClosed: Qt.callLater(root.destroy)
    onOpened: createButton.forceActiveFocus()

    contentItem: Text {
        objectName: "guest_purchase_dialog"
        LayoutMirroring.enabled: root.pageMirrored
        horizontalAlignment: Text.AlignLeft
        text: L10n.dataStoredOnDeviceOnly + "\n\n" + L10n.linkAccountBeforePaying
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        lineHeight: 1.3
        color: Theme.onSurface
        font.pixelSize: Sizes.font14
    }

    buttons: [
        DialogButton {
            objectName: "guest_dialog_cancel"
            text: L10n.cancel
            colour: Theme.secondaryText
            onClicked: root.reject()
        },
        DialogButton {
            id: createButton
            objectName: "guest_dialog_create"
            filled: true
            text: L10n.createAccountNow
            onClicked: root.accept()
        }
    ]
}
