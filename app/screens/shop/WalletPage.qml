import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.L10n
import Velmora.Shop
import Velmora.State

// The wallet: the balance with what is still clearing, the withdrawal, and the transactions.
PageScaffold {
    id: page

    readonly property ApiProvider api: Providers.api

    function openCommissionInfo() {
        const host = page.Window.window ? page.Window.window.contentItem : page
        const dialog = commissionDialogComponent.createObject(host, {pageMirrored: page.LayoutMirroring.enabled})
                       as CommissionInfoDialog
        if (dialog)
            dialog.open()
    }

    objectName: "wallet-page"

    // A filter of the transactions: a rounded chip, filled while it is the filter in force.
    component FilterChip: AbstractButton {
        id: chip
        property string value
        property string label
        property string current
        readonly property bool selected: chip.current === chip.value
        signal picked()
        objectName: "wallet-filter-" + chip.value
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: chip.label
        implicitWidth: implicitContentWidth + 28
        implicitHeight: 34
        onClicked: chip.picked()
        Keys.onReturnPressed: clicked()
        background: Rectangle {
            radius: 20
            color: chip.selected ? Theme.withAlpha(Theme.earningsTint, 0.16) : Theme.surface
            border.width: chip.selected || chip.visualFocus ? 1.5 : 1
            border.color: chip.selected ? Theme.earningsLine : Theme.withAlpha(Theme.outline, 0.2)
            Behavior on color { ColorAnimation { duration: 200 } }
        }
        contentItem: Text {
            text: chip.label
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: chip.selected ? Theme.earningsText : Theme.onSurface
            font.weight: chip.selected ? 700 : 400
        }
    }

    WalletPageState {
        id: wallet
        api: page.api
        onOpenWithdrawal: (amount, payout) => {
            const host = page.Window.window ? page.Window.window.contentItem : page
            const sheet = sheetComponent.createObject(host, {amount: amount, payout: payout, wallet: wallet,
                                                            pageMirrored: page.LayoutMirroring.enabled})
                          as WithdrawalSheet
            if (sheet)
                sheet.open()
        }
    }
    Component.onCompleted: {
        wallet.startFade()
        wallet.refreshLater()
    }
    Component {
        id: sheetComponent
        WithdrawalSheet {}
    }
    Component {
        id: commissionDialogComponent
        CommissionInfoDialog {}
    }

    PullToRefresh {
        anchors.fill: parent
        refreshHandler: () => wallet.refresh()

        // One scroll for the page: the header, balance card and filter ride above the
        // transactions, and only the tiles on screen are made.
        WalletList {
            id: scroll
            objectName: "wallet-scroll"
            anchors.fill: parent
            topMargin: 24
            bottomMargin: 24
            spacing: 16
            boundsBehavior: Flickable.DragOverBounds
            clip: true
            opacity: wallet.fade
            model: wallet.transactions
            walletState: wallet
            api: page.api
            emblemClearance: page.emblemClearance
            mirrored: page.LayoutMirroring.enabled
            onCommissionInfoRequested: page.openCommissionInfo()
            onTransactionTapped: (record) => detailsSheet.show(record)

            header: Item {
                id: head
                readonly property WalletList view: ListView.view as WalletList
                width: head.view.width
                height: column.implicitHeight + head.view.spacing
                ColumnLayout {
                    id: column
                    x: (head.view.width - width) / 2
                    width: head.view.contentColumnWidth
                    spacing: 16

                    RowLayout {
                        Layout.fillWidth: true
                        // The refresh stands clear of the corner emblem.
                        Layout.rightMargin: Math.max(0, head.view.emblemClearance - (head.view.width - head.view.contentColumnWidth) / 2)
                        spacing: 12
                        IconActionButton {
                            objectName: "wallet-back-button"
                            glyph: head.view.mirrored ? Icons.arrowRight : Icons.arrowLeft
                            text: L10n.back
                            onTap: Navigation.pop()
                        }
                        Text {
                            Layout.fillWidth: true
                            text: L10n.wallet
                            textFormat: Text.PlainText
                            color: Theme.onSurface
                            font.pixelSize: Sizes.font24
                            font.weight: 700
                        }
                        IconActionButton {
                            objectName: "wallet-refresh-button"
                            glyph: Icons.rotate
                            text: L10n.refresh
                            onTap: head.view.walletState.refresh()
                        }
                    }

                    Rectangle {
                        objectName: "wallet-balance-card"
                        Layout.fillWidth: true
                        implicitHeight: balanceColumn.implicitHeight + 40
                        radius: 20
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Theme.earnings }
                            GradientStop { position: 1; color: Theme.earningsDeep }
                        }
                        ColumnLayout {
                            id: balanceColumn
                            x: 20
                            y: 20
                            width: parent.width - 40
                            spacing: 10
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 10
                                Rectangle {
                                    implicitWidth: 36
                                    implicitHeight: 36
                                    radius: 18
                                    color: Theme.withAlpha(Theme.onVivid, 0.2)
                                    AppIcon { anchors.centerIn: parent; glyph: Icons.wallet; size: 16; color: Theme.onVivid }
                                }
                                Text {
                                    Layout.fillWidth: true
                                    visible: !!head.view.api && head.view.api.walletId.length > 0
                                    text: head.view.api ? head.view.api.walletId : ""
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.withAlpha(Theme.onVivid, 0.8)
                                    font.family: "monospace"
                                    font.pixelSize: Sizes.font11
                                }
                                Item { Layout.fillWidth: true; visible: !head.view.api || head.view.api.walletId.length === 0 }
                                Text { text: CurrencyTexts.primaryCurrencyCode; textFormat: Text.PlainText; color: Theme.onVivid; font.weight: 700 }
                            }
                            Text { text: L10n.currentBalance; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onVivid, 0.85) }
                            Text {
                                objectName: "wallet-balance"
                                Layout.fillWidth: true
                                text: head.view.walletState.balanceText
                                textFormat: Text.PlainText
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 18
                                color: Theme.onVivid
                                font.pixelSize: Sizes.font36
                                font.weight: 700
                            }
                            AbstractButton {
                                id: breakdownCard
                                objectName: "wallet-commission-breakdown"
                                visible: head.view.walletState.hasHeld
                                Layout.fillWidth: true
                                implicitHeight: breakdown.implicitHeight + 24
                                focusPolicy: Qt.StrongFocus
                                Accessible.role: Accessible.Button
                                Accessible.name: L10n.commissionBalance
                                onClicked: head.view.commissionInfoRequested()
                                Keys.onReturnPressed: clicked()
                                Keys.onEnterPressed: clicked()
                                background: Rectangle {
                                    radius: 12
                                    color: Theme.withAlpha(Theme.onVivid, breakdownCard.pressed ? 0.22 : breakdownCard.hovered ? 0.18 : 0.14)
                                    border.width: breakdownCard.visualFocus ? 2 : 0
                                    border.color: Theme.onVivid
                                }
                                contentItem: Item {}
                                ColumnLayout {
                                    id: breakdown
                                    x: 12
                                    y: 12
                                    width: parent.width - 24
                                    spacing: 6
                                    RowLayout {
                                        Layout.fillWidth: true
                                        Text { Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft; text: L10n.commissionBalance; textFormat: Text.PlainText; color: Theme.onVivid; font.weight: 700 }
                                        AppIcon { objectName: "wallet-commission-info"; glyph: Icons.circleInfo; size: 16; color: Theme.withAlpha(Theme.onVivid, 0.85) }
                                    }
                                    Repeater {
                                        model: [
                                            {label: L10n.total, value: head.view.walletState.balanceText, strong: false},
                                            {label: L10n.clearing, value: head.view.walletState.heldText, strong: false},
                                            {label: L10n.availableLabel, value: head.view.walletState.availableText, strong: true}
                                        ]
                                        delegate: RowLayout {
                                            id: breakdownRow
                                            required property var modelData
                                            Layout.fillWidth: true
                                            Text { Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft; text: breakdownRow.modelData.label; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onVivid, breakdownRow.modelData.strong ? 1 : 0.8); font.weight: breakdownRow.modelData.strong ? 700 : 400 }
                                            Text { text: breakdownRow.modelData.value; textFormat: Text.PlainText; color: Theme.onVivid; font.weight: breakdownRow.modelData.strong ? 800 : 600 }
                                        }
                                    }
                                }
                            }
                            AbstractButton {
                                id: withdrawButton
                                objectName: "wallet-withdraw-button"
                                Layout.fillWidth: true
                                implicitHeight: 46
                                focusPolicy: Qt.StrongFocus
                                Accessible.role: Accessible.Button
                                Accessible.name: L10n.withdraw
                                onClicked: head.view.walletState.withdraw()
                                Keys.onReturnPressed: clicked()
                                background: Rectangle { radius: 12; color: "transparent"; border.width: withdrawButton.visualFocus ? 3 : 1.5; border.color: Theme.onVivid }
                                contentItem: Item {
                                    Row {
                                        anchors.centerIn: parent
                                        spacing: 8
                                        AppIcon { glyph: Icons.arrowUp; size: 14; color: Theme.onVivid; anchors.verticalCenter: parent.verticalCenter }
                                        Text { text: L10n.withdraw; textFormat: Text.PlainText; color: Theme.onVivid; font.weight: 700; anchors.verticalCenter: parent.verticalCenter }
                                    }
                                }
                            }
                        }
                    }

                    Row {
                        spacing: 8
                        FilterChip { value: "all"; label: L10n.all; current: head.view.walletState.filter; onPicked: head.view.walletState.filter = value }
                        FilterChip { value: "credit"; label: L10n.income; current: head.view.walletState.filter; onPicked: head.view.walletState.filter = value }
                        FilterChip { value: "debit"; label: L10n.expense; current: head.view.walletState.filter; onPicked: head.view.walletState.filter = value }
                    }

                    AppSpinner {
                        objectName: "wallet-loading"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 24
                        visible: !!head.view.api && head.view.api.isLoading && head.view.walletState.transactions.count === 0
                        size: 48
                        strokeWidth: 3.5
                    }
                    ColumnLayout {
                        objectName: "wallet-empty"
                        visible: !(head.view.api && head.view.api.isLoading) && head.view.walletState.transactions.count === 0
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 24
                        spacing: 8
                        AppIcon { Layout.alignment: Qt.AlignHCenter; glyph: Icons.receipt; size: 64; color: Theme.withAlpha(Theme.onSurface, 0.3) }
                        Text { Layout.alignment: Qt.AlignHCenter; text: L10n.noTransactionsFound; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.5) }
                    }
                }
            }

            // Rows are updated in place by identifier: a reload keeps the tiles and the scroll.
            delegate: ContentCard {
                id: tile
                required property var record
                required property int index
                readonly property WalletList view: ListView.view as WalletList
                readonly property color colour: record.colour
                objectName: "wallet-transaction-" + index
                x: (tile.view.width - width) / 2
                width: tile.view.contentColumnWidth
                tappable: true
                accessibleName: record.title + ", " + record.amountText + ", " + record.when
                onTap: tile.view.transactionTapped(tile.record)
                RowLayout {
                    width: parent.width
                    spacing: 12
                    Rectangle {
                        implicitWidth: 40
                        implicitHeight: 40
                        radius: 20
                        color: Theme.withAlpha(tile.colour, 0.10)
                        AppIcon { anchors.centerIn: parent; glyph: Icons.solid(tile.record.icon); size: 18; color: tile.colour }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        ServiceText { Layout.fillWidth: true; serviceText: tile.record.title; color: Theme.onSurface; font.weight: 500 }
                        Text { Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft; text: tile.record.when; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.6); font.pixelSize: Sizes.font12 }
                    }
                    Text { text: tile.record.amountText; textFormat: Text.PlainText; color: tile.colour; font.weight: 700 }
                }
            }
        }
    }

    QtObject {
        id: detailsSheet
        function show(t) {
            Sheets.showAppBottomSheet(page, {
                title: L10n.transactionDetails,
                icon: Icons.receipt,
                accent: t.positive ? Theme.success : Theme.danger,
                content: detailsContent.createObject(null, {transaction: t}),
                action: closeAction
            })
        }
    }
    Component {
        id: closeAction
        SheetActionButton {
            label: L10n.close
            closesSheet: true
        }
    }
    Component {
        id: detailsContent
        Flickable {
            id: transactionDetails
            property var transaction: ({})
            objectName: "wallet-transaction-details"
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
                    title: L10n.transactionDetails
                    InfoRow { label: L10n.transactionId; value: transactionDetails.transaction.id || "" }
                    InfoRow { label: L10n.typeLabel; value: transactionDetails.transaction.typeTitle || "" }
                    InfoRow { label: L10n.status; value: L10n.completed }
                    InfoRow { label: L10n.created; value: transactionDetails.transaction.created_at || "" }
                }
                SectionCard {
                    width: parent.width
                    title: L10n.payment
                    InfoRow { label: L10n.amount; value: transactionDetails.transaction.absoluteText || "" }
                    InfoRow { label: L10n.reason; value: transactionDetails.transaction.title || "" }
                }
            }
        }
    }
}
