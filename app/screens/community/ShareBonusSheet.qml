import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.Community
import Velmora.L10n
import Velmora.State

// The share-bonus sheet: choose where to share the referral message; a share that happened
// claims the share bonus. Open it with `open()`; it removes itself when closed.
AppBottomSheet {
    id: sheet

    property var bonus: ({})
    // The app's provider: the opener hands over its own, as the window's overlay the sheet lives
    // in is outside the provider tree.
    property ApiProvider api: Providers.api
    // Opened over the window, where neither the app's direction nor its theme reaches: the
    // opener passes its direction, the theme is set here.
    property bool rightToLeft: false

    objectName: "share-bonus-sheet"
    parent: Overlay.overlay
    title: L10n.shareVia
    icon: Icons.shareNodes
    accent: Theme.shareBonus
    closable: true
    slidesIn: false
    closeName: "share-bonus-close"
    pageMirrored: sheet.rightToLeft
    preferredHeight: (parent ? parent.height : 640) * 0.75
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    Material.primary: Theme.primary
    // A share goes on after the sheet has closed: the sheet (and its state) stays until it ends.
    onClosed: if (!share.running) Qt.callLater(sheet.destroy)

    ShareBonusState {
        id: share
        api: sheet.api
        bonus: sheet.bonus
        onCloseRequested: sheet.close()
        onFinished: if (!sheet.visible) Qt.callLater(sheet.destroy)
        onSystemShareRequested: (text, targets) => {
            // The sheet's own parent is the window's overlay (the state has no window of its own).
            const host = sheet.parent
            const d = shareDialog.createObject(host, {shareText: text, targets: targets,
                                                      rightToLeft: sheet.rightToLeft})
            if (d) {
                d.finished.connect(shared => share.systemShareFinished(shared))
                d.open()
            } else {
                share.systemShareFinished(false)
            }
        }
    }
    Component {
        id: shareDialog
        ShareDialog {}
    }

    sheetContent: Item {
        ShareTargetList {
            objectName: "share-bonus-targets"
            anchors.fill: parent
            anchors.topMargin: 24
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            spacing: 12
            clip: true
            shareState: share
            accent: sheet.accent
            model: [
                {name: L10n.system, glyph: Icons.shareNodes, colour: Theme.shareBonus},
                {name: "WhatsApp", glyph: Icons.whatsapp, colour: Theme.brandWhatsApp},
                {name: "Telegram", glyph: Icons.telegram, colour: Theme.brandTelegram}
            ]
            delegate: AbstractButton {
                id: tile
                required property var modelData
                required property int index
                readonly property ShareTargetList list: ListView.view as ShareTargetList
                readonly property bool selected: list ? list.shareState.selected === index : false
                objectName: "share-bonus-target-" + index
                width: ListView.view.width
                implicitHeight: 64
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.name
                Accessible.checked: selected
                onClicked: list.shareState.selected = index
                Keys.onReturnPressed: clicked()
                background: Rectangle {
                    radius: 14
                    color: tile.selected ? Theme.withAlpha(tile.list.accent, 0.08) : Theme.cardColor
                    border.width: tile.selected || tile.visualFocus ? 2 : 1
                    border.color: tile.selected ? tile.list.accent : Theme.withAlpha(Theme.outline, 0.10)
                }
                contentItem: RowLayout {
                    spacing: 16
                    Item { implicitWidth: 0 }
                    Rectangle {
                        implicitWidth: 40
                        implicitHeight: 40
                        radius: 20
                        color: Theme.withAlpha(tile.modelData.colour, 0.10)
                        AppIcon { anchors.centerIn: parent; glyph: tile.modelData.glyph; size: 18; color: tile.modelData.colour }
                    }
                    Text { Layout.fillWidth: true; text: tile.modelData.name; textFormat: Text.PlainText; color: Theme.onSurface; font.weight: 500; font.pixelSize: Sizes.font15 }
                    AppIcon { visible: tile.selected; glyph: Icons.circleCheck; size: 18; color: tile.list.accent; Layout.rightMargin: 12 }
                }
            }
        }
    }

    action: SheetActionButton {
        objectName: "share-bonus-share"
        label: L10n.share
        colour: sheet.accent
        Accessible.name: L10n.share
        onClicked: share.share()
    }
}
