import QtQuick
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.State
import Velmora.L10n
import Velmora.Account

// The sign-in page ("/login"): the sign-in form, and in its place the password reset in two
// steps (address with the new password, then the mailed code). The state holds the rules and
// the flows; this file lays them out.
Item {
    id: root
    objectName: "login_page"

    readonly property alias loginState: pageState
    readonly property bool mirrored: LayoutMirroring.enabled
    function s(x) { return ScreenMetrics.metrics.scaledSize(x) }

    LoginPageState {
        id: pageState
        apiProvider: Providers.api
        onLeaveResetRequested: resetAnimation.reverse()
    }

    Component.onCompleted: {
        ScreenMetrics.update(root)
        entrance.forward()
    }

    AuthBackground { anchors.fill: parent }

    // The sign-in form's entrance: a fade over the first 60% and a slide up (ease-out) over the
    // whole 800 ms.
    EntranceAnimation { id: entrance; kind: EntranceAnimation.Long }
    readonly property real formFade: entrance.fade
    readonly property real formSlide: 0.2 * (1 - entrance.value) * (1 - entrance.value)

    EntranceAnimation {
        id: resetAnimation
        kind: EntranceAnimation.Step
        onFinished: if (pageState.leavingReset) pageState.finishLeavingReset()
    }

    // ---- the sign-in form ----
    Flickable {
        id: signInScroll
        objectName: "login_form"
        anchors.fill: parent
        visible: !pageState.resetMode
        contentWidth: width
        contentHeight: signInColumn.height + root.s(96)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: signInColumn
            x: AuthRules.formPadding
            y: root.s(64) + root.formSlide * height
            width: signInScroll.width - 2 * AuthRules.formPadding
            spacing: Sizes.space16
            opacity: root.formFade

            RoundedImage {
                anchors.horizontalCenter: parent.horizontalCenter
                width: root.s(120)
                height: root.s(120)
                radius: Sizes.radius12
                source: AppAssets.url("logo.png")
            }
            Column {
                width: parent.width
                spacing: Sizes.space6
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: L10n.welcomeBack
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.pixelSize: Sizes.font28
                    font.weight: Font.Bold
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: L10n.pleaseLoginToContinue
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.withAlpha(Theme.onSurface, 0.6)
                    font.pixelSize: Sizes.font15
                }
            }
            Item { width: 1; height: Sizes.space8 }
            AuthField {
                objectName: "login_account"
                width: parent.width
                label: L10n.emailOrUsername
                icon: Icons.user
                text: pageState.account
                error: pageState.accountError
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                onEdited: (t) => pageState.account = t
                onAccepted: pageState.tapSignIn()
            }
            AuthField {
                objectName: "login_password"
                width: parent.width
                label: L10n.password
                icon: Icons.lock
                secret: true
                hidden: pageState.passwordHidden
                text: pageState.password
                error: pageState.passwordError
                onEdited: (t) => pageState.password = t
                onToggleHidden: pageState.togglePasswordHidden()
                onAccepted: pageState.tapSignIn()
            }
            Item { width: 1; height: Sizes.space4 }
            LoginButtonLoader {
                width: parent.width
                height: root.s(56)
                active: pageState.hasProvider
                pageState: pageState
                sourceComponent: PrimaryButton {
                    readonly property LoginButtonLoader slot: parent as LoginButtonLoader
                    objectName: "login_button"
                    label: L10n.signIn
                    icon: Icons.rightToBracket
                    isLoading: slot.pageState.isLoading
                    onClicked: slot.pageState.tapSignIn()
                }
            }
            LinkText {
                objectName: "login_forgot"
                anchors.horizontalCenter: parent.horizontalCenter
                text: L10n.forgotPassword
                onActivated: {
                    pageState.openReset()
                    resetAnimation.forward()
                }
            }
            Row {
                width: parent.width
                spacing: Sizes.space12
                Rectangle {
                    width: (parent.width - orText.width - 2 * parent.spacing) / 2
                    height: 1
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.withAlpha(Theme.onSurface, 0.2)
                }
                Text {
                    id: orText
                    text: "OR"
                    textFormat: Text.PlainText
                    color: Theme.withAlpha(Theme.onSurface, 0.5)
                    font.pixelSize: Sizes.font13
                }
                Rectangle {
                    width: (parent.width - orText.width - 2 * parent.spacing) / 2
                    height: 1
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.withAlpha(Theme.onSurface, 0.2)
                }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.dontHaveAccount
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.withAlpha(Theme.onSurface, 0.7)
                font.pixelSize: Sizes.font14
            }
            OutlineButton {
                objectName: "login_create_account"
                width: parent.width
                label: L10n.createAccount
                onActivated: pageState.createAccount()
            }
        }
    }

    // ---- the password reset ----
    Flickable {
        id: resetScroll
        objectName: "reset_form"
        anchors.fill: parent
        visible: pageState.resetMode
        contentWidth: width
        contentHeight: resetColumn.height + root.s(96)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: resetColumn
            x: AuthRules.formPadding
               + resetAnimation.slideX * resetScroll.width * (root.mirrored ? -1 : 1)
            y: root.s(64)
            width: resetScroll.width - 2 * AuthRules.formPadding
            spacing: Sizes.space16
            opacity: resetAnimation.fade

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: root.s(80)
                height: root.s(80)
                radius: width / 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Theme.primary }
                    GradientStop { position: 1; color: Theme.secondary }
                }
                AppIcon {
                    anchors.centerIn: parent
                    glyph: pageState.resetStep === 0 ? Icons.lock : Icons.envelope
                    size: ScreenMetrics.metrics.scaledIconSize(34)
                    color: Theme.onVivid
                }
            }
            Text {
                objectName: "reset_title"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: pageState.resetStep === 0 ? L10n.resetPassword : L10n.verification
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font.pixelSize: Sizes.font26
                font.weight: Font.Bold
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: pageState.resetStep === 0 ? L10n.resetPasswordLinkHint
                                                : L10n.enterVerificationCode
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.withAlpha(Theme.onSurface, 0.6)
                font.pixelSize: Sizes.font14
            }
            Text {
                visible: pageState.resetStep === 1
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.emailMayTakeMinutes
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.withAlpha(Theme.onSurface, 0.5)
                font.pixelSize: Sizes.font13
                font.italic: true
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Sizes.space8
                Repeater {
                    // One dot per step, by its place against the current step (below zero: done).
                    model: pageState.resetStep === 0 ? [0, 1] : [-1, 0]
                    Rectangle {
                        required property int modelData
                        height: Sizes.space8
                        width: ScreenMetrics.metrics.scaledSize(modelData === 0 ? 24 : 8)
                        radius: height / 2
                        color: modelData <= 0 ? Theme.primary : Theme.withAlpha(Theme.primary, 0.25)
                    }
                }
            }
            Column {
                visible: pageState.resetStep === 0
                width: parent.width
                spacing: Sizes.space16
                AuthField {
                    objectName: "reset_email"
                    width: parent.width
                    label: L10n.email
                    icon: Icons.envelope
                    text: pageState.resetEmail
                    error: pageState.resetEmailError
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    onEdited: (t) => pageState.resetEmail = t
                }
                AuthField {
                    objectName: "reset_new_password"
                    width: parent.width
                    label: L10n.newPassword
                    icon: Icons.lock
                    secret: true
                    hidden: pageState.newPasswordHidden
                    text: pageState.newPassword
                    onEdited: (t) => pageState.newPassword = t
                    onToggleHidden: pageState.toggleNewPasswordHidden()
                }
                AuthField {
                    objectName: "reset_confirm_password"
                    width: parent.width
                    label: L10n.confirmPassword
                    icon: Icons.lock
                    secret: true
                    hidden: pageState.confirmPasswordHidden
                    text: pageState.confirmPassword
                    onEdited: (t) => pageState.confirmPassword = t
                    onToggleHidden: pageState.toggleConfirmPasswordHidden()
                }
            }
            Loader {
                id: codeLoader
                width: parent.width
                active: pageState.resetMode && pageState.resetStep === 1
                visible: active
                sourceComponent: VerificationCodeInput {
                    objectName: "reset_code_input"
                    onCompleted: (code) => pageState.submitResetCode(code)
                }
            }
            Item { width: 1; height: Sizes.space4 }
            LoginButtonLoader {
                width: parent.width
                height: root.s(56)
                active: pageState.hasProvider
                pageState: pageState
                code: codeLoader.item ? (codeLoader.item as VerificationCodeInput).code : ""
                sourceComponent: GradientButton {
                    readonly property LoginButtonLoader slot: parent as LoginButtonLoader
                    objectName: "reset_button"
                    label: slot.pageState.resetStep === 0 ? L10n.sendVerificationCode
                                                          : L10n.resetPassword
                    isLoading: slot.pageState.isLoading
                    onActivated: slot.pageState.tapResetButton(slot.code)
                }
            }
        }
    }

    IconActionButton {
        objectName: "login_back"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: Sizes.space16
        anchors.topMargin: Sizes.space16
        glyph: root.mirrored ? Icons.arrowRight : Icons.arrowLeft
        text: L10n.back
        onTap: pageState.back()
    }
}
