import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.Shop

// The checkout's promo-code box: a field (letters and digits, upper case, at most 8) with an
// Apply button, or, once a code is accepted, the applied code with its percent and Remove.
Rectangle {
    id: root

    property PaymentSheetState sheetState
    readonly property bool applied: root.sheetState && root.sheetState.promoCode !== ""
    readonly property int percent: root.sheetState ? root.sheetState.promoDiscount : 0

    objectName: "promo_box"
    implicitHeight: column.implicitHeight + 28
    radius: 16
    color: root.applied ? Theme.withAlpha(Theme.success, 0.06) : Theme.surface
    border.color: root.applied ? Theme.withAlpha(Theme.success, 0.6) : Theme.withAlpha(Theme.outline, 0.2)

    Column {
        id: column
        x: 14; y: 14
        width: parent.width - 28
        spacing: 10
        Row {
            spacing: 8
            AppIcon { glyph: Icons.tag; size: 16; color: root.applied ? Theme.success : Theme.primary; anchors.verticalCenter: parent.verticalCenter }
            Text { text: L10n.promoCode; textFormat: Text.PlainText; color: Theme.onSurface; font.weight: 600 }
        }
        Row {
            visible: !root.applied
            width: parent.width
            spacing: 10
            TextField {
                id: field
                objectName: "promo_field"
                Accessible.name: L10n.promoCode
                width: parent.width - applyButton.width - 10
                placeholderText: root.sheetState ? root.sheetState.specialPromoCode : ""
                inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
                LayoutMirroring.enabled: false
                text: root.sheetState ? root.sheetState.promoText : ""
                onTextEdited: {
                    const t = root.sheetState.editPromo(text)
                    if (t !== text)
                        text = t
                }
                onAccepted: if (!root.sheetState.promoApplying) root.sheetState.applyPromoCode()
            }
            Button {
                id: applyButton
                objectName: "promo_apply"
                highlighted: true
                anchors.verticalCenter: field.verticalCenter
                enabled: root.sheetState && !root.sheetState.promoApplying
                text: root.sheetState && root.sheetState.promoApplying ? "" : L10n.apply
                onClicked: root.sheetState.applyPromoCode()
                AppSpinner { visible: root.sheetState && root.sheetState.promoApplying; anchors.centerIn: parent; size: 16; strokeWidth: 2 }
            }
        }
        Text {
            objectName: "promo_error"
            visible: !root.applied && root.sheetState && root.sheetState.promoError !== ""
            width: parent.width
            wrapMode: Text.WordWrap
            text: root.sheetState ? root.sheetState.promoError : ""
            textFormat: Text.PlainText
            color: Theme.error
            font.pixelSize: Sizes.font12
        }
        Item {
            visible: root.applied
            width: parent.width
            height: Math.max(appliedText.implicitHeight, removeButton.implicitHeight)
            Text {
                id: appliedText
                objectName: "promo_applied"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - removeButton.width
                wrapMode: Text.WordWrap
                text: root.sheetState ? L10n.messages.promoCodeApplied(root.sheetState.promoCode, root.percent) : ""
                textFormat: Text.PlainText
                color: Theme.successStrong
                font.weight: 600
            }
            Button {
                id: removeButton
                objectName: "promo_remove"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: L10n.remove
                onClicked: root.sheetState.removePromoCode()
            }
        }
        Text {
            visible: root.applied && root.percent > 0 && root.percent < 100
            width: parent.width
            wrapMode: Text.WordWrap
            text: L10n.messages.percentCreditedBack(root.percent)
            textFormat: Text.PlainText
            color: Theme.withAlpha(Theme.onSurface, 0.7)
            font.pixelSize: Sizes.font12
        }
    }
}
