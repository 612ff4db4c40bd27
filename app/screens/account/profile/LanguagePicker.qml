import QtQuick
import Velmora.Common
import Velmora.Account

// The language sheet's list: one row per language, the current one checked; a tap selects it.
ListView {
    id: root
    required property ProfilePageState pageState

    objectName: "language_picker_list"
    clip: true
    model: pageState.languageOptions
    delegate: Item {
        id: option
        required property var modelData
        readonly property LanguagePicker picker: ListView.view as LanguagePicker
        objectName: "language-option-" + modelData.code
        width: ListView.view.width
        height: ScreenMetrics.metrics.scaledSize(48)
        Text {
            anchors.left: parent.left
            anchors.leftMargin: Sizes.space24
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 2 * Sizes.space24 - Sizes.space28
            horizontalAlignment: Text.AlignLeft
            text: option.modelData.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.onSurface
            font.pixelSize: Sizes.font14
        }
        AppIcon {
            objectName: "language_option_check"
            visible: option.modelData.selected
            anchors.right: parent.right
            anchors.rightMargin: Sizes.space24
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.check
            size: Sizes.icon20 * 0.85
            color: Theme.primary
        }
        TapSurface {
            anchors.fill: parent
            anchors.leftMargin: Sizes.space12
            anchors.rightMargin: Sizes.space12
            radius: Sizes.space8
            enabled: option.picker.pageState.store !== null
            accessibleName: option.modelData.name
            onTap: option.picker.pageState.selectLanguage(option.modelData.code)
        }
    }
}
