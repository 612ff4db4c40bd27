import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.Shop

// The plan sheet: one package's details and features, the quantity (1 to 12) and the buy
// button, which hands the quantity to `buy`; the caller closes the sheet. A tap outside closes
// it without a purchase.
Popup {
    id: root

    property var product: ({})
    readonly property color accent: root.product.color !== undefined
                                    ? Qt.rgba(((root.product.color >>> 16) & 255) / 255,
                                              ((root.product.color >>> 8) & 255) / 255,
                                              (root.product.color & 255) / 255, 1)
                                    : Theme.primary
    readonly property real windowHeight: parent ? parent.height : 0
    // Sheets sit on the window, outside the page: they take its direction from the page.
    property bool pageMirrored: false

    signal buy(int quantity)

    objectName: "plan_sheet"
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: Math.min(parent ? parent.width : 0, 640)
    height: Math.min(windowHeight * 0.85, body.implicitHeight + footer.height + head.height + 24)
    x: ((parent ? parent.width : 0) - width) / 2
    y: windowHeight - height
    Overlay.modal: Rectangle { color: Theme.scrim }

    PlanSheetState { id: plan; product: root.product; catalogue: L10n }

    background: CornerBox {
        topLeft: 24; topRight: 24
        fillFrom: Theme.scaffoldBackground
    }

    contentItem: Item {
        LayoutMirroring.enabled: root.pageMirrored
        LayoutMirroring.childrenInherit: true
        Column {
            id: head
            width: parent.width
            Item { width: 1; height: 12 }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40; height: 4; radius: 2
                color: Theme.withAlpha(Theme.onSurface, 0.2)
            }
            Item { width: 1; height: 12 }
            Item {
                x: 20
                width: parent.width - 40
                height: 44
                AppIcon {
                    id: headIcon
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: Icons.crown
                    size: 22
                    color: root.accent
                }
                TitleText {
                    objectName: "plan_sheet_title"
                    anchors.left: headIcon.right
                    anchors.leftMargin: 12
                    anchors.right: closeButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: plan.productName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: Sizes.font22
                    font.weight: 600
                }
                ToolButton {
                    id: closeButton
                    objectName: "plan_sheet_close"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: Icons.xmark.text
                    font.family: Icons.familyFor(Icons.xmark.style)
                    font.weight: Icons.weightFor(Icons.xmark.style)
                    Accessible.name: L10n.close
                    onClicked: root.close()
                }
            }
        }

        Flickable {
            id: scroll
            y: head.height
            width: parent.width
            height: parent.height - head.height - footer.height
            contentHeight: body.implicitHeight + 16
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: body
                x: 20
                width: scroll.width - 40
                spacing: 16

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
                    Repeater {
                        model: plan.featureLines
                        Row {
                            required property string modelData
                            spacing: 12
                            AppIcon { glyph: Icons.check; size: 18; color: root.accent; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                text: modelData
                                textFormat: Text.PlainText
                                color: Theme.onSurface
                                font.pixelSize: Sizes.font14
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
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
                                enabled: plan.canIncrease
                                text: "+"
                                onClicked: plan.increaseQuantity()
                            }
                        }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 8
                            Repeater {
                                model: [1, 3, 6, 12]
                                Rectangle {
                                    required property int modelData
                                    objectName: "plan_sheet_chip_" + modelData
                                    width: 52; height: 32; radius: 16
                                    color: plan.quantity === modelData ? root.accent : "transparent"
                                    border.color: root.accent
                                    Text {
                                        anchors.centerIn: parent
                                        text: modelData
                                        color: plan.quantity === modelData ? "white" : root.accent
                                        font.weight: 600
                                    }
                                    MouseArea { anchors.fill: parent; onClicked: plan.quantity = modelData }
                                }
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            id: footer
            y: parent.height - height
            width: parent.width
            height: footerColumn.implicitHeight + 32
            color: Theme.scaffoldBackground
            Rectangle { width: parent.width; height: 1; color: Theme.withAlpha(Theme.outline, 0.15) }
            Column {
                id: footerColumn
                x: 20; y: 16
                width: parent.width - 40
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
                Rectangle {
                    objectName: "plan_sheet_buy"
                    width: parent.width
                    height: 52
                    radius: 12
                    color: root.accent
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: L10n.purchaseNow
                    Keys.onSpacePressed: root.buy(plan.quantity)
                    Keys.onReturnPressed: root.buy(plan.quantity)
                    Text {
                        anchors.centerIn: parent
                        text: L10n.purchaseNow
                        textFormat: Text.PlainText
                        color: "white"
                        font.weight: 700
                        font.pixelSize: Sizes.font16
                    }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.buy(plan.quantity) }
                }
            }
        }
    }
}
