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

    readonly property ApiProvider provider: Providers.api
    readonly property alias pageState: pageState
    // False while another tab is shown: the shell keeps the page, hidden.
    property bool tabShown: true

    // The share-bonus sheet lives with the referral screens; the shell provides it.
    function openShareBonusSheet(bonus) {
        const component = ShellParts.shareBonusSheet
        if (!component)
            return
        const sheet = component.createObject(root.Window.window ? root.Window.window.contentItem : root,
                                             {bonus: bonus, api: root.provider,
                                              rightToLeft: root.LayoutMirroring.enabled}) as Popup
        if (sheet)
            sheet.open()
    }

    function openPlanSheet(product) {
        if (!product || product.id === undefined)
            return
        const sheet = planSheetComponent.createObject(root.Window.contentItem,
                                                      { product: product, pageMirrored: root.LayoutMirroring.enabled })
        pageState.adoptSheet(sheet)
        // A sheet that closes as the page goes has gone with the page's state already.
        sheet.closed.connect(function() {
            if (pageState)
                pageState.releaseSheet(sheet)
        })
        sheet.buy.connect(function(quantity) {
            sheet.close()
            pageState.purchase(product, quantity)
        })
        sheet.open()
    }

    ShopPageState {
        id: pageState
        provider: root.provider
        catalogue: L10n
        onGuestConfirmationRequested: root.showDialog(guestDialogComponent, {state: pageState})
        onMethodRefused: root.showDialog(refusedDialogComponent, {})
        onCheckoutRequested: function(args) {
            args.pageMirrored = root.LayoutMirroring.enabled
            args.provider = root.provider
            const sheet = paymentSheetComponent.createObject(root.Window.contentItem, args)
            if (!sheet) {
                pageState.purchaseFailed()
                return
            }
            pageState.adoptSheet(sheet)
            sheet.closed.connect(function() {
                if (pageState)
                    pageState.checkoutClosed(sheet, sheet.result, sheet.refused)
            })
            sheet.open()
        }
    }

    // Shown again by the shell: the page starts over as a new one would.
    function shown() {
        root.tabShown = true
        ScreenMetrics.update(root)
        refreshPage.scrollToTop()
        pageState.shown()
    }
    // Another tab is shown: what the page has open goes (the state's sheets with it), and its
    // work ends, as with the page.
    function hidden() {
        root.tabShown = false
        if (root.openDialog)
            root.openDialog.close()
        pageState.hidden()
    }

    // The first load starts once the page sits in the view tree (the router parents it after
    // creating it) and the app's provider is there.
    function attach() {
        if (pageState.loaded || !root.parent || !root.provider)
            return
        pageState.loadAfterFirstFrame()
    }
    Component.onCompleted: {
        ScreenMetrics.update(root)
        attachSoon.restart()
    }
    onParentChanged: attachSoon.restart()
    onProviderChanged: attachSoon.restart()
    // attach() once the events queued now are handled; several asks in a row make one call.
    Timer {
        id: attachSoon
        interval: 0
        onTriggered: root.attach()
    }
    Connections {
        target: Navigation
        function onChanged() { pageState.onRouteChanged(Navigation.location) }
    }

    Component { id: planSheetComponent; PlanSheet {} }
    Component { id: paymentSheetComponent; PaymentSheet {} }

    // The guest's and the refused method's dialogs: made when asked for, gone once closed.
    property AppDialog openDialog: null
    function showDialog(component: Component, properties: var) {
        if (root.openDialog)
            root.openDialog.close()
        const host = root.Window.window ? root.Window.window.contentItem : root
        properties.pageMirrored = root.LayoutMirroring.enabled
        const dialog = component.createObject(host, properties) as AppDialog
        if (!dialog)
            return
        root.openDialog = dialog
        dialog.open()
    }
    Component { id: guestDialogComponent; GuestPurchaseDialog {} }
    Component { id: refusedDialogComponent; MethodRefusedDialog {} }

    RefreshablePage {
        id: refreshPage
        anchors.fill: parent
        refreshHandler: function() { return pageState.manualRefresh() }

        SpacedColumn {
            spacing: 16

            PageHeader {
                title: L10n.shop
                // The notice bell comes from the shell.
                // Kept with the page; it rests while another tab is shown.
                NoticeBellSlot {
                    objectName: "shop-notice-bell"
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    resting: !root.tabShown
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
                        visible: !(root.provider && root.provider.isLoading) && pageState.cards.length > 0
                        width: parent.width
                        height: visible ? implicitHeight : 0
                        cards: pageState.cards
                        onCardTapped: function(card) {
                            if (pageState.onProductCardTap(card))
                                root.openPlanSheet(card)
                        }
                    }
                    Rectangle {
                        objectName: "shop-products-empty"
                        visible: !(root.provider && root.provider.isLoading) && pageState.cards.length === 0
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
                    cards: pageState.bonusCards
                    featureLines: pageState.featureLines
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
