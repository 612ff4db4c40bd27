import QtQuick
import Velmora.Common
import Velmora.L10n

// Said when the chosen way of paying cannot be used yet. Closed by OK, Escape or a tap outside;
// made when needed and gone once closed.
AppDialog {
    id: root

    objectName: "method_not_available_popup"
    titleName: "method_not_available_title"
    title: L10n.notAvailable
    icon: Icons.circleInfo
    onClosed: Qt.callLater(root.destroy)
    onOpened: okButton.forceActiveFocus()

    contentItem: Text {
        objectName: "method_not_available_dialog"
        LayoutMirroring.enabled: root.pageMirrored
        horizontalAlignment: Text.AlignLeft
        text: L10n.paymentMethodNotAvailableYet
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        lineHeight: 1.3
        color: Theme.onSurface
        font.pixelSize: Sizes.font14
    }

    buttons: [
        DialogButton {
            id: okButton
            objectName: "method_not_available_ok"
            filled: true
            text: "OK"
            onClicked: root.close()
        }
    ]
}
