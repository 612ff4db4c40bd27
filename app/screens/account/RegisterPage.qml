import QtQuick
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.State
import Velmora.L10n
import Velmora.Account

// The registration page ("/register"; "from purchase" when the shop opened it for a guest): the
// two modes of the form, then, in e-mail mode, the step with the mailed code. The state holds
// the rules and the flows; this file lays them out.
Item {
    id: root
    objectName: "register_page"

    property bool fromPurchase: false
    readonly property alias registerState: pageState
    readonly property bool mirrored: LayoutMirroring.enabled
    readonly property bool usernameMode: pageState.signupMode === RegisterPageState.Username
    property string legalTitle
    property iconGlyph legalIcon
    property string legalBody
    function s(x) { return ScreenMetrics.metrics.scaledSize(x) }

    RegisterPageState {
        id: pageState
        apiProvider: Providers.api
        settingsProvider: Providers.settings
        fromPurchase: root.fromPurchase
        onEnterVerifyRequested: stepAnimation.forward()
        onLeaveVerifyRequested: stepAnimation.reverse()
        onFocusCodeRequested: codeInput.focusFirst()
        onClearCodeRequested: codeInput.clear()
        onLegalDocumentReady: (document, body) => {
            root.legalTitle = document === RegisterPageState.Terms ? L10n.termsOfUse
                                                                   : L10n.privacyPolicy
            root.legalIcon = document === RegisterPageState.Terms ? Icons.fileLines
                                                                  : Icons.shieldHalved
            root.legalBody = body.length > 0 ? body : L10n.serviceUnavailable
            // The sheet's body is made here, with the text it shows, and goes with the sheet.
            const content = legalContent.createObject(null, {body: root.legalBody})
            Sheets.showAppBottomSheet(root, {
                title: root.legalTitle,
                icon: root.legalIcon,
                content: content,
                action: closeAction
            }).then(() => content.destroy())
        }
    }

    Component.onCompleted: {
        ScreenMetrics.update(root)
        formAnimation.forward()
    }

    EntranceAnimation { id: formAnimation; kind: EntranceAnimation.Standard }
    EntranceAnimation {
        id: stepAnimation
        kind: EntranceAnimation.Step
        onFinished: if (pageState.leavingVerify) pageState.finishLeavingVerify()
    }

    AuthBackground { anchors.fill: parent }

    // ---- the form ----
    Flickable {
        id: formScroll
        objectName: "register_form"
        anchors.fill: parent
        visible: !pageState.verifyStep
        contentWidth: width
        contentHeight: form.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: form
            x: AuthRules.formPadding
            width: formScroll.width - 2 * AuthRules.formPadding
            opacity: formAnimation.fade
            transform: Translate { y: formAnimation.slideY * form.height }

            Item { width: 1; height: root.s(40) }
            RoundedImage {
                anchors.horizontalCenter: parent.horizontalCenter
                width: root.s(120)
                height: root.s(120)
                radius: Sizes.radius12
                source: AppAssets.url("logo.png")
            }
            Item { width: 1; height: AuthRules.verticalGap }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.createAccount
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font.pixelSize: Sizes.font28
                font.weight: Font.Bold
            }
            Item { width: 1; height: Sizes.space8 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.messages.startYourJourneyWith(L10n.appName)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.withAlpha(Theme.onSurface, 0.6)
                font.pixelSize: Sizes.font15
            }

            Item { width: 1; height: Sizes.space28 }
            Text {
                width: parent.width
                text: L10n.howDoYouWantToSignUp
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.withAlpha(Theme.onSurface, 0.7)
                font.pixelSize: Sizes.font14
                font.weight: Font.Medium
            }
            Item { width: 1; height: Sizes.space8 }
            Row {
                width: parent.width
                spacing: Sizes.space12
                ModeChip {
                    objectName: "register-mode-username"
                    width: (parent.width - parent.spacing) / 2
                    label: L10n.username
                    icon: Icons.user
                    selected: root.usernameMode
                    onTap: pageState.selectMode(RegisterPageState.Username)
                }
                ModeChip {
                    objectName: "register-mode-email"
                    width: (parent.width - parent.spacing) / 2
                    label: L10n.email
                    icon: Icons.envelope
                    selected: !root.usernameMode
                    onTap: pageState.selectMode(RegisterPageState.Email)
                }
            }

            Item { width: 1; height: Sizes.space12 }
            Rectangle {
                id: notice
                objectName: root.usernameMode ? "register-notice-username" : "register-notice-email"
                readonly property color accent: root.usernameMode ? Theme.error : Theme.primary
                readonly property insets pad: Sizes.insets12
                width: parent.width
                height: noticeRow.height + pad.top + pad.bottom
                radius: 12
                color: Theme.withAlpha(accent, 0.08)
                border.width: 1
                border.color: Theme.withAlpha(accent, 0.3)
                Row {
                    id: noticeRow
                    x: notice.pad.left
                    y: notice.pad.top
                    width: notice.width - notice.pad.left - notice.pad.right
                    spacing: Sizes.space8
                    AppIcon {
                        id: noticeIcon
                        glyph: root.usernameMode ? Icons.triangleExclamation : Icons.circleInfo
                        size: Sizes.icon18
                        color: notice.accent
                    }
                    Text {
                        width: parent.width - noticeIcon.width - parent.spacing
                        text: root.usernameMode ? L10n.usernameNoRecoveryWarning
                                                : L10n.emailRecoveryNote
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        lineHeight: 1.4
                        color: Theme.withAlpha(Theme.onSurface, 0.85)
                        font.pixelSize: Sizes.font13
                    }
                }
            }
            Item { width: 1; height: Sizes.space20 }

            Column {
                width: parent.width
                spacing: Sizes.space16
                AuthField {
                    objectName: "register-username"
                    visible: root.usernameMode
                    width: parent.width
                    label: L10n.username
                    hint: L10n.usernameFormatHint
                    icon: Icons.user
                    text: pageState.username
                    error: pageState.usernameError
                    maximumLength: 20
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                                      | Qt.ImhLatinOnly
                    filter: (t) => pageState.shapeUsername(t)
                    onEdited: (t) => pageState.username = t
                }
                AuthField {
                    objectName: "register-email"
                    visible: !root.usernameMode
                    width: parent.width
                    label: L10n.email
                    icon: Icons.envelope
                    text: pageState.email
                    error: pageState.emailError
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    onEdited: (t) => pageState.email = t
                }
                AuthField {
                    objectName: "register-password"
                    width: parent.width
                    label: L10n.password
                    icon: Icons.lock
                    secret: true
                    hidden: pageState.obscurePassword
                    text: pageState.password
                    error: pageState.passwordError
                    onEdited: (t) => pageState.password = t
                    onToggleHidden: pageState.toggleObscurePassword()
                }
                AuthField {
                    objectName: "register-confirm"
                    width: parent.width
                    label: L10n.confirmPassword
                    icon: Icons.lock
                    secret: true
                    hidden: pageState.obscureConfirm
                    text: pageState.confirm
                    error: pageState.confirmError
                    onEdited: (t) => pageState.confirm = t
                    onToggleHidden: pageState.toggleObscureConfirm()
                }
                AuthField {
                    objectName: "register-referral"
                    width: parent.width
                    label: L10n.referralCodeOptional
                    hint: pageState.referralHint
                    icon: Icons.gift
                    text: pageState.referral
                    maximumLength: 32
                    inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText
                    filter: (t) => pageState.shapeReferral(t)
                    onEdited: (t) => pageState.referral = t
                }
            }

            Item { width: 1; height: AuthRules.verticalGap }
            Row {
                width: parent.width
                spacing: Sizes.space12
                AuthCheckBox {
                    id: ageBox
                    objectName: "register-age-box"
                    checked: pageState.ageConfirmed
                    label: L10n.ageConfirmation13
                    onToggled: (v) => pageState.ageConfirmed = v
                }
                Text {
                    width: parent.width - ageBox.width - parent.spacing
                    anchors.verticalCenter: ageBox.verticalCenter
                    text: L10n.ageConfirmation13
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.withAlpha(Theme.onSurface, 0.7)
                    font.pixelSize: Sizes.font14
                }
            }
            Item { width: 1; height: Sizes.space12 }
            Row {
                width: parent.width
                spacing: Sizes.space12
                AuthCheckBox {
                    id: termsBox
                    objectName: "register-terms-box"
                    checked: pageState.termsAccepted
                    label: L10n.iAcceptThe + " " + L10n.termsOfUse + " " + L10n.andConnector + " "
                           + L10n.privacyPolicy
                    onToggled: (v) => pageState.termsAccepted = v
                }
                Flow {
                    width: parent.width - termsBox.width - parent.spacing
                    anchors.verticalCenter: termsBox.verticalCenter
                    spacing: Sizes.space4
                    Text {
                        text: L10n.iAcceptThe
                        textFormat: Text.PlainText
                        color: Theme.withAlpha(Theme.onSurface, 0.7)
                        font.pixelSize: Sizes.font14
                    }
                    LinkText {
                        objectName: "register-terms-entry"
                        text: L10n.termsOfUse
                        underlined: true
                        onActivated: pageState.openTerms()
                    }
                    Text {
                        text: L10n.andConnector
                        textFormat: Text.PlainText
                        color: Theme.withAlpha(Theme.onSurface, 0.7)
                        font.pixelSize: Sizes.font14
                    }
                    LinkText {
                        objectName: "register-privacy-entry"
                        text: L10n.privacyPolicy
                        underlined: true
                        onActivated: pageState.openPrivacyPolicy()
                    }
                }
            }

            Item { width: 1; height: Sizes.space32 }
            PrimaryButton {
                objectName: pageState.hasProvider ? "register-submit" : ""
                label: root.usernameMode ? L10n.createAccount : L10n.continueAction
                isLoading: pageState.submitLoading
                onClicked: pageState.tapSubmit()
            }
            Item { width: 1; height: AuthRules.verticalGap }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Sizes.space4
                Text {
                    text: L10n.alreadyHaveAccount
                    textFormat: Text.PlainText
                    color: Theme.withAlpha(Theme.onSurface, 0.6)
                    font.pixelSize: Sizes.font14
                }
                LinkText {
                    objectName: "register-sign-in"
                    text: L10n.signIn
                    font.weight: Font.Bold
                    onActivated: pageState.signInInstead()
                }
            }
            Item { width: 1; height: root.s(40) }
        }
    }

    // ---- the code step ----
    Flickable {
        id: stepScroll
        objectName: "register_code_step"
        anchors.fill: parent
        visible: pageState.verifyStep
        contentWidth: width
        contentHeight: step.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: step
            x: AuthRules.formPadding
               + stepAnimation.slideX * stepScroll.width * (root.mirrored ? -1 : 1)
            width: stepScroll.width - 2 * AuthRules.formPadding
            opacity: stepAnimation.fade

            Item { width: 1; height: root.s(72) }
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: root.s(80)
                height: root.s(80)
                SoftShadow {
                    target: badge
                    colour: Theme.withAlpha(Theme.primary, 0.3)
                    offsetY: Sizes.space6
                    blur: Sizes.space16
                    radius: badge.radius
                }
                Rectangle {
                    id: badge
                    anchors.fill: parent
                    radius: width / 2
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Theme.primary }
                        GradientStop { position: 1; color: Theme.secondary }
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        glyph: Icons.envelope
                        size: Sizes.icon40
                        color: Theme.onVivid
                    }
                }
            }
            Item { width: 1; height: AuthRules.verticalGap }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.verifyEmail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font.pixelSize: Sizes.font26
                font.weight: Font.Bold
            }
            Item { width: 1; height: Sizes.space12 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.codeSentTo
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.withAlpha(Theme.onSurface, 0.7)
                font.pixelSize: Sizes.font14
            }
            Item { width: 1; height: Sizes.space4 }
            Text {
                objectName: "register-code-email"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: pageState.email
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                color: Theme.primary
                font.pixelSize: Sizes.font15
                font.weight: Font.DemiBold
            }
            Item { width: 1; height: Sizes.space12 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.emailMayTakeMinutes
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.withAlpha(Theme.onSurface, 0.5)
                font.pixelSize: Sizes.font13
                font.italic: true
            }
            Item { width: 1; height: Sizes.space32 }
            VerificationCodeInput {
                id: codeInput
                objectName: "register-code-input"
                width: parent.width
                hasError: pageState.codeError.length > 0
                onChanged: pageState.codeEdited()
                onCompleted: (code) => pageState.onVerify(code)
            }
            Item { width: 1; height: Sizes.space16; visible: pageState.codeError.length > 0 }
            Text {
                objectName: "register-code-error"
                visible: pageState.codeError.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: pageState.codeError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.error
                font.pixelSize: ScreenMetrics.metrics.scaledFontSizeClamped(14, 1.2)
            }
            Item { width: 1; height: root.s(48) }
            Item {
                width: parent.width
                height: root.s(56)
                PrimaryButton {
                    objectName: "register-verify"
                    visible: pageState.hasProvider
                    x: Sizes.space24
                    width: parent.width - 2 * Sizes.space24
                    label: L10n.verify
                    isLoading: pageState.isLoading
                    onClicked: pageState.tapVerify(codeInput.code)
                }
            }
            Item { width: 1; height: AuthRules.verticalGap }
            Item {
                width: parent.width
                height: resendLink.visible ? resendLink.height : resendWait.height
                LinkText {
                    id: resendLink
                    objectName: "register-resend"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: pageState.resendCountdown < 1
                    text: L10n.resendCode
                    font.weight: Font.Bold
                    onActivated: pageState.tapResend()
                }
                Text {
                    id: resendWait
                    objectName: "register-resend-wait"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !resendLink.visible
                    text: L10n.messages.resendCodeIn(String(pageState.resendCountdown))
                    textFormat: Text.PlainText
                    color: Theme.withAlpha(Theme.onSurface, 0.5)
                    font.pixelSize: Sizes.font14
                    font.weight: Font.Bold
                }
            }
            Item { width: 1; height: root.s(40) }
        }
    }

    IconActionButton {
        objectName: "register-back"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: Sizes.space16
        anchors.topMargin: Sizes.space16
        glyph: root.mirrored ? Icons.arrowRight : Icons.arrowLeft
        text: L10n.back
        onTap: pageState.back()
    }

    Component {
        id: legalContent
        Flickable {
            id: legalScroll
            required property string body
            objectName: "register_legal_scroll"
            contentHeight: legalCard.height + 2 * Sizes.space16
            clip: true
            SectionCard {
                id: legalCard
                x: Sizes.space16
                y: Sizes.space16
                width: parent.width - 2 * Sizes.space16
                Text {
                    objectName: "register_legal_body"
                    width: legalCard.width - 2 * Sizes.space16
                    text: legalScroll.body
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.5
                    color: Theme.onSurface
                    font.pixelSize: Sizes.font14
                }
            }
        }
    }
    Component {
        id: closeAction
        SheetActionButton { label: L10n.close; closesSheet: true }
    }
}
