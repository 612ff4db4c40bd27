import QtQuick
import Velmora.Common
import Velmora.L10n
import Velmora.Shop

// One package of the shop's grid: badge, name, period, the price block and the purchase button.
// A card with a badge is highlighted. A tap on the card or its button emits `tap`.
FocusScope {
    id: root

    property var card: ({})
    readonly property bool highlighted: !!root.card.badge
    readonly property string usdCompareAt: root.card.usdCompareAtText || ""
    readonly property bool hasUsd: root.card.displayPriceUsd !== undefined
    readonly property bool discounted: !!root.card.discounted
    readonly property real pad: Sizes.space16

    signal tap()

    // A price line: within the card's width, its type shrunk by up to a quarter where it is too
    // wide, then broken between words (a long currency name), never run into the next card.
    component PriceText: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: Math.round(font.pixelSize * 0.75)
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    objectName: "shop-product-" + root.card.id
    implicitHeight: column.implicitHeight + 2 * pad
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: nameText.text
    Keys.onSpacePressed: root.tap()
    Keys.onReturnPressed: root.tap()
    Keys.onEnterPressed: root.tap()

    Rectangle {
        anchors.fill: parent
        radius: Sizes.radius16
        color: root.highlighted ? Theme.blend(Theme.primary, 0.06, Theme.surface) : Theme.surface
        border.width: root.activeFocus ? 2 : 1
        border.color: root.highlighted ? Theme.withAlpha(Theme.primary, 0.6)
                                       : Theme.withAlpha(Theme.outline, 0.25)
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tap()
    }

    Column {
        id: column
        x: root.pad
        y: root.pad
        width: root.width - 2 * root.pad
        height: root.height - 2 * root.pad

        Item {
            width: parent.width
            height: Math.max(ScreenMetrics.metrics.scaledSize(26), badgeText.implicitHeight)
            Text {
                id: badgeText
                objectName: "shop-product-badge"
                width: parent.width
                text: root.highlighted ? root.card.badgeText || "" : ""
                textFormat: Text.PlainText
                color: Theme.primary
                font.pixelSize: Sizes.font12
                font.weight: 700
                horizontalAlignment: Text.AlignLeft
            }
        }
        Item {
            width: parent.width
            height: Math.max(ScreenMetrics.metrics.scaledSize(44), nameText.implicitHeight)
            ServiceText {
                id: nameText
                width: parent.width
                serviceText: root.card.nameText || ""
                wrapMode: Text.Wrap
                maximumLineCount: 3
                color: Theme.onSurface
                font.pixelSize: Sizes.font16
                font.weight: 700
                lineHeight: 1.25
            }
        }
        Text {
            width: parent.width
            text: root.card.periodText || ""
            textFormat: Text.PlainText
            color: Theme.withAlpha(Theme.onSurface, 0.6)
            font.pixelSize: Sizes.font13
        }
        Item { width: 1; height: Sizes.space18 }
        Column {
            objectName: "shop-product-prices"
            width: parent.width
            spacing: 3
            PriceText {
                visible: root.usdCompareAt !== ""
                text: root.usdCompareAt
                textFormat: Text.PlainText
                font.strikeout: true
                color: Theme.withAlpha(Theme.onSurface, 0.5)
                font.pixelSize: Sizes.font13
            }
            PriceText {
                visible: root.hasUsd
                text: root.card.usdPriceText || ""
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.weight: 600
                font.pixelSize: Sizes.font16
            }
            PriceText {
                visible: root.discounted
                text: root.card.originalPriceText || ""
                textFormat: Text.PlainText
                font.strikeout: true
                color: Theme.withAlpha(Theme.onSurface, 0.5)
                font.pixelSize: Sizes.font13
            }
            PriceText {
                objectName: "shop-product-price"
                text: root.card.priceText || ""
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.weight: 600
                font.pixelSize: Sizes.font20
            }
        }
        Item { width: 1; height: Sizes.space18 }
        Item {
            width: 1
            height: Math.max(0, column.height - y - divider.height - Sizes.space14
                                - button.height)
        }
        Rectangle {
            id: divider
            width: parent.width
            height: 1
            color: Theme.withAlpha(Theme.outline, 0.2)
        }
        Item { width: 1; height: Sizes.space14 }
        // The purchase action: filled on the highlighted card, outlined on the others.
        Item {
            id: button
            width: parent.width
            height: ScreenMetrics.metrics.scaledSize(40)
            PrimaryButton {
                objectName: "shop-product-purchase"
                visible: root.highlighted
                designHeight: 40
                label: L10n.purchase
                onClicked: root.tap()
            }
            OutlineButton {
                objectName: "shop-product-purchase"
                visible: !root.highlighted
                width: parent.width
                height: parent.height
                label: L10n.purchase
                onActivated: root.tap()
            }
        }
    }
}
