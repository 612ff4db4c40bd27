import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.L10n

// What the wallet's commission breakdown means: when commission arrives, how long it stays in
// Clearing and what of it can be withdrawn or spent. Modal, at most 420 wide and 70 % of the
// window high; the text scrolls when it does not fit. Closed by Close, Escape or a tap outside.
Dialog {
    id: root

    // The dialog sits on the window, outside the page: it takes the page's direction.
    property bool pageMirrored: false

    objectName: "wallet-commission-dialog"
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 460) - 32)
    height: Math.min(implicitHeight, (parent ? parent.height : 800) * 0.7)
    padding: 20
    topPadding: 8
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: Qt.callLater(root.destroy)
    onOpened: closeButton.forceActiveFocus()

    Overlay.modal: Rectangle { color: Theme.scrim }

    background: Rectangle {
        radius: 16
        color: Theme.surface
        border.width: 1
        border.color: Theme.withAlpha(Theme.primary, 0.2)
    }

    header: Item {
        LayoutMirroring.enabled: root.pageMirrored
        LayoutMirroring.childrenInherit: true
        implicitHeight: headerRow.implicitHeight + 32
        RowLayout {
            id: headerRow
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 10
            Rectangle {
                implicitWidth: 36
                implicitHeight: 36
                radius: 18
                color: Theme.withAlpha(Theme.earnings, 0.14)
                AppIcon { anchors.centerIn: parent; glyph: Icons.circleInfo; size: 18; color: Theme.earnings }
            }
            Text {
                objectName: "wallet-commission-dialog-title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: L10n.commissionBalance
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font.weight: 700
                font.pixelSize: Sizes.font18
            }
        }
    }

    contentItem: Flickable {
        objectName: "wallet-commission-dialog-body"
        LayoutMirroring.enabled: root.pageMirrored
        LayoutMirroring.childrenInherit: true
        Accessible.role: Accessible.Dialog
        Accessible.name: L10n.commissionBalance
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

    footer: Item {
        LayoutMirroring.enabled: root.pageMirrored
        LayoutMirroring.childrenInherit: true
        implicitHeight: closeButton.implicitHeight + 28
        Button {
            id: closeButton
            objectName: "wallet-commission-dialog-close"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.top: parent.top
            anchors.topMargin: 4
            flat: true
            text: L10n.close
            Material.foreground: Theme.primary
            font.weight: 600
            onClicked: root.close()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        }
    }
}
