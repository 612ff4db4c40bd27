import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n

// The long-connect prompt: why a first connection can take a minute or two. Modal, at most 380
// wide and 60 % of the window height (never above 460); closed by its x or by the page once the
// attempt is over.
Dialog {
    id: root

    signal dismissed()

    objectName: "startup-prompt"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(380, (parent ? parent.width : 400) - 32)
    height: Math.min(implicitHeight, Math.min(460, (parent ? parent.height : 800) * 0.6))
    padding: 20
    closePolicy: Popup.CloseOnEscape
    onClosed: root.dismissed()

    background: Rectangle {
        radius: 18
        color: Theme.surface
        border.width: 1
        border.color: Theme.withAlpha(Theme.primary, 0.2)
    }

    header: Item {
        implicitHeight: headerRow.implicitHeight + 24
        Row {
            id: headerRow
            x: 20
            y: 16
            width: parent.width - 40
            spacing: 10
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                glyph: Icons.circleInfo
                size: 20
                color: Theme.primary
            }
            Text {
                width: parent.width - 20 - 10 - closeButton.width - 10
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.connectingTakingLonger
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.weight: 700
                font.pixelSize: Sizes.font16
                color: Theme.onSurface
            }
            ToolButton {
                id: closeButton
                objectName: "startup-prompt-close"
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                padding: 0
                ToolTip.visible: hovered || visualFocus
                ToolTip.text: L10n.close
                Accessible.name: L10n.close
                contentItem: AppIcon {
                    glyph: Icons.xmark
                    size: 16
                    color: Theme.onSurfaceVariant
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.close()
            }
        }
    }

    contentItem: Flickable {
        implicitHeight: body.implicitHeight
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Text {
            id: body
            width: parent.width
            text: L10n.firstConnectionNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurface
            font.pixelSize: Sizes.font14
            lineHeight: 1.3
        }
    }
}
