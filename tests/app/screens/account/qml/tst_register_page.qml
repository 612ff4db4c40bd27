import QtQuick
import QtTest
import Velmora.Common
import Velmora.Testing
import Velmora.Account

// The registration page alone (no provider above it): the mode chips and notices, the input
// rules of the user-name and referral fields as typed, and the form's checks on submit.
Item {
    id: host
    width: 420
    height: 1400

    Component {
        id: pageComponent
        Loader { anchors.fill: parent; source: "qrc:/qt/qml/Velmora/Account/RegisterPage.qml" }
    }

    TestCase {
        name: "RegisterPage"
        when: windowShown

        function initTestCase() { ScreenMetrics.updateSize(420, 1400) }
        function init() {
            failOnWarning(/.+/)
            TestClock.resetThrottle()
        }

        function open() {
            const loader = createTemporaryObject(pageComponent, host)
            tryVerify(() => loader.status === Loader.Ready)
            TestClock.advance(600)
            return loader.item
        }
        function type(input, text) {
            input.forceActiveFocus()
            for (const c of text)
                keyClick(c)
        }

        function test_opensInUserNameModeAndTheChipsSwitchTheNotice() {
            const page = open()
            verify(findChild(page, "register-notice-username"))
            compare(findChild(page, "register-notice-email"), null)
            verify(findChild(page, "register-username").visible)
            verify(!findChild(page, "register-email").visible)
            // Without a provider the submit button has no key of its own.
            compare(findChild(page, "register-submit"), null)
            mouseClick(findChild(page, "register-mode-email"))
            verify(findChild(page, "register-notice-email"))
            verify(findChild(page, "register-email").visible)
            verify(!findChild(page, "register-username").visible)
        }

        function test_userNameAndReferralFieldsLetInOnlyTheirCharacters() {
            const page = open()
            const name = findChild(page, "register-username_input")
            type(name, "ab_c1")
            compare(name.text, "abc1")
            type(name, "defghijklmnopqrstuvwxyz")
            compare(name.text.length, 20)
            compare(page.registerState.username, name.text)

            const referral = findChild(page, "register-referral_input")
            type(referral, "ab-c d")
            compare(referral.text, "AB-CD")
            compare(page.registerState.referral, "AB-CD")
        }

        function test_anEmptyFormShowsTheFieldErrors() {
            const page = open()
            page.registerState.tapSubmit()
            compare(findChild(page, "register-username_error").text, "Please enter a username")
            compare(findChild(page, "register-password_error").text,
                    "Password must be at least 8 characters")
            compare(findChild(page, "register-confirm_error").text, "Passwords do not match")
        }

        function test_passwordsAreMaskedUntilRevealed() {
            const page = open()
            const field = findChild(page, "register-password_input")
            compare(field.echoMode, TextInput.Password)
            mouseClick(findChild(page, "register-password_toggle"))
            compare(field.echoMode, TextInput.Normal)
            compare(findChild(page, "register-confirm_input").echoMode, TextInput.Password)
        }

        function test_theBoxesFollowTaps() {
            const page = open()
            verify(page.registerState.ageConfirmed)
            mouseClick(findChild(page, "register-age-box"))
            verify(!page.registerState.ageConfirmed)
            mouseClick(findChild(page, "register-terms-box"))
            verify(!page.registerState.termsAccepted)
        }
    }
}
