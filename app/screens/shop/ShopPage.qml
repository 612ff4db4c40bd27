import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.State
import Velmora.Shop

// The shop tab ("/shop"): header with the refresh button, the product grid, the membership
// section and the foldable bonus section. A product opens the plan sheet, whose buy button
// starts the purchase: sign-in and guest checks, the checkout sheet, and what follows a payment.
Item {
    id: root
    objectName: "shop_page"

    property QtObject provider: null
    readonly property alias pageState: pageState
    readonly property var cards: {
        const rev = pageState.revision
        if (!root.provider)
            return []
        // Re-read on every provider notification (the model's list is not a notifying value).
        const loading = root.provider.isLoading
        const count = root.provider.products.count
        const prefix = CurrencyTexts.primaryCurrencyPrefix
        return ProductHelper.buildProductCards(root.provider.products.toList())
    }
    property var planProduct: ({})
    property var pendingPurchase: null
    property var openSheets: []
    // False while another tab is shown: the shell keeps the page, hidden.
    property bool tabShown: true

    function track(sheet) {
        root.openSheets = root.openSheets.concat([sheet])
    }
    function untrack(sheet) {
        root.openSheets = root.openSheets.filter(s => s !== sheet)
    }

    // The share-bonus sheet lives with the referral screens and is loaded by address.
    function openShareBonusSheet(bonus) {
        const url = ViewHelpers.shareBonusSheetUrl()
        if (url.length === 0)
            return
        const component = Qt.createComponent(url)
        const sheet = component.createObject(root.Window.window ? root.Window.window.contentItem : root,
                                             {bonus: bonus, api: root.provider,
                                              rightToLeft: root.LayoutMirroring.enabled})
        if (sheet)
            sheet.open()
    }

    function openPlanSheet(product) {
        if (!product || product.id === undefined)
            return
        root.planProduct = product
        const sheet = planSheetComponent.createObject(root.Window.contentItem,
                                                      { product: product, pageMirrored: root.LayoutMirroring.enabled })
        root.track(sheet)
        sheet.closed.connect(function() {
            if (!root)
                return
            root.untrack(sheet)
            sheet.destroy()
        })
        sheet.buy.connect(function(quantity) {
            sheet.close()
            root.purchase(product, quantity)
        })
        sheet.open()
    }
    function purchase(product, quantity) {
        const step = pageState.beginPurchase(product, quantity)
        if (step === "guest") {
            root.pendingPurchase = { product: product, quantity: quantity }
            guestDialog.open()
        } else if (step === "checkout") {
            root.launchCheckout(product, quantity)
        }
    }
    function continueAsRegistered() {
        const p = root.pendingPurchase
        root.pendingPurchase = null
        if (!p)
            return
        Navigation.pushAndWait("/register?from=purchase").then(function() {
            if (!pageState.isGuest())
                root.launchCheckout(p.product, p.quantity)
        })
    }
    function launchCheckout(product, quantity) {
        try {
            const args = pageState.checkoutArguments(product, quantity)
            args.pageMirrored = root.LayoutMirroring.enabled
            args.provider = root.provider
            const sheet = paymentSheetComponent.createObject(root.Window.contentItem, args)
            root.track(sheet)
            sheet.closed.connect(function() {
                if (!root)
                    return
                const result = sheet.result
                const refused = sheet.refused
                root.untrack(sheet)
                sheet.destroy()
                if (refused)
                    refusedDialog.open()
                pageState.finishPurchase(result)
            })
            sheet.open()
        } catch (e) {
            pageState.purchaseFailed()
        }
    }

    ShopPageState { id: pageState; view: root }

    // Sheets belong to the page: they go with it.
    function dropSheets() {
        const sheets = root.openSheets
        root.openSheets = []
        for (const s of sheets)
            s.destroy()
    }
    Component.onDestruction: root.dropSheets()

    // Shown again by the shell: the page starts over as a new one would.
    function shown() {
        root.tabShown = true
        ScreenMetrics.update(root)
        refreshPage.scrollToTop()
        pageState.shown()
    }
    // Another tab is shown: what the page has open goes, and its work ends, as with the page.
    function hidden() {
        root.tabShown = false
        root.dropSheets()
        guestDialog.close()
        refusedDialog.close()
        root.pendingPurchase = null
        root.planProduct = {}
        pageState.hidden()
    }

    // The provider is looked up once the page sits in the view tree (the router parents it
    // after creating it), then the first load starts.
    function attach() {
        if (root.provider || !root.parent)
            return
        root.provider = Providers.findApiProvider(root)
        pageState.loadAfterFirstFrame()
    }
    Component.onCompleted: {
        ScreenMetrics.update(root)
        Qt.callLater(root.attach)
    }
    onParentChanged: Qt.callLater(root.attach)
    Connections {
        target: Navigation
        function onChanged() { pageState.onRouteChanged(Navigation.location) }
    }

    Component { id: planSheetComponent; PlanSheet {} }
    Component { id: paymentSheetComponent; PaymentSheet {} }

    Dialog {
        id: guestDialog
        objectName: "guest_purchase_popup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 400, 440)
        modal: true
        contentItem: Column {
            objectName: "guest_purchase_dialog"
            LayoutMirroring.enabled: root.LayoutMirroring.enabled
            LayoutMirroring.childrenInherit: true
            spacing: 12
            Label {
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: L10n.temporaryGuestAccount
                font.weight: 600
                font.pixelSize: 18
            }
            Label {
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: L10n.dataStoredOnDeviceOnly + "\n\n" + L10n.linkAccountBeforePaying
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "guest_dialog_cancel"
                flat: true
                text: L10n.cancel
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "guest_dialog_create"
                highlighted: true
                text: L10n.createAccountNow
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: root.continueAsRegistered()
        onRejected: root.pendingPurchase = null
    }

    Dialog {
        id: refusedDialog
        objectName: "method_not_available_popup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 360, 360)
        modal: true
        background: Rectangle { radius: 16; color: Theme.surface }
        contentItem: Column {
            objectName: "method_not_available_dialog"
            LayoutMirroring.enabled: root.LayoutMirroring.enabled
            LayoutMirroring.childrenInherit: true
            spacing: 12
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56; height: 56; radius: 28
                color: Theme.withAlpha(Theme.primary, 0.12)
                AppIcon { anchors.centerIn: parent; glyph: Icons.circleInfo; size: 26; color: Theme.primary }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.notAvailable
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.weight: 600
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: L10n.paymentMethodNotAvailableYet
                textFormat: Text.PlainText
                color: Theme.withAlpha(Theme.onSurface, 0.7)
            }
            Button {
                objectName: "method_not_available_ok"
                width: parent.width
                highlighted: true
                text: "OK"
                onClicked: refusedDialog.close()
            }
        }
    }

    RefreshablePage {
        id: refreshPage
        anchors.fill: parent
        refreshHandler: function() { return pageState.manualRefresh() }

        SpacedColumn {
            spacing: 16

            PageHeader {
                title: L10n.shop
                // The notice bell lives with the notices and is loaded by address.
                Loader {
                    objectName: "shop-notice-bell"
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    active: root.tabShown && ViewHelpers.noticeBellUrl().length > 0
                    source: ViewHelpers.noticeBellUrl()
                }
                IconActionButton {
                    objectName: "shop_refresh_button"
                    glyph: Icons.rotate
                    text: L10n.refresh
                    onTap: refreshPage.refresh()
                }
            }

            ShopSectionsLayout {
                products: Item {
                    objectName: "shop-products-section"
                    height: childrenRect.height
                    AppSpinner {
                        visible: !!root.provider && root.provider.isLoading
                        anchors.horizontalCenter: parent.horizontalCenter
                        strokeWidth: 2
                    }
                    ProductGrid {
                        visible: !(root.provider && root.provider.isLoading) && root.cards.length > 0
                        width: parent.width
                        height: visible ? implicitHeight : 0
                        cards: root.cards
                        onCardTapped: function(card) {
                            if (pageState.onProductCardTap(card))
                                root.openPlanSheet(card)
                        }
                    }
                    Rectangle {
                        objectName: "shop-products-empty"
                        visible: !(root.provider && root.provider.isLoading) && root.cards.length === 0
                        width: parent.width
                        height: visible ? 96 : 0
                        radius: 16
                        color: Theme.surface
                        border.color: Theme.withAlpha(Theme.outline, 0.2)
                        Text {
                            anchors.centerIn: parent
                            text: L10n.noProductsAvailable
                            textFormat: Text.PlainText
                            color: Theme.withAlpha(Theme.onSurface, 0.6)
                            font.pixelSize: 14
                        }
                    }
                }
                membership: MembershipSection {
                    provider: root.provider
                    onRenewRequested: root.openPlanSheet(pageState.renewMembership())
                    onUpgradeRequested: root.openPlanSheet(pageState.onTrialUpgrade())
                }
                bonuses: BonusSection {
                    provider: root.provider
                    expanded: pageState.bonusSectionExpanded
                    onToggle: pageState.toggleBonusSection()
                    onBonusTapped: function(bonus) {
                        if (!signedIn)
                            pageState.onGuestBonusCardTap(bonus.name)
                        else if (pageState.onBonusCardTap(bonus.name) === "share")
                            openSharePreview(bonus)
                    }
                    onShareRequested: function(bonus) { root.openShareBonusSheet(bonus) }
                }
            }
        }
    }
}
