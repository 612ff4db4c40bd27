import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.Shop

// The plan sheet: one package's details and features, the quantity (1 to 12) and the buy
// button, which hands the quantity to `buy`; the caller closes the sheet. A tap outside closes
// it without a purchase.
AppBottomSheet {
    id: root

    property var product: ({})
    readonly property real windowHeight: parent ? parent.height : 0

    signal buy(int quantity)

    objectName: "plan_sheet"
    titleName: "plan_sheet_title"
    closeName: "plan_sheet_close"
    closable: true
    slidesIn: false
    title: ServiceTexts.display(plan.productName, 200)
    icon: Icons.crown
    accent: root.product.color !== undefined
            ? Qt.rgba(((root.product.color >>> 16) & 255) / 255,
                      ((root.product.color >>> 8) & 255) / 255,
                      (root.product.color & 255) / 255, 1)
            : Theme.primary
    preferredHeight: Math.min(windowHeight * 0.85, neededHeight)

    // A quick pick of the quantity: a radio button of its own, filled while it is the quantity.
    component QuantityChip: Rectangle {
        id: chip
        property int value
        property int current
        property color accent
        readonly property bool selected: current === value
        signal picked(int value)
        objectName: "plan_sheet_chip_" + value
        width: 52; height: 32; radius: 16
        color: selected ? accent : "transparent"
        border.color: accent
        Text {
            anchors.centerIn: parent
            text: chip.value
            color: chip.selected ? Theme.onVivid : chip.accent
            font.weight: 600
        }
        TapSurface {
            anchors.fill: parent
            radius: chip.radius
            accessibleName: L10n.quantity + " " + chip.value
            Accessible.role: Accessible.RadioButton
            Accessible.checkable: true
            Accessible.checked: chip.selected
            onTap: chip.picked(chip.value)
        }
    }

    PlanSheetState { id: plan; product: root.product; catalogue: L10n }

    sheetContent: SheetScrollArea {
        SectionCard {
            width: parent.width
            title: L10n.packageDetails
            icon: Icons.circleInfo
            InfoRow { label: L10n.price; value: plan.priceText }
            InfoRow { label: L10n.duration; value: plan.periodText }
            InfoRow {
                objectName: "plan_sheet_save"
                visible: plan.showsSaving
                label: L10n.save
                value: plan.discountPercent + "%"
            }
        }
        SectionCard {
            width: parent.width
            title: L10n.features
            icon: Icons.circleCheck
            PlanFeatureLines {
                width: parent.width
                lines: plan.featureLines
                accent: root.accent
            }
        }
        Rectangle {
            width: parent.width
            height: quantityColumn.implicitHeight + 32
            radius: 16
            color: Theme.surface
            border.color: Theme.withAlpha(Theme.outline, 0.2)
            Column {
                id: quantityColumn
                x: 16; y: 16
                width: parent.width - 32
                spacing: 12
                Text {
                    text: L10n.quantity
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    font.weight: 600
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12
                    RoundButton {
                        objectName: "plan_sheet_minus"
                        Accessible.name: L10n.decreaseQuantity
                        enabled: plan.canDecrease
                        text: "−"
                        onClicked: plan.decreaseQuantity()
                    }
                    Rectangle {
                        width: 80; height: 44; radius: 10
                        anchors.verticalCenter: parent.verticalCenter
                        color: Theme.withAlpha(root.accent, 0.08)
                        Text {
                            objectName: "plan_sheet_quantity"
                            anchors.centerIn: parent
                            text: plan.quantity
                            color: root.accent
                            font.weight: 700
                            font.pixelSize: Sizes.font20
                        }
                    }
                    RoundButton {
                        objectName: "plan_sheet_plus"
                        Accessible.name: L10n.increaseQuantity
                        enabled: plan.canIncrease
                        text: "+"
                        onClicked: plan.increaseQuantity()
                    }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    QuantityChip { value: 1; current: plan.quantity; accent: root.accent; onPicked: (v) => plan.quantity = v }
                    QuantityChip { value: 3; current: plan.quantity; accent: root.accent; onPicked: (v) => plan.quantity = v }
                    QuantityChip { value: 6; current: plan.quantity; accent: root.accent; onPicked: (v) => plan.quantity = v }
                    QuantityChip { value: 12; current: plan.quantity; accent: root.accent; onPicked: (v) => plan.quantity = v }
                }
            }
        }
    }

    action: Column {
        spacing: 12
        Item {
            width: parent.width
            height: Math.max(amountColumn.implicitHeight, durationColumn.implicitHeight)
            Column {
                id: amountColumn
                anchors.left: parent.left
                Text { text: L10n.amount; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.6); font.pixelSize: 12 }
                Text {
                    objectName: "plan_sheet_total"
                    text: plan.totalPriceText
                    textFormat: Text.PlainText
                    color: root.accent
                    font.weight: 700
                    font.pixelSize: Sizes.font20
                }
            }
            Column {
                id: durationColumn
                anchors.right: parent.right
                Text { anchors.right: parent.right; text: L10n.duration; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.6); font.pixelSize: 12 }
                Text {
                    objectName: "plan_sheet_total_days"
                    anchors.right: parent.right
                    text: plan.totalDaysText
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    font.weight: 600
                    font.pixelSize: Sizes.font16
                }
            }
        }
        SheetActionButton {
            objectName: "plan_sheet_buy"
            label: L10n.purchaseNow
            colour: root.accent
            Accessible.name: L10n.purchaseNow
            onClicked: root.buy(plan.quantity)
        }
    }
}
