import QtQuick
import Velmora.Shop

// The checkout's payment methods, one tile each, 12 apart; a tap on a tile selects its method.
Column {
    id: root

    property PaymentSheetState sheetState

    spacing: 12

    Repeater {
        model: root.sheetState ? root.sheetState.methodTiles : []
        PaymentMethodTile {
            id: tile
            required property var modelData
            readonly property PaymentMethodList list: parent as PaymentMethodList
            width: parent.width
            height: implicitHeight
            methodId: tile.modelData.id
            enabledTile: tile.modelData.enabled
            selected: tile.modelData.selected
            title: tile.modelData.title
            subtitle: tile.modelData.subtitle
            subtitleIsError: tile.modelData.id === "balance" && !tile.modelData.enabled
            loading: !!tile.modelData.loading
            showBrands: tile.modelData.brands
            glyph: tile.modelData.glyph
            letter: tile.modelData.letter
            accent: tile.modelData.accent
            onTap: tile.list.sheetState.selectMethod(tile.modelData.id)
        }
    }
}
