import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.Account

// The account deletion flow of the user page, on its own page in a danger tint: the password
// step, and for an e-mail account the code step.
Rectangle {
    id: root

    required property UserPageState state
    readonly property bool dark: Theme.dark

    function s(x) { return ScreenMetrics.metrics.scaledSize(x) }

    objectName: "delete_account_page"
    color: Theme.plainSurface

    Connections {
        target: root.state
        function onFocusCodeRequested() { codeField.focusFirst() }
        function onClearCodeRequested() { codeField.clear() }
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.dangerBackdropStart }
            GradientStop { position: 1; color: Theme.dangerBackdropEnd }
        }
        opacity: 0.9
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: Math.max(height, stepBox.height + root.s(120))
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Item {
            id: stepBox
            x: Math.max(Sizes.space24, (flick.width - width) / 2)
            y: Math.max(root.s(72), (flick.height - height) / 2)
            width: Math.min(480, flick.width - 2 * Sizes.space24)
            height: root.state.codeStep ? codeStep.height : confirmStep.height
            opacity: root.state.slide.fade
            // The code step slides in from the trailing side (the left, right to left).
            transform: Translate {
                x: (stepBox.LayoutMirroring.enabled ? -1 : 1) * root.state.slide.slideX * stepBox.width
            }

            // ---- password step ----
            Column {
                id: confirmStep
                objectName: "delete_confirm_step"
                visible: !root.state.codeStep
                width: parent.width
                spacing: Sizes.space16

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: root.s(72)
                    height: width
                    radius: width / 2
                    color: Theme.error
                    AppIcon {
                        anchors.centerIn: parent
                        glyph: Icons.trashCan
                        size: root.s(30)
                        color: Theme.onVivid
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L10n.deleteAccount
                    textFormat: Text.PlainText
                    color: Theme.error
                    font.pixelSize: Sizes.font24
                    font.weight: 700
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: L10n.deleteAccountPermanent
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.secondaryText
                    font.pixelSize: Sizes.font14
                }
                Rectangle {
                    width: parent.width
                    height: warnColumn.height + 2 * Sizes.space16
                    radius: Sizes.radius12
                    color: Theme.withAlpha(Theme.error, 0.08)
                    border.width: 1
                    border.color: Theme.withAlpha(Theme.error, 0.25)
                    Column {
                        id: warnColumn
                        x: Sizes.space16
                        y: Sizes.space16
                        width: parent.width - 2 * Sizes.space16
                        spacing: Sizes.space8
                        Row {
                            anchors.left: parent.left
                            spacing: Sizes.space8
                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                glyph: Icons.triangleExclamation
                                size: Sizes.icon16
                                color: Theme.error
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: L10n.warning
                                textFormat: Text.PlainText
                                color: Theme.error
                                font.pixelSize: Sizes.font14
                                font.weight: 700
                            }
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            text: L10n.deleteAccountIrreversible
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.onSurface
                            font.pixelSize: Sizes.font13
                        }
                    }
                }
                Rectangle {
                    objectName: "delete-username-notice"
                    visible: root.state.hasUsername
                    width: parent.width
                    height: noticeRow.height + 2 * Sizes.space14
                    radius: Sizes.radius12
                    color: Theme.withAlpha(Theme.primary, 0.08)
                    border.width: 1
                    border.color: Theme.withAlpha(Theme.primary, 0.25)
                    Row {
                        id: noticeRow
                        x: Sizes.space14
                        y: Sizes.space14
                        width: parent.width - 2 * Sizes.space14
                        spacing: Sizes.space10
                        AppIcon {
                            glyph: Icons.circleInfo
                            size: Sizes.icon16
                            color: Theme.primary
                        }
                        Text {
                            width: parent.width - root.s(26)
                            horizontalAlignment: Text.AlignLeft
                            text: L10n.usernameAccountDeleteNotice
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.onSurface
                            font.pixelSize: Sizes.font13
                        }
                    }
                }
                TextField {
                    id: passwordField
                    objectName: "delete_password_field"
                    width: parent.width
                    placeholderText: L10n.enterPasswordToConfirm
                    echoMode: TextInput.Password
                    passwordCharacter: "\u2022"
                    // The lock sits at the leading edge (on the right, right to left).
                    leftPadding: LayoutMirroring.enabled ? 0 : root.s(40)
                    rightPadding: LayoutMirroring.enabled ? root.s(40) : 0
                    text: root.state.password
                    onTextEdited: root.state.password = text
                    Accessible.name: L10n.password
                    // Named by its label, as the sign-in form's password field is.
                    Accessible.onPasswordEditChanged: if (Accessible.passwordEdit) Accessible.passwordEdit = false
                    AppIcon {
                        anchors.left: parent.left
                        anchors.leftMargin: Sizes.space12
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: Icons.lock
                        size: 15
                        color: Theme.secondaryText
                    }
                }
                DangerButton {
                    objectName: "delete_continue_button"
                    width: parent.width
                    enabled: !root.state.busy && root.state.password.length > 0
                    fill: root.state.password.length > 0 ? Theme.error : Theme.withAlpha(Theme.error, 0.3)
                    busy: root.state.busy
                    label: root.state.hasUsername ? L10n.deleteMyAccount : L10n.continueAction
                    onTap: root.state.continueDelete()
                }
                Button {
                    objectName: "delete_cancel_button"
                    anchors.horizontalCenter: parent.horizontalCenter
                    flat: true
                    text: L10n.cancel
                    onClicked: root.state.leaveDeleteMode()
                }
            }

            // ---- code step ----
            Column {
                id: codeStep
                objectName: "delete_code_step"
                visible: root.state.codeStep
                width: parent.width
                spacing: Sizes.space16

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: root.s(72)
                    height: width
                    radius: width / 2
                    color: Theme.error
                    AppIcon {
                        anchors.centerIn: parent
                        glyph: Icons.envelope
                        size: Sizes.space28
                        color: Theme.onVivid
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L10n.verifyEmail
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    font.pixelSize: Sizes.font22
                    font.weight: 700
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: L10n.codeSentTo
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.secondaryText
                    font.pixelSize: Sizes.font14
                }
                Text {
                    objectName: "delete_code_email"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.state.email
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: Theme.error
                    font.pixelSize: Sizes.font14
                    font.weight: 600
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: L10n.emailMayTakeMinutes
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.italic: true
                    color: Theme.secondaryText
                    font.pixelSize: Sizes.font12
                }
                VerificationCodeInput {
                    id: codeField
                    objectName: "delete_code_input"
                    width: parent.width
                    activeColor: Theme.error
                    hasError: root.state.codeError.length > 0
                    onChanged: root.state.clearCodeError()
                    onCompleted: code => root.state.verifyDelete(code)
                }
                Text {
                    objectName: "delete_code_error"
                    visible: root.state.codeError.length > 0
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.state.codeError
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.error
                    font.pixelSize: Sizes.font13
                }
                DangerButton {
                    objectName: "delete_verify_button"
                    width: parent.width
                    enabled: !root.state.busy
                    fill: Theme.error
                    busy: root.state.busy
                    label: L10n.deleteMyAccount
                    onTap: {
                        if (ClickThrottle.allow("delete_account_verify", 500))
                            root.state.verifyDelete(codeField.code)
                    }
                }
                Item {
                    width: parent.width
                    height: resendText.implicitHeight + Sizes.space12
                    Text {
                        id: resendText
                        objectName: "delete_resend"
                        anchors.centerIn: parent
                        text: root.state.resendCountdown < 1
                              ? L10n.resendCode
                              : L10n.messages.resendCodeIn(String(root.state.resendCountdown))
                        textFormat: Text.PlainText
                        color: root.state.resendCountdown < 1 ? Theme.error : Theme.secondaryText
                        font.pixelSize: Sizes.font14
                        font.weight: root.state.resendCountdown < 1 ? 700 : 400
                    }
                    TapSurface {
                        objectName: "delete_resend_tap"
                        anchors.centerIn: parent
                        width: resendText.width + Sizes.space16
                        height: parent.height
                        enabled: root.state.resendCountdown < 1
                        accessibleName: L10n.resendCode
                        onTap: root.state.resendDeleteCode()
                    }
                }
            }
        }
    }

    IconActionButton {
        id: backButton
        objectName: "delete_back"
        anchors.left: parent.left
        anchors.leftMargin: Sizes.space16
        y: Sizes.space16
        glyph: Icons.arrowLeft
        text: L10n.back
        onTap: root.state.onBack()
        transform: Scale {
            origin.x: backButton.width / 2
            xScale: backButton.LayoutMirroring.enabled ? -1 : 1
        }
    }
}
