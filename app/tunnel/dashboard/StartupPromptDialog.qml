import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n

// The long-connect prompt: why a first connection can take a minute or two. Modal, at most 380
// wide and 60 % of the window height (never above 460); closed by its x or by the page once the
// attempt is over.
AppDialog {
    id: root

    signal dismissed()

    objectName: "startup-prompt"
    title: L10n.connectingTakingLonger
    icon: Icons.circleInfo
    closable: true
    closeName: "startup-prompt-close"
    width: Math.min(380, (parent ? parent.width : 400) - 32)
    height: Math.min(implicitHeight, Math.min(460, (parent ? parent.height : 800) * 0.6))
    closePolicy: Popup.CloseOnEscape
    onClosed: root.dismissed()

    contentItem: Flickable {
        implicitHeight: contentHeight
        contentHeight: contentItem.childrenRect.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: L10n.firstConnectionNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurface
            font.pixelSize: Sizes.font14
            lineHeight: 1.3
        }
    }
}
