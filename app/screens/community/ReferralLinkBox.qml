import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.L10n

// One referral link with its title: copy and share buttons beside the link. The link reads left
// to right in every language and starts next to its icon (on the right when mirrored).
ColumnLayout {
    id: box

    property string title
    property string subtitle
    property string link

    signal copy()
    signal share()

    spacing: 4
    Text {
        Layout.fillWidth: true
        text: box.title
        textFormat: Text.PlainText
        // The catalogue's text may be in another script than the page: it starts at the page's
        // reading side all the same (an explicit alignment mirrors with the layout).
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.Wrap
        color: Theme.onSurface
        font.pixelSize: Sizes.font14
        font.weight: 700
    }
    Text {
        Layout.fillWidth: true
        text: box.subtitle
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.Wrap
        color: Theme.withAlpha(Theme.onSurface, 0.6)
        font.pixelSize: Sizes.font12
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 6
        implicitHeight: row.implicitHeight + 16
        radius: 12
        color: Theme.withAlpha(Theme.primary, 0.04)
        border.width: 1
        border.color: Theme.withAlpha(Theme.primary, 0.18)
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 4
            spacing: 8
            AppIcon {
                glyph: Icons.link
                size: 14
                color: Theme.primary
            }
            Text {
                objectName: "referral-link-text"
                Layout.fillWidth: true
                text: box.link
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 4
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                color: Theme.onSurface
                font.family: "monospace"
                font.pixelSize: Sizes.font12
                font.weight: 600
            }
            ToolButton {
                objectName: "referral-link-copy"
                Accessible.name: L10n.linkCopied
                contentItem: AppIcon { glyph: Icons.copy; size: 16; color: Theme.primary }
                onClicked: box.copy()
            }
            ToolButton {
                objectName: "referral-link-share"
                Accessible.name: L10n.share
                contentItem: AppIcon { glyph: Icons.shareNodes; size: 16; color: Theme.primary }
                onClicked: box.share()
            }
        }
    }
}
