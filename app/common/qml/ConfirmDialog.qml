import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n

// The account screens' confirmation dialog: an icon and a title in red, the message, "Cancel"
// and a red confirm button. A tap outside closes it. `confirmed` does not close it by itself.
Dialog {
    id: root

    property iconGlyph icon
    property string message
    property string confirmLabel
    property color accent: "#F44336"
    // The page it was opened for: the dialog sits in the overlay and takes the page's direction.
    property Item origin
    readonly property bool pageMirrored: origin ? origin.LayoutMirroring.enabled : false

    signal confirmed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 420)
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24
    topPadding: 20

    background: Rectangle {
        radius: 16
        color: Theme.surface
    }
    header: Item {
        LayoutMirroring.enabled: root.pageMirrored
        LayoutMirroring.childrenInherit: true
        implicitHeight: titleRow.implicitHeight + 24
        Row {
            id: titleRow
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 10
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                glyph: root.icon
                size: 20
                color: root.accent
            }
            Text {
                objectName: "confirm_dialog_title"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 30
                horizontalAlignment: Text.AlignLeft
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: 18
                font.weight: 700
            }
        }
    }
    contentItem: Text {
        objectName: "confirm_dialog_message"
        LayoutMirroring.enabled: root.pageMirrored
        horizontalAlignment: Text.AlignLeft
        text: root.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        lineHeight: 1.3
        color: Theme.onSurface
        font.pixelSize: 14
    }
    footer: Item {
        LayoutMirroring.enabled: root.pageMirrored
        LayoutMirroring.childrenInherit: true
        implicitHeight: buttons.implicitHeight + 16
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 16
            spacing: 8
            Button {
                objectName: "confirm_dialog_cancel"
                flat: true
                text: L10n.cancel
                Material.foreground: Theme.secondaryText
                onClicked: root.close()
            }
            Button {
                objectName: "confirm_dialog_confirm"
                text: root.confirmLabel
                Material.background: root.accent
                Material.foreground: "white"
                onClicked: root.confirmed()
            }
        }
    }
}
