import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n

// The app's dialog: a rounded surface card over a dark dim; a head row with an optional icon in
// `accent`, the title and, with `closable`, a close button named for screen readers; the
// content; and at the foot `buttons` (DialogButtons) at the end of the row. The dialog is named
// by its title for screen readers and takes the keyboard focus when it opens, so Escape closes
// it (and, unless `closePolicy` says otherwise, a tap outside). It sits in the window's overlay,
// outside the page's tree: it takes its direction from `origin` or from `pageMirrored`, and the
// theme is set here.
Dialog {
    id: root

    property iconGlyph icon
    property color accent: Theme.primary
    property Item origin
    property bool pageMirrored: origin ? origin.LayoutMirroring.enabled : false
    property bool closable: false
    property string titleName: "dialog_title"
    property string closeName: "dialog_close"
    property alias buttons: buttonRow.children

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 420, 420)
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24
    topPadding: 12
    bottomPadding: 8
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    Material.primary: Theme.primary
    // Dark in both themes (the style's own dim is a grey wash in the dark one).
    Overlay.modal: Rectangle { color: Theme.dialogScrim }

    background: Rectangle {
        radius: 16
        color: Theme.surface
        border.width: 1
        border.color: Theme.withAlpha(Theme.outline, 0.16)
    }

    header: Item {
        LayoutMirroring.enabled: root.pageMirrored
        LayoutMirroring.childrenInherit: true
        implicitHeight: headRow.height + 24
        Item {
            id: headRow
            x: 24
            y: 20
            width: parent.width - 48 + (root.closable ? 12 : 0)
            height: Math.max(headIcon.visible ? headIcon.height : 0, headTitle.implicitHeight,
                             root.closable ? closeButton.height : 0)
            AppIcon {
                id: headIcon
                visible: !root.icon.isNull
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                glyph: root.icon
                size: 20
                color: root.accent
            }
            TitleText {
                id: headTitle
                objectName: root.titleName
                anchors.left: headIcon.visible ? headIcon.right : parent.left
                anchors.leftMargin: headIcon.visible ? 10 : 0
                anchors.right: root.closable ? closeButton.left : parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                wrapMode: Text.Wrap
                maximumLineCount: 3
                color: Theme.onSurface
                font.pixelSize: Sizes.font18
                font.weight: 700
            }
            ToolButton {
                id: closeButton
                objectName: root.closeName
                visible: root.closable
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: L10n.close
                ToolTip.visible: hovered
                ToolTip.text: L10n.close
                contentItem: AppIcon {
                    glyph: Icons.xmark
                    size: 16
                    color: Theme.secondaryText
                }
                onClicked: root.close()
            }
        }
    }

    footer: Item {
        LayoutMirroring.enabled: root.pageMirrored
        LayoutMirroring.childrenInherit: true
        implicitHeight: root.buttons.length > 0 ? buttonRow.implicitHeight + 24 : 16
        Row {
            id: buttonRow
            anchors.right: parent.right
            anchors.rightMargin: 16
            y: 8
            spacing: 8
        }
    }
}
