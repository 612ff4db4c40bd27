import QtQuick
import Velmora.Common
import Velmora.L10n

// The confirmation dialog: an icon in red and the title, the message, "Cancel" and a red
// confirm button. A tap outside or Escape closes it. `confirmed` does not close it by itself.
AppDialog {
    id: root

    property string message
    property string confirmLabel

    signal confirmed()

    titleName: "confirm_dialog_title"
    accent: Theme.danger

    contentItem: Text {
        objectName: "confirm_dialog_message"
        LayoutMirroring.enabled: root.pageMirrored
        horizontalAlignment: Text.AlignLeft
        text: root.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        lineHeight: 1.3
        color: Theme.onSurface
        font.pixelSize: Sizes.font14
    }

    buttons: [
        DialogButton {
            objectName: "confirm_dialog_cancel"
            text: L10n.cancel
            colour: Theme.secondaryText
            onClicked: root.close()
        },
        DialogButton {
            objectName: "confirm_dialog_confirm"
            filled: true
            colour: root.accent
            text: root.confirmLabel
            onClicked: root.confirmed()
        }
    ]
}
