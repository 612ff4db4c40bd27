import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.Community
import Velmora.L10n

// The desktop's share dialog: the text to share, a copy button and the messenger links the host
// offers. `finished(shared)` tells whether the user copied the text or opened a messenger.
AppDialog {
    id: dialog

    property string shareText
    property var targets: []
    property bool shared: false

    signal finished(bool shared)

    function labelFor(id) {
        return id === "copy" ? ""
             : id === "telegram" ? "Telegram"
             : id === "whatsapp" ? "WhatsApp"
             : id === "x" ? "X" : id
    }
    function iconFor(id) {
        return id === "telegram" ? Icons.telegram
             : id === "whatsapp" ? Icons.whatsapp
             : id === "x" ? Icons.xTwitter : Icons.copy
    }
    // Copies the text or opens the messenger of `target`, then closes as shared.
    function choose(target) {
        if (target.id === "copy") {
            ShareActions.copy(dialog.shareText)
        } else {
            ShareActions.open(target.url)
        }
        dialog.shared = true
        dialog.close()
    }

    // Opened over the window, where neither the app's direction nor its theme reaches: the
    // opener passes its direction, the theme is set here.
    property bool rightToLeft: false

    objectName: "share-dialog"
    title: L10n.shareVia
    icon: Icons.shareNodes
    closable: true
    closeName: "share-dialog-close"
    pageMirrored: dialog.rightToLeft
    width: Math.min(440, parent ? parent.width - 48 : 440)
    bottomPadding: 20
    onClosed: {
        dialog.finished(dialog.shared)
        dialog.destroy()
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: dialog.rightToLeft
        LayoutMirroring.childrenInherit: true
        spacing: 14
        Rectangle {
            Layout.fillWidth: true
            // Around the text.
            implicitHeight: children[0].implicitHeight + 24
            radius: 12
            color: Theme.withAlpha(Theme.primary, 0.05)
            border.width: 1
            border.color: Theme.withAlpha(Theme.primary, 0.16)
            Text {
                objectName: "share-dialog-text"
                anchors.fill: parent
                anchors.margins: 12
                text: dialog.shareText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WrapAnywhere
                color: Theme.onSurface
                font.pixelSize: Sizes.font13
            }
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                // Each target with its button's icon and label.
                model: dialog.targets.map(target => ({target: target,
                                                      glyph: dialog.iconFor(target.id),
                                                      label: dialog.labelFor(target.id)}))
                delegate: DialogButton {
                    required property var modelData
                    objectName: "share-target-" + modelData.target.id
                    filled: modelData.target.id === "copy"
                    glyph: modelData.glyph
                    text: modelData.label
                    Accessible.name: modelData.target.id === "copy" ? L10n.copiedToClipboard
                                                                     : modelData.label
                }
                onItemAdded: (index, item) => {
                    const button = item as DialogButton
                    const target = dialog.targets[index]
                    button.clicked.connect(() => dialog.choose(target))
                }
            }
        }
    }
}
