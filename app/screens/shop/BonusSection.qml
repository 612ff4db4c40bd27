import QtQuick
import Velmora.Common
import Velmora.L10n
import Velmora.Shop

// The shop's foldable bonus section: a header row with the title and a turning arrow, and the
// bonus cards below it when open (it starts closed).
Column {
    id: root

    property QtObject provider: null
    property bool expanded: false
    readonly property bool signedIn: !!root.provider && root.provider.isLoggedIn
    readonly property var cards: root.provider
                                 ? ShopCards.bonusCards(root, root.provider.bonuses)
                                   .concat(L10n.localeName ? [] : []) : []

    signal toggle()
    signal bonusTapped(var bonus)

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
            size: ScreenMetrics.scaledIconSize(24)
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
                required property var modelData
                width: parent.width
                height: implicitHeight
                bonus: modelData
                signedIn: root.signedIn
                onTap: root.bonusTapped(modelData)
            }
        }
    }
}
