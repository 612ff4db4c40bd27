import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.State
import Velmora.Shop

// The checkout sheet: the state's title at the head, the page of the current state, and at the
// foot the amount with the close and primary buttons. Neither a tap outside, a drag nor Escape
// closes it; it closes itself with `result` (the result map after a payment, else undefined).
// `refused` is set when the service refused the chosen method.
AppBottomSheet {
    id: root

    property var product: ({})
    property real amount: 0
    property real balance: 0
    property bool balanceKnown: true
    property int quantity: 1
    // The page's provider.
    property ApiProvider provider: null
    property bool refused: false
    readonly property alias sheetState: pay
    readonly property string ps: pay.stateName

    objectName: "payment_sheet"
    titleName: "payment_sheet_title"
    title: pay.title
    icon: Icons.wallet
    closePolicy: Popup.NoAutoClose
    draggable: false
    slidesIn: false
    preferredHeight: Math.min(windowHeight * 0.8, neededHeight)
    // The highlighted button takes the palette's primary, not the style's own accent.
    Material.accent: Theme.primary

    PaymentSheetState {
        id: pay
        provider: root.provider
        catalogue: L10n
        product: root.product
        amount: root.amount
        balance: root.balance
        balanceKnown: root.balanceKnown
        quantity: root.quantity
        onCloseRequested: function(r) {
            numberField.text = ""
            expiryField.text = ""
            cvcField.text = ""
            root.result = r
            root.close()
        }
        onMethodNotAccepted: root.refused = true
        onFocusExpiryRequested: expiryField.forceActiveFocus()
        onFocusCvcRequested: cvcField.forceActiveFocus()
    }
    onOpened: pay.start()
    Component.onDestruction: pay.dispose()

    sheetContent: Flickable {
        id: scroll
        contentHeight: page.implicitHeight + Sizes.space16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        Column {
            id: page
            x: 20
            y: Sizes.space16
            width: scroll.width - 40
            spacing: 12

            // ---- select a method ----
            Column {
                objectName: "payment_methods"
                visible: root.ps === "selectMethod"
                width: parent.width
                spacing: 12
                PaymentMethodList {
                    width: parent.width
                    sheetState: pay
                }
                Item { width: 1; height: 8 }
                PromoBox { width: parent.width; sheetState: pay }
                Item { width: 1; height: 8 }
            }

            // ---- processing ----
            Column {
                visible: root.ps === "processing"
                width: parent.width
                spacing: 12
                Item { width: 1; height: 24 }
                AppSpinner { anchors.horizontalCenter: parent.horizontalCenter; size: 36 }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L10n.pleaseWait
                    textFormat: Text.PlainText
                    color: Theme.withAlpha(Theme.onSurface, 0.7)
                }
                Item { width: 1; height: 24 }
            }

            // ---- card ----
            Column {
                objectName: "payment_card_form"
                visible: root.ps === "cardInput"
                width: parent.width
                spacing: 10
                Text {
                    text: L10n.cardInformation
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    font.weight: 600
                }
                Rectangle {
                    // Card numbers and dates read left to right in every language.
                    LayoutMirroring.enabled: false
                    LayoutMirroring.childrenInherit: true
                    width: parent.width
                    height: 112
                    radius: 12
                    color: Theme.surface
                    border.color: Theme.withAlpha(Theme.outline, 0.3)
                    Rectangle {
                        x: 0; y: 0
                        width: parent.width; height: 56
                        radius: 12
                        color: "transparent"
                        border.width: numberField.activeFocus ? 2 : 0
                        border.color: Theme.primary
                        TextField {
                            id: numberField
                            objectName: "card_number_field"
                            Accessible.name: L10n.cardNumber
                            x: 12
                            width: parent.width - 24 - brandRow.width
                            anchors.verticalCenter: parent.verticalCenter
                            placeholderText: "1234 1234 1234 1234"
                            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                            background: null
                            LayoutMirroring.enabled: false
                            onTextEdited: {
                                const t = pay.editCardNumber(text, activeFocus)
                                if (t !== text)
                                    text = t
                            }
                        }
                        Row {
                            id: brandRow
                            objectName: "card_brand"
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            readonly property var marks: ({ visa: Icons.ccVisa, mastercard: Icons.ccMastercard, amex: Icons.ccAmex,
                                                            discover: Icons.ccDiscover, jcb: Icons.ccJcb })
                            readonly property var colours: ({ visa: Theme.brandVisa, mastercard: Theme.brandMastercard, amex: Theme.brandAmex,
                                                              discover: Theme.brandDiscover, jcb: Theme.brandJcb, unionpay: Theme.brandUnionPay })
                            readonly property real hintOpacity: pay.cardNumberEmpty ? 0.6 : 0.3
                            AppIcon {
                                visible: pay.cardType !== "unknown"
                                size: 28
                                glyph: brandRow.marks[pay.cardType] !== undefined ? brandRow.marks[pay.cardType]
                                                                                  : Icons.creditCard
                                color: brandRow.colours[pay.cardType] || Theme.onSurface
                            }
                            Repeater {
                                // Each mark: its glyph, its colour and how strongly it shows.
                                model: pay.cardType === "unknown"
                                       ? [[Icons.ccVisa, Theme.brandVisa, brandRow.hintOpacity],
                                          [Icons.ccMastercard, Theme.brandMastercard, brandRow.hintOpacity],
                                          [Icons.ccAmex, Theme.brandAmex, brandRow.hintOpacity]]
                                       : []
                                AppIcon {
                                    id: brandMark
                                    required property var modelData
                                    glyph: brandMark.modelData[0]
                                    size: 22
                                    color: brandMark.modelData[1]
                                    opacity: brandMark.modelData[2]
                                }
                            }
                        }
                    }
                    Rectangle { y: 56; width: parent.width; height: 1; color: Theme.withAlpha(Theme.outline, 0.3) }
                    Rectangle {
                        y: 56
                        width: parent.width / 2; height: 56
                        radius: 12
                        color: "transparent"
                        border.width: expiryField.activeFocus ? 2 : 0
                        border.color: Theme.primary
                        TextField {
                            id: expiryField
                            objectName: "card_expiry_field"
                            Accessible.name: L10n.expiryDate
                            x: 12
                            width: parent.width - 48
                            anchors.verticalCenter: parent.verticalCenter
                            placeholderText: "MM / YY"
                            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                            background: null
                            LayoutMirroring.enabled: false
                            onTextEdited: {
                                const t = pay.editExpiry(text, activeFocus)
                                if (t !== text)
                                    text = t
                            }
                        }
                        AppIcon {
                            objectName: "card_expiry_ok"
                            visible: pay.isExpiryValid
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: Icons.circleCheck
                            size: 18
                            color: Theme.fieldValid
                        }
                    }
                    Rectangle { x: parent.width / 2; y: 56; width: 1; height: 56; color: Theme.withAlpha(Theme.outline, 0.3) }
                    Rectangle {
                        x: parent.width / 2; y: 56
                        width: parent.width / 2; height: 56
                        radius: 12
                        color: "transparent"
                        border.width: cvcField.activeFocus ? 2 : 0
                        border.color: Theme.primary
                        TextField {
                            id: cvcField
                            objectName: "card_cvc_field"
                            Accessible.name: L10n.securityCode
                            // Qt 6.4 reads no name from an item flagged as a password edit;
                            // the flag is cleared so the field is named (its hidden echo
                            // still marks it as secret).
                            Accessible.onPasswordEditChanged: if (Accessible.passwordEdit) Accessible.passwordEdit = false
                            x: 12
                            width: parent.width - 48
                            anchors.verticalCenter: parent.verticalCenter
                            placeholderText: "CVC"
                            echoMode: TextInput.Password
                            passwordCharacter: "•"
                            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                            background: null
                            LayoutMirroring.enabled: false
                            onTextEdited: {
                                const t = pay.editCvc(text)
                                if (t !== text)
                                    text = t
                            }
                        }
                        AppIcon {
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: Icons.creditCard
                            size: 18
                            color: Theme.withAlpha(Theme.onSurface, 0.3)
                        }
                    }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 6
                    AppIcon { glyph: Icons.lock; size: 12; color: Theme.withAlpha(Theme.onSurface, 0.5); anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: L10n.paymentsSecure
                        textFormat: Text.PlainText
                        color: Theme.withAlpha(Theme.onSurface, 0.5)
                        font.pixelSize: Sizes.font12
                    }
                }
                Item { width: 1; height: 8 }
            }

            // ---- QR code ----
            Column {
                objectName: "payment_qr_page"
                visible: root.ps === "qrCode"
                width: parent.width
                spacing: 12
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 204; height: 204; radius: 12
                    color: Theme.onVivid
                    QrCode {
                        objectName: "payment_qr_code"
                        anchors.centerIn: parent
                        width: 180; height: 180
                        text: pay.redirectUrl
                    }
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: pay.selectedMethod === "wechat_pay" ? L10n.wechatScanOnOtherDevice : L10n.scanToCompletePayment
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                }
                Rectangle {
                    objectName: "payment_cashback"
                    visible: pay.cashbackAmount > 0
                    width: parent.width
                    height: visible ? cashbackRow.implicitHeight + 20 : 0
                    radius: 10
                    color: Theme.withAlpha(Theme.successStrong, 0.1)
                    Row {
                        id: cashbackRow
                        x: 10; y: 10
                        width: parent.width - 20
                        spacing: 8
                        AppIcon { glyph: Icons.gift; size: 16; color: Theme.successStrong }
                        Text {
                            width: parent.width - 24
                            wrapMode: Text.WordWrap
                            text: L10n.messages.cashbackWillBeCredited(ProductHelper.formatMoney(pay.cashbackAmount))
                            textFormat: Text.PlainText
                            color: Theme.successStrong
                        }
                    }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    AppSpinner { size: 16; strokeWidth: 2 }
                    Text { text: L10n.waitingForPayment; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.7) }
                }
                Text {
                    objectName: "payment_qr_check_notice"
                    visible: pay.checkNotice.length > 0
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: pay.checkNotice
                    textFormat: Text.PlainText
                    color: Theme.error
                }
                Item { width: 1; height: 8 }
            }

            // ---- browser / polling ----
            Column {
                objectName: "payment_polling_page"
                visible: root.ps === "redirecting" || root.ps === "polling"
                width: parent.width
                spacing: 10
                Item { width: 1; height: 16 }
                AppSpinner { anchors.horizontalCenter: parent.horizontalCenter; size: 36 }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.ps === "redirecting" ? L10n.completePaymentInBrowser : L10n.confirmingYourPayment
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    font.weight: 600
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L10n.thisMayTakeAMoment
                    textFormat: Text.PlainText
                    color: Theme.withAlpha(Theme.onSurface, 0.6)
                }
                Text {
                    objectName: "payment_next_check"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L10n.messages.nextCheckIn(pay.secondsLeft)
                    textFormat: Text.PlainText
                    color: Theme.withAlpha(Theme.onSurface, 0.5)
                }
                Text {
                    objectName: "payment_check_notice"
                    visible: pay.checkNotice.length > 0
                    width: parent.width - 32
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: pay.checkNotice
                    textFormat: Text.PlainText
                    color: Theme.error
                }
                Item { width: 1; height: 16 }
            }

            // ---- paid ----
            Column {
                objectName: "payment_success_page"
                visible: root.ps === "success"
                width: parent.width
                spacing: 12
                Item { width: 1; height: 16 }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 80; height: 80; radius: 40
                    color: Theme.withAlpha(Theme.success, 0.1)
                    AppIcon { anchors.centerIn: parent; glyph: Icons.circleCheck; size: 44; color: Theme.success }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L10n.paymentSuccessful
                    textFormat: Text.PlainText
                    color: Theme.success
                    font.bold: true
                    font.pixelSize: Sizes.font18
                }
                Item { width: 1; height: 16 }
            }

            // ---- failed ----
            Column {
                objectName: "payment_error_page"
                visible: root.ps === "error"
                width: parent.width
                spacing: 12
                Item { width: 1; height: 16 }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 80; height: 80; radius: 40
                    color: Theme.withAlpha(Theme.error, 0.1)
                    AppIcon { anchors.centerIn: parent; glyph: Icons.circleExclamation; size: 44; color: Theme.error }
                }
                Text {
                    objectName: "payment_error_text"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: pay.errorText
                    textFormat: Text.PlainText
                    color: Theme.error
                }
                Item { width: 1; height: 16 }
            }
        }
    }

    action: Column {
        spacing: Sizes.space12
        Row {
            spacing: 6
            Text { text: L10n.amount + ":"; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.7) }
            Text {
                objectName: "payment_sheet_amount"
                text: pay.amountText
                textFormat: Text.PlainText
                color: Theme.primary
                font.bold: true
            }
        }
        Row {
            width: parent.width
            spacing: Sizes.space12
            Button {
                id: closeButton
                objectName: "payment_close_button"
                width: (parent.width - parent.spacing) / 3
                height: 48
                flat: false
                Material.background: "transparent"
                font.capitalization: Font.MixedCase
                enabled: pay.closeEnabled
                text: pay.isClosing ? "" : (root.ps === "error" ? L10n.close : L10n.cancel)
                onClicked: pay.closeSheet()
                AppSpinner { visible: pay.isClosing; anchors.centerIn: parent; size: 18; strokeWidth: 2 }
            }
            Button {
                objectName: "payment_primary_button"
                width: (parent.width - parent.spacing) * 2 / 3
                height: 48
                highlighted: true
                enabled: pay.primaryEnabled
                font.bold: true
                font.capitalization: Font.MixedCase
                text: pay.primaryLabel
                onClicked: pay.primaryAction()
            }
        }
    }
}
