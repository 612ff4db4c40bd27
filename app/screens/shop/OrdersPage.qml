import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.L10n
import Velmora.Shop
import Velmora.State

// The user's orders: how many and how much in all, a status filter, and one card per order.
PageScaffold {
    id: page

    readonly property ApiProvider api: Providers.findApiProvider(page)

    objectName: "orders-page"

    OrdersPageState {
        id: orders
        api: page.api
    }
    Component.onCompleted: Qt.callLater(orders.refresh)

    PullToRefresh {
        anchors.fill: parent
        refreshHandler: () => orders.refresh()
        Flickable {
            id: scroll
            anchors.fill: parent
            contentHeight: column.implicitHeight + 48
            boundsBehavior: Flickable.DragOverBounds
            clip: true
            ColumnLayout {
                id: column
                x: 20
                y: 24
                width: Math.min(scroll.width - 40, 1180)
                spacing: 16

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    IconActionButton {
                        objectName: "orders-back-button"
                        icon: page.LayoutMirroring.enabled ? Icons.solid(0xF061) : Icons.arrowLeft
                        onTap: Navigation.pop()
                    }
                    Text { Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft; text: L10n.orderLabel; textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: ScreenMetrics.scaledFontSize(24); font.weight: 700 }
                    AppSpinner { visible: page.api && page.api.isLoading; size: 16; strokeWidth: 2 }
                    ToolButton {
                        objectName: "orders-refresh-button"
                        visible: !(page.api && page.api.isLoading)
                        ToolTip.visible: hovered
                        ToolTip.text: L10n.refresh
                        Accessible.name: L10n.refresh
                        contentItem: AppIcon { glyph: Icons.rotate; size: 18; color: Theme.primary }
                        onClicked: orders.refresh()
                    }
                }

                Rectangle {
                    objectName: "orders-summary"
                    Layout.fillWidth: true
                    implicitHeight: 96
                    radius: 16
                    color: Theme.surface
                    border.width: 1
                    border.color: Theme.withAlpha(Theme.outline, 0.12)
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 16
                        // Two equal halves; their texts stretch so that each half can grow.
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            spacing: 2
                            AppIcon { Layout.alignment: Qt.AlignHCenter; glyph: Icons.solid(0xF290); size: 18; color: Theme.primary }
                            Text { objectName: "orders-total-count"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: orders.totalOrders; textFormat: Text.PlainText; color: Theme.primary; font.weight: 700; font.pixelSize: ScreenMetrics.scaledFontSize(20) }
                            Text { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; elide: Text.ElideRight; text: L10n.totalOrders; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.6) }
                        }
                        Rectangle { implicitWidth: 1; Layout.fillHeight: true; color: Theme.withAlpha(Theme.outline, 0.2) }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            spacing: 2
                            Text { objectName: "orders-total-spent"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; fontSizeMode: Text.HorizontalFit; minimumPixelSize: 12; text: orders.totalSpent; textFormat: Text.PlainText; color: Theme.dark ? "#66BB6A" : "#388E3C"; font.weight: 700; font.pixelSize: ScreenMetrics.scaledFontSize(20) }
                            Text { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; elide: Text.ElideRight; text: L10n.totalSpent; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.6) }
                        }
                    }
                }

                Row {
                    spacing: 8
                    Repeater {
                        model: orders.chips
                        delegate: AbstractButton {
                            id: chip
                            required property var modelData
                            objectName: "orders-filter-" + modelData.value
                            focusPolicy: Qt.StrongFocus
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.label
                            implicitWidth: chipRow.implicitWidth + 28
                            implicitHeight: 34
                            onClicked: page.api && page.api.setOrderFilter(modelData.value)
                            Keys.onReturnPressed: clicked()
                            background: Rectangle {
                                radius: 20
                                color: chip.modelData.selected ? Theme.primary : "transparent"
                                border.width: chip.visualFocus ? 2 : 1
                                border.color: chip.modelData.selected ? Theme.primary : Theme.withAlpha(Theme.outline, 0.25)
                                Behavior on color { ColorAnimation { duration: 200 } }
                            }
                            contentItem: Item {
                                Row {
                                    id: chipRow
                                    anchors.centerIn: parent
                                    spacing: 6
                                    Text { text: chip.modelData.label; textFormat: Text.PlainText; color: chip.modelData.selected ? Theme.onPrimary : Theme.withAlpha(Theme.onSurface, 0.7); font.weight: chip.modelData.selected ? 700 : 500 }
                                    Rectangle {
                                        visible: chip.modelData.count > 0
                                        implicitWidth: countText.implicitWidth + 10
                                        implicitHeight: countText.implicitHeight + 2
                                        radius: 8
                                        color: chip.modelData.selected ? Theme.withAlpha(Theme.onPrimary, 0.2) : Theme.withAlpha(Theme.primary, 0.1)
                                        Text { id: countText; anchors.centerIn: parent; text: chip.modelData.count; textFormat: Text.PlainText; color: chip.modelData.selected ? Theme.onPrimary : Theme.primary; font.pixelSize: ScreenMetrics.scaledFontSize(11) }
                                    }
                                }
                            }
                        }
                    }
                }

                Text {
                    objectName: "orders-error"
                    visible: page.api && page.api.errorMessage.length > 0 && orders.orders.count === 0
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: page.api ? page.api.errorMessage : ""
                    textFormat: Text.PlainText
                    color: Theme.withAlpha(Theme.onSurface, 0.6)
                }

                // Cards are updated in place by order id: a provider notification keeps them.
                Repeater {
                    model: orders.orders
                    delegate: ContentCard {
                        id: card
                        required property var record
                        objectName: "order-card-" + record.id
                        Layout.fillWidth: true
                        tappable: true
                        onTap: details.show(record)
                        ColumnLayout {
                            width: parent.width
                            spacing: 10
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 12
                                Rectangle {
                                    implicitWidth: 48
                                    implicitHeight: 48
                                    radius: 12
                                    readonly property color statusColour: card.record.statusKey === "completed" ? "#4CAF50" : card.record.statusKey === "pending" ? "#FF9800" : Theme.onSurface
                                    color: card.record.styled ? Theme.withAlpha(statusColour, 0.05) : Theme.surface
                                    AppIcon { anchors.centerIn: parent; glyph: Icons.solid(card.record.statusIcon); size: 22; color: parent.statusColour }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 4
                                    RowLayout {
                                        Layout.fillWidth: true
                                        Text { Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft; text: card.record.productName; textFormat: Text.PlainText; elide: Text.ElideRight; maximumLineCount: 2; wrapMode: Text.Wrap; color: Theme.onSurface; font.weight: 700 }
                                        Text { text: "• " + card.record.when; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.5); font.pixelSize: ScreenMetrics.scaledFontSize(12) }
                                    }
                                    Text { Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft; text: card.record.id || ""; textFormat: Text.PlainText; elide: Text.ElideRight; font.family: "monospace"; color: Theme.withAlpha(Theme.onSurface, 0.5); font.pixelSize: ScreenMetrics.scaledFontSize(12) }
                                }
                            }
                            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.withAlpha(Theme.outline, 0.12) }
                            RowLayout {
                                Layout.fillWidth: true
                                Rectangle {
                                    readonly property color statusColour: card.record.statusKey === "completed" ? "#4CAF50" : card.record.statusKey === "pending" ? "#FF9800" : Theme.onSurface
                                    implicitWidth: pill.implicitWidth + 16
                                    implicitHeight: pill.implicitHeight + 6
                                    radius: 10
                                    color: Theme.withAlpha(statusColour, 0.10)
                                    Text { id: pill; anchors.centerIn: parent; text: card.record.statusLabel; textFormat: Text.PlainText; color: parent.statusColour; font.weight: 700; font.pixelSize: ScreenMetrics.scaledFontSize(12) }
                                }
                                Item { Layout.fillWidth: true }
                                Text { text: card.record.amountText; textFormat: Text.PlainText; color: Theme.primary; font.weight: 700 }
                                AppIcon { glyph: page.LayoutMirroring.enabled ? Icons.solid(0xF053) : Icons.solid(0xF054); size: 12; color: Theme.withAlpha(Theme.onSurface, 0.4) }
                            }
                        }
                    }
                }

                ColumnLayout {
                    objectName: "orders-empty"
                    visible: !(page.api && page.api.isLoading) && orders.orders.count === 0 && !(page.api && page.api.errorMessage.length > 0)
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 24
                    spacing: 6
                    AppIcon { Layout.alignment: Qt.AlignHCenter; glyph: Icons.solid(0xF15C); size: 40; color: Theme.withAlpha(Theme.primary, 0.5) }
                    Text { Layout.alignment: Qt.AlignHCenter; text: L10n.noOrdersFound; textFormat: Text.PlainText; color: Theme.onSurface; font.weight: 700 }
                    Text { Layout.alignment: Qt.AlignHCenter; text: page.api && page.api.orderFilter !== "all" ? L10n.messages.noStatusOrdersFound(page.api.orderFilter === "completed" ? L10n.completed : L10n.pending) : L10n.startShoppingOrders; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.6) }
                }
            }
        }
    }

    QtObject {
        id: details
        function show(o) {
            Sheets.showAppBottomSheet(page, {
                title: L10n.orderDetails,
                icon: Icons.solid(0xF15C),
                content: detailsContent.createObject(null, {order: o}),
                action: o.cancellable ? cancelAction.createObject(null, {orderId: o.id}) : closeAction
            })
        }
    }
    Component { id: closeAction; SheetActionButton { label: L10n.close; closesSheet: true } }
    Component {
        id: cancelAction
        SheetActionButton {
            property string orderId
            objectName: "order-cancel-button"
            label: L10n.cancelOrder
            colour: Theme.error
            closesSheet: true
            onClicked: orders.cancel(orderId)
        }
    }
    Component {
        id: detailsContent
        Flickable {
            property var order: ({})
            objectName: "order-details"
            contentHeight: detailColumn.height + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: detailColumn
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 20
                SectionCard {
                    width: parent.width
                    title: L10n.orderInformation
                    InfoRow { label: L10n.orderId; value: order.id || "" }
                    InfoRow { label: L10n.status; value: order.statusLabel || "" }
                    InfoRow { label: L10n.quantity; value: order.amount !== undefined ? String(order.amount) : "1" }
                    InfoRow { visible: !!order.created_at; label: L10n.created; value: order.when || "" }
                }
                SectionCard {
                    width: parent.width
                    title: L10n.productDetails
                    InfoRow { label: L10n.productLabel; value: order.productName || "" }
                    InfoRow { label: L10n.productId; value: order.product_id !== undefined ? String(order.product_id) : "" }
                }
            }
        }
    }
}
