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
Popup {
    id: sheet

    property var bonus: ({})
    // The app's provider: the opener hands over its own, as the window's overlay the sheet lives
    // in is outside the provider tree.
    property ApiProvider api: Providers.api
    readonly property color accent: Theme.shareBonus
    // Opened over the window, where neither the app's direction nor its theme reaches: the
    // opener passes its direction, the theme is set here.
    property bool rightToLeft: false

    objectName: "share-bonus-sheet"
    modal: true
    parent: Overlay.overlay
    width: parent ? Math.min(parent.width, 640) : 640
    height: parent ? parent.height * 0.75 : 480
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    Material.primary: Theme.primary
    // The dim behind it, dark in both themes (the style's own is a grey wash in the dark one).
    Overlay.modal: Rectangle { color: Theme.dialogScrim }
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

    background: Rectangle {
        color: Theme.scaffoldBackground
        radius: 24
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 24; color: parent.color }
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: sheet.rightToLeft
        LayoutMirroring.childrenInherit: true
        spacing: 0
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            implicitWidth: 40
            implicitHeight: 4
            radius: 2
            color: Theme.withAlpha(sheet.accent, 0.3)
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            spacing: 10
            AppIcon { glyph: Icons.shareNodes; size: 20; color: sheet.accent }
            Text { text: L10n.shareVia; textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: Sizes.font22; font.weight: 600 }
        }
        ListView {
            objectName: "share-bonus-targets"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            spacing: 12
            clip: true
            model: [
                {name: L10n.system, glyph: Icons.shareNodes, colour: Theme.shareBonus},
                {name: "WhatsApp", glyph: Icons.whatsapp, colour: Theme.brandWhatsApp},
                {name: "Telegram", glyph: Icons.telegram, colour: Theme.brandTelegram}
            ]
            delegate: AbstractButton {
                id: tile
                required property var modelData
                required property int index
                readonly property bool selected: share.selected === index
                objectName: "share-bonus-target-" + index
                width: ListView.view.width
                implicitHeight: 64
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.name
                Accessible.checked: selected
                onClicked: share.selected = index
                Keys.onReturnPressed: clicked()
                background: Rectangle {
                    radius: 14
                    color: tile.selected ? Theme.withAlpha(sheet.accent, 0.08) : Theme.cardColor
                    border.width: tile.selected || tile.visualFocus ? 2 : 1
                    border.color: tile.selected ? sheet.accent : Theme.withAlpha(Theme.outline, 0.10)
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
                    AppIcon { visible: tile.selected; glyph: Icons.circleCheck; size: 18; color: sheet.accent; Layout.rightMargin: 12 }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.withAlpha(Theme.outline, 0.10)
        }
        AbstractButton {
            objectName: "share-bonus-share"
            Layout.fillWidth: true
            Layout.margins: 16
            implicitHeight: 52
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: L10n.share
            onClicked: share.share()
            Keys.onReturnPressed: clicked()
            background: Rectangle { radius: 12; color: sheet.accent; border.width: parent.visualFocus ? 2 : 0; border.color: Theme.onSurface }
            contentItem: Text { text: L10n.share; textFormat: Text.PlainText; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; color: "white"; font.weight: 700; font.pixelSize: Sizes.font15 }
        }
    }
}
