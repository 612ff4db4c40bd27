import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.L10n
import Velmora.Shop

// The withdrawal of the whole available balance: the target currency, the bank fields it needs,
// the fees and the estimate. A failed request keeps every field as typed.
AppBottomSheet {
    id: sheet

    property alias amount: form.amount
    property alias payout: form.payout
    property WalletPageState wallet
    property var errors: ({})

    function fields() {
        return {
            name: nameField.text, account1: account1.text, account2: account2.text,
            account3: account3.text, address: addressField.text, city: cityField.text,
            postal: postalField.text, postal2: postal2Field.text
        }
    }
    function clearAccountFields() {
        for (const f of [account1, account2, account3, addressField, cityField, postalField, postal2Field])
            f.text = ""
        errors = ({})
    }
    // A field's message goes as soon as the field is valid.
    function fieldEdited() {
        if (Object.keys(errors).length > 0)
            errors = form.settleErrors(errors, fields())
    }
    function submit() {
        errors = form.validate(fields())
        if (Object.keys(errors).length > 0 || !wallet)
            return
        wallet.submitWithdrawal(form.requestTexts(fields()))
    }

    objectName: "withdrawal-sheet"
    // The sheet sits on the window, outside the page: the opener sets `pageMirrored`.
    title: L10n.withdrawFunds
    icon: Icons.wallet
    accent: Theme.earnings
    closable: true
    slidesIn: false
    closeName: "withdrawal-close"
    actionShown: form.supported
    preferredHeight: (parent ? parent.height : 700) * 0.85
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    parent: Overlay.overlay
    onClosed: Qt.callLater(sheet.destroy)

    WithdrawalSheetState { id: form }
    Connections {
        target: sheet.wallet
        function onWithdrawalDone() { sheet.close() }
    }

    sheetContent: Flickable {
        contentHeight: body.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: body
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 12

            Text { horizontalAlignment: Text.AlignLeft; Layout.fillWidth: true; elide: Text.ElideRight; text: L10n.availableLabel + ": " + form.summary.balance; textFormat: Text.PlainText; color: sheet.accent; font.weight: 600 }
            Text { text: L10n.targetCurrency; textFormat: Text.PlainText; color: Theme.onSurface; font.weight: 600 }
            ComboBox {
                id: currency
                objectName: "withdrawal-currency"
                Layout.fillWidth: true
                model: form.currencies
                textRole: "label"
                valueRole: "code"
                delegate: MenuItem {
                    required property var modelData
                    required property int index
                    objectName: "withdrawal-currency-" + modelData.code
                    width: ListView.view ? ListView.view.width : implicitWidth
                    text: modelData.label
                    // The popup's list follows the highlighted entry.
                    highlighted: ListView.isCurrentItem
                }
                Component.onCompleted: currentIndex = indexOfValue(form.code)
                onActivated: {
                    form.code = currentValue
                    sheet.clearAccountFields()
                }
            }

            // A currency that cannot be paid out yet: only the notice.
            Rectangle {
                objectName: "withdrawal-coming-soon"
                visible: !form.supported
                Layout.fillWidth: true
                implicitHeight: soon.implicitHeight + 28
                radius: 12
                color: Theme.withAlpha(Theme.primary, 0.06)
                ColumnLayout {
                    id: soon
                    x: 14; y: 14; width: parent.width - 28
                    spacing: 4
                    Text { text: form.rules.label; textFormat: Text.PlainText; font.weight: 600; color: Theme.onSurface }
                    Text { text: L10n.comingSoon; textFormat: Text.PlainText; font.weight: 600; color: Theme.primary }
                    Text { horizontalAlignment: Text.AlignLeft; Layout.fillWidth: true; wrapMode: Text.Wrap; text: L10n.currencyNotSupportedYet; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.7) }
                }
            }

            ColumnLayout {
                visible: form.supported
                Layout.fillWidth: true
                spacing: 12

                Rectangle {
                    objectName: "withdrawal-summary"
                    Layout.fillWidth: true
                    implicitHeight: summary.implicitHeight + 32
                    radius: 16
                    color: Theme.withAlpha(sheet.accent, 0.08)
                    ColumnLayout {
                        id: summary
                        x: 16; y: 16; width: parent.width - 32
                        spacing: 8
                        Text { text: L10n.withdrawalSummary; textFormat: Text.PlainText; font.weight: 700; color: Theme.onSurface }
                        InfoRow { Layout.fillWidth: true; label: L10n.walletBalance; value: form.summary.balance }
                        InfoRow { Layout.fillWidth: true; label: L10n.processingFee; value: form.summary.fee }
                        InfoRow { Layout.fillWidth: true; label: L10n.conversionFee + " (" + form.code + ")"; value: form.summary.feePercent }
                        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.withAlpha(Theme.outline, 0.15) }
                        RowLayout {
                            Layout.fillWidth: true
                            Text { horizontalAlignment: Text.AlignLeft; Layout.fillWidth: true; text: L10n.youWillReceive; textFormat: Text.PlainText; font.weight: 700; color: Theme.onSurface }
                            Text { objectName: "withdrawal-received"; text: form.summary.received; textFormat: Text.PlainText; font.weight: 700; font.pixelSize: Sizes.font16; color: Theme.receivedText }
                        }
                        Text { horizontalAlignment: Text.AlignLeft; Layout.fillWidth: true; wrapMode: Text.Wrap; text: L10n.exchangeRateNote; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.6); font.pixelSize: Sizes.font11 }
                    }
                }
                Text { horizontalAlignment: Text.AlignLeft; Layout.fillWidth: true; wrapMode: Text.Wrap; text: form.rules.help; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.75) }
                Text { horizontalAlignment: Text.AlignLeft; Layout.fillWidth: true; visible: form.rules.extraHelp.length > 0; wrapMode: Text.Wrap; text: form.rules.extraHelp; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.6); font.pixelSize: Sizes.font11 }

                WithdrawalField { id: nameField; objectName: "withdrawal-name"; label: L10n.accountHolderName; hint: form.rules.nameHint; error: sheet.errors.name || ""; onEdited: sheet.fieldEdited() }
                GridLayout {
                    Layout.fillWidth: true
                    columns: form.rules.accountLabels.length === 1 ? 1 : 2
                    columnSpacing: 12
                    rowSpacing: 12
                    WithdrawalField { id: account1; objectName: "withdrawal-account1"; visible: form.rules.accountLabels.length >= 1; label: visible ? form.rules.accountLabels[0] : ""; hint: visible ? form.rules.accountHints[0] : ""; error: sheet.errors.account1 || ""; onEdited: sheet.fieldEdited() }
                    WithdrawalField { id: account2; objectName: "withdrawal-account2"; visible: form.rules.accountLabels.length >= 2; label: visible ? form.rules.accountLabels[1] : ""; hint: visible ? form.rules.accountHints[1] : ""; error: sheet.errors.account2 || ""; onEdited: sheet.fieldEdited() }
                    WithdrawalField { id: account3; objectName: "withdrawal-account3"; visible: form.rules.accountLabels.length >= 3; Layout.columnSpan: 2; label: visible ? form.rules.accountLabels[2] : ""; hint: visible ? form.rules.accountHints[2] : ""; error: sheet.errors.account3 || ""; onEdited: sheet.fieldEdited() }
                }
                WithdrawalField { id: addressField; objectName: "withdrawal-address"; visible: form.rules.needsAddress; label: L10n.streetAddress; hint: L10n.enterStreetAddress; error: sheet.errors.address || ""; onEdited: sheet.fieldEdited() }
                WithdrawalField { id: cityField; objectName: "withdrawal-city"; visible: form.rules.needsCityAndPostal; label: L10n.city; hint: L10n.enterCity; error: sheet.errors.city || ""; onEdited: sheet.fieldEdited() }
                RowLayout {
                    Layout.fillWidth: true
                    visible: form.rules.needsCityAndPostal
                    spacing: 12
                    WithdrawalField { id: postalField; objectName: "withdrawal-postal"; label: form.rules.postalLabel; hint: form.rules.postalHint; error: sheet.errors.postal || ""; onEdited: sheet.fieldEdited() }
                    WithdrawalField { id: postal2Field; objectName: "withdrawal-postal2"; visible: form.rules.hasSecondPostal; label: form.rules.secondPostalLabel; hint: form.rules.secondPostalHint; error: sheet.errors.postal2 || ""; onEdited: sheet.fieldEdited() }
                }
                Rectangle {
                    visible: form.isComplete(sheet.fields())
                    Layout.fillWidth: true
                    implicitHeight: notice.implicitHeight + 24
                    radius: 12
                    color: Theme.withAlpha(sheet.accent, 0.08)
                    Text { horizontalAlignment: Text.AlignLeft; id: notice; x: 12; y: 12; width: parent.width - 24; wrapMode: Text.Wrap; text: L10n.withdrawAllNotice; textFormat: Text.PlainText; color: Theme.onSurface }
                }
            }
        }
    }

    action: AbstractButton {
        id: submitButton
        objectName: "withdrawal-submit"
        implicitHeight: 52
        enabled: !(sheet.wallet && sheet.wallet.submitting)
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: L10n.withdraw
        onClicked: sheet.submit()
        Keys.onReturnPressed: clicked()
        background: Rectangle { radius: 12; color: submitButton.enabled ? Theme.withdrawButton : Theme.withAlpha(Theme.withdrawButton, 0.5); border.width: submitButton.visualFocus ? 2 : 0; border.color: Theme.onSurface }
        contentItem: Item {
            Text { anchors.centerIn: parent; visible: submitButton.enabled; text: L10n.withdraw; textFormat: Text.PlainText; color: Theme.onVivid; font.weight: 700 }
            AppSpinner { anchors.centerIn: parent; visible: !submitButton.enabled; size: 20; colour: Theme.onVivid }
        }
    }
}
