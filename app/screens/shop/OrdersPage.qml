import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.L10n
import Velmora.Shop
import Velmora.State

// The user's orders: how many and how much in all, a status filter, and one card per order.
// Without a provider the page only says that the service is unavailable.
PageScaffold {
    id: page

    readonly property ApiProvider api: Providers.api

    objectName: "orders-page"

    OrdersPageState {
        id: orders
        api: page.api
    }
    EntranceAnimation { id: entrance }
    Component.onCompleted: {
        entrance.forward()
        orders.startLater()
    }

    Column {
        objectName: "orders-unavailable"
        anchors.centerIn: parent
        visible: !orders.hasApi
        spacing: 12
        AppIcon { anchors.horizontalCenter: parent.horizontalCenter; glyph: Icons.circleExclamation; size: 48; color: Theme.withAlpha(Theme.onSurface, 0.3) }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: L10n.serviceUnavailable; textFormat: Text.PlainText; color: Theme.onSurface }
    }

    PullToRefresh {
        anchors.fill: parent
        visible: orders.hasApi
        refreshHandler: () => orders.refresh()

        // One scroll for the page: the header, summary and filter ride above the cards, and only
        // the cards on screen are made.
        OrdersList {
            id: list
            objectName: "orders-list"
            anchors.fill: parent
            topMargin: 24
            bottomMargin: 24
            spacing: 16
            clip: true
            boundsBehavior: Flickable.DragOverBounds
            model: orders.area === "list" ? orders.orders : null
            opacity: entrance.fade
            transform: Translate { y: entrance.slideY * list.height }
            ordersState: orders
            api: page.api
            emblemClearance: page.emblemClearance
            mirrored: page.LayoutMirroring.enabled
            onOrderTapped: (record) => details.show(record)

            header: Item {
                id: head
                readonly property OrdersList view: ListView.view as OrdersList
                width: head.view.width
                height: headerColumn.implicitHeight + head.view.spacing
                ColumnLayout {
                    id: headerColumn
                    x: (head.view.width - width) / 2
                    width: head.view.contentColumnWidth
                    spacing: 16

                    RowLayout {
                        Layout.fillWidth: true
                        // The refresh stands clear of the corner emblem.
                        Layout.rightMargin: Math.max(0, head.view.emblemClearance - (head.view.width - head.view.contentColumnWidth) / 2)
                        spacing: 12
                        IconActionButton {
                            objectName: "orders-back-button"
                            glyph: head.view.mirrored ? Icons.arrowRight : Icons.arrowLeft
                            text: L10n.back
                            onTap: Navigation.pop()
                        }
                        Text { Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft; text: L10n.orderLabel; textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: Sizes.font24; font.weight: 700 }
                        IconActionButton {
                            objectName: "orders-refresh-button"
                            glyph: Icons.rotate
                            text: L10n.refresh
                            busy: head.view.ordersState.loading
                            enabled: !head.view.ordersState.loading
                            onTap: head.view.ordersState.refresh()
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
                                AppIcon { Layout.alignment: Qt.AlignHCenter; glyph: Icons.bagShopping; size: 18; color: Theme.primary }
                                Text { objectName: "orders-total-count"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: head.view.ordersState.totalOrders; textFormat: Text.PlainText; color: Theme.primary; font.weight: 700; font.pixelSize: Sizes.font20 }
                                Text { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; elide: Text.ElideRight; text: L10n.totalOrders; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.6) }
                            }
                            Rectangle { implicitWidth: 1; Layout.fillHeight: true; color: Theme.withAlpha(Theme.outline, 0.2) }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                spacing: 2
                                Text { objectName: "orders-total-spent"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; fontSizeMode: Text.HorizontalFit; minimumPixelSize: 12; text: head.view.ordersState.totalSpent; textFormat: Text.PlainText; color: Theme.successText; font.weight: 700; font.pixelSize: Sizes.font20 }
                                Text { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; elide: Text.ElideRight; text: L10n.totalSpent; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.6) }
                            }
                        }
                    }

                    OrderFilterRow {
                        chips: head.view.ordersState.chips
                        onPicked: (value) => head.view.api && head.view.api.setOrderFilter(value)
                    }

                    // Loading with nothing to show yet: a spinner in the middle of the order area.
                    Item {
                        objectName: "orders-loading"
                        visible: head.view.ordersState.area === "spinner"
                        Layout.fillWidth: true
                        implicitHeight: Math.max(160, head.view.height - headerColumn.y - 260)
                        AppSpinner { anchors.centerIn: parent; size: 24; strokeWidth: 2.5; colour: Theme.primary }
                    }

                    ColumnLayout {
                        objectName: "orders-error"
                        visible: head.view.ordersState.area === "error"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.fillWidth: true
                        Layout.topMargin: 32
                        spacing: 10
                        Rectangle {
                            Layout.alignment: Qt.AlignHCenter
                            implicitWidth: 88
                            implicitHeight: 88
                            radius: 44
                            color: Theme.withAlpha(Theme.error, 0.1)
                            AppIcon { anchors.centerIn: parent; glyph: Icons.circleExclamation; size: 48; color: Theme.error }
                        }
                        Text { Layout.alignment: Qt.AlignHCenter; text: L10n.somethingWentWrong; textFormat: Text.PlainText; color: Theme.onSurface; font.weight: 700; font.pixelSize: Sizes.font18 }
                        Text {
                            objectName: "orders-error-text"
                            Layout.fillWidth: true
                            Layout.maximumWidth: 520
                            Layout.alignment: Qt.AlignHCenter
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: head.view.ordersState.errorText
                            textFormat: Text.PlainText
                            color: Theme.withAlpha(Theme.onSurface, 0.6)
                        }
                        Button {
                            objectName: "orders-retry"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.topMargin: 6
                            highlighted: true
                            Material.background: Theme.primary
                            Material.foreground: Theme.onPrimary
                            Accessible.name: L10n.retry
                            onClicked: head.view.ordersState.retry()
                            contentItem: Row {
                                spacing: 8
                                AppIcon { anchors.verticalCenter: parent.verticalCenter; glyph: Icons.rotate; size: 14; color: Theme.onPrimary }
                                Text { anchors.verticalCenter: parent.verticalCenter; text: L10n.retry; textFormat: Text.PlainText; color: Theme.onPrimary; font.weight: 600 }
                            }
                        }
                    }

                    ColumnLayout {
                        objectName: "orders-empty"
                        visible: head.view.ordersState.area === "empty"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 32
                        spacing: 8
                        Rectangle {
                            Layout.alignment: Qt.AlignHCenter
                            implicitWidth: 80
                            implicitHeight: 80
                            radius: 40
                            color: Theme.withAlpha(Theme.primary, 0.1)
                            AppIcon { anchors.centerIn: parent; glyph: Icons.fileLines; size: 34; color: Theme.withAlpha(Theme.primary, 0.7) }
                        }
                        Text { Layout.alignment: Qt.AlignHCenter; text: L10n.noOrdersFound; textFormat: Text.PlainText; color: Theme.onSurface; font.weight: 700 }
                        Text { Layout.alignment: Qt.AlignHCenter; text: head.view.ordersState.emptyText; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.6) }
                    }
                }
            }

            // Cards are updated in place by order id: a provider notification keeps them.
            delegate: ContentCard {
                id: card
                required property var record
                required property int index
                readonly property OrdersList view: ListView.view as OrdersList
                readonly property color statusColour: record.statusColour ? record.statusColour : Theme.onSurface
                readonly property real reveal: card.view.ordersState.revealAt(index, card.view.ordersState.listProgress)
                objectName: "order-card-" + record.id
                x: (card.view.width - width) / 2
                width: card.view.contentColumnWidth
                opacity: reveal
                transform: Translate { y: 20 * (1 - card.reveal) }
                tappable: true
                accessibleName: record.productName + ", " + record.statusLabel + ", " + record.amountText
                onTap: card.view.orderTapped(card.record)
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
                            color: card.record.styled ? Theme.withAlpha(card.statusColour, 0.05) : Theme.surface
                            AppIcon { anchors.centerIn: parent; glyph: Icons.solid(card.record.statusIcon); size: 22; color: card.statusColour }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            RowLayout {
                                Layout.fillWidth: true
                                ServiceText { Layout.fillWidth: true; serviceText: card.record.productName; maximumLineCount: 2; wrapMode: Text.Wrap; color: Theme.onSurface; font.weight: 700 }
                                Text { text: "• " + card.record.when; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.5); font.pixelSize: Sizes.font12 }
                            }
                            ServiceText { Layout.fillWidth: true; serviceText: card.record.id || ""; font.family: "monospace"; color: Theme.withAlpha(Theme.onSurface, 0.5); font.pixelSize: Sizes.font12 }
                        }
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.withAlpha(Theme.outline, 0.12) }
                    RowLayout {
                        Layout.fillWidth: true
                        Rectangle {
                            implicitWidth: pill.implicitWidth + 16
                            implicitHeight: pill.implicitHeight + 6
                            radius: 10
                            color: Theme.withAlpha(card.statusColour, 0.10)
                            Text { id: pill; anchors.centerIn: parent; text: card.record.statusLabel; textFormat: Text.PlainText; color: card.statusColour; font.weight: 700; font.pixelSize: Sizes.font12 }
                        }
                        Item { Layout.fillWidth: true }
                        Text { objectName: "order-amount-" + card.record.id; text: card.record.amountText; textFormat: Text.PlainText; color: Theme.primary; font.weight: 700 }
                        AppIcon { glyph: card.view.mirrored ? Icons.chevronLeft : Icons.chevronRight; size: 12; color: Theme.withAlpha(Theme.onSurface, 0.4) }
                    }
                }
            }
        }
    }

    QtObject {
        id: details
        function show(o) {
            Sheets.showAppBottomSheet(page, {
                title: L10n.orderDetails,
                icon: Icons.fileLines,
                content: detailsContent.createObject(null, {order: o}),
                action: o.cancellable ? details.cancelButton(o.id) : closeAction
            })
        }
        function cancelButton(orderId) {
            const button = cancelAction.createObject(null) as SheetActionButton
            button.clicked.connect(() => orders.cancel(orderId))
            return button
        }
    }
    Component { id: closeAction; SheetActionButton { label: L10n.close; closesSheet: true } }
    Component {
        id: cancelAction
        SheetActionButton {
            objectName: "order-cancel-button"
            label: L10n.cancelOrder
            colour: Theme.error
            closesSheet: true
        }
    }
    Component {
        id: detailsContent
        Flickable {
            id: orderDetails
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
                    InfoRow { label: L10n.orderId; value: orderDetails.order.id || "" }
                    InfoRow { label: L10n.status; value: orderDetails.order.statusLabel || "" }
                    InfoRow { label: L10n.quantity; value: orderDetails.order.amount !== undefined ? String(orderDetails.order.amount) : "1" }
                    InfoRow { visible: !!orderDetails.order.created_at; label: L10n.created; value: orderDetails.order.createdText || "" }
                }
                SectionCard {
                    width: parent.width
                    title: L10n.productDetails
                    InfoRow { label: L10n.productLabel; value: orderDetails.order.productName || "" }
                    InfoRow { label: L10n.productId; value: orderDetails.order.product_id !== undefined ? String(orderDetails.order.product_id) : "" }
                }
            }
        }
    }
}
