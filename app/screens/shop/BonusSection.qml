import QtQuick
import Velmora.Common
import Velmora.L10n
import Velmora.Shop
import Velmora.State

// The shop's foldable bonus section: a header row with the title and a turning arrow, and the
// bonus cards below it when open (it starts closed). The share bonus has a sheet of its own
// (what it gives, and a Share button that asks for the share-target sheet).
Column {
    id: root

    property ApiProvider provider: null
    property bool expanded: false
    readonly property bool signedIn: !!root.provider && root.provider.isLoggedIn
    // The cards and the packages' feature lines, in the page's language (from its state).
    property var cards: []
    property var featureLines: []

    signal toggle()
    signal bonusTapped(var bonus)
    // The preview's Share button: the sheet has closed, the share-target sheet comes next.
    signal shareRequested(var bonus)

    // The share bonus's own sheet: "Package Details" (price FREE, the duration) and "Features".
    function openSharePreview(bonus) {
        const accent = "#" + ((bonus.accent >>> 0).toString(16)).padStart(8, "0")
        // The lines follow the language while the sheet is open: the binding is set once the
        // object exists (a binding cannot be handed over as an initial property).
        const content = previewContent.createObject(null, {bonus: bonus, accent: accent})
        content.featureLines = Qt.binding(() => root.featureLines)
        const share = previewAction.createObject(null, {colour: accent}) as SheetActionButton
        share.clicked.connect(() => {
            Sheets.closeAction(share)
            root.shareRequested(bonus)
        })
        Sheets.showAppBottomSheet(root, {
            title: bonus.title || "",
            icon: Icons.shareNodes,
            accent: accent,
            content: content,
            action: share
        })
    }

    objectName: "shop-bonus-section"

    Item {
        objectName: "shop-bonus-toggle"
        width: parent.width
        height: Math.max(title.implicitHeight, 36)
        activeFocusOnTab: true
        Keys.onSpacePressed: root.toggle()
        Keys.onReturnPressed: root.toggle()
        Accessible.role: Accessible.Button
        Accessible.name: L10n.bonusLabel
        SectionTitle {
            id: title
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - chevron.width
            title: L10n.bonusLabel
        }
        AppIcon {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.chevronDown
            size: Sizes.icon24
            color: Theme.withAlpha(Theme.onSurface, 0.6)
            rotation: root.expanded ? 180 : 0
            Behavior on rotation { NumberAnimation { duration: 200 } }
        }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.toggle() }
    }

    Column {
        width: parent.width
        visible: opacity > 0
        opacity: root.expanded ? 1 : 0
        height: root.expanded ? implicitHeight : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        spacing: 12
        Item { width: 1; height: 0 }
        Rectangle {
            visible: !!root.provider && root.provider.isLoadingBonuses
            width: parent.width; height: 72; radius: 16
            color: Theme.surface
            border.color: Theme.withAlpha(Theme.outline, 0.2)
            AppSpinner { anchors.centerIn: parent }
        }
        Rectangle {
            objectName: "shop-bonus-empty"
            visible: !(root.provider && root.provider.isLoadingBonuses) && root.cards.length === 0
            width: parent.width; height: 72; radius: 16
            color: Theme.surface
            border.color: Theme.withAlpha(Theme.outline, 0.2)
            Text {
                anchors.centerIn: parent
                text: L10n.noBonusesAvailable
                textFormat: Text.PlainText
                color: Theme.withAlpha(Theme.onSurface, 0.6)
                font.pixelSize: 14
            }
        }
        Repeater {
            model: root.provider && root.provider.isLoadingBonuses ? [] : root.cards
            BonusCard {
                id: bonusCard
                required property var modelData
                // The section around the folding column the cards sit in.
                readonly property BonusSection section: parent ? parent.parent as BonusSection : null
                width: parent.width
                height: implicitHeight
                bonus: bonusCard.modelData
                signedIn: !!bonusCard.section && bonusCard.section.signedIn
                onTap: bonusCard.section.bonusTapped(bonusCard.modelData)
            }
        }
    }
    Component {
        id: previewContent
        Flickable {
            id: preview
            property var bonus: ({})
            property color accent: Theme.primary
            property var featureLines: []
            readonly property real pad: Sizes.space16
            objectName: "share-bonus-preview"
            contentHeight: previewColumn.height + 2 * pad
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: previewColumn
                x: preview.pad
                y: preview.pad
                width: preview.width - 2 * preview.pad
                spacing: Sizes.space20
                SectionCard {
                    width: parent.width
                    title: L10n.packageDetails
                    icon: Icons.circleInfo
                    InfoRow {
                        objectName: "share-bonus-preview-price"
                        label: L10n.price
                        value: L10n.free
                    }
                    InfoRow {
                        objectName: "share-bonus-preview-duration"
                        label: L10n.duration
                        value: preview.bonus.durationText || ""
                    }
                }
                SectionCard {
                    id: features
                    objectName: "share-bonus-preview-features"
                    width: parent.width
                    title: L10n.features
                    icon: Icons.circleCheck
                    FeatureList {
                        lines: preview.featureLines
                        accent: preview.accent
                        lineWidth: features.width - 2 * Sizes.space16
                    }
                }
            }
        }
    }
    Component {
        id: previewAction
        SheetActionButton {
            objectName: "share-bonus-preview-share"
            label: L10n.share
        }
    }
}
