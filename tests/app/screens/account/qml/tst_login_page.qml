import QtQuick
import QtTest
import Velmora.Common
import Velmora.Testing
import Velmora.Account

// The sign-in page alone (no provider above it, so it sends nothing): no buttons that could
// send, the reveal controls, and the way into the password reset and back out of it.
Item {
    id: host
    width: 420
    height: 900

    Component {
        id: pageComponent
        Loader { anchors.fill: parent; source: "qrc:/qt/qml/Velmora/Account/LoginPage.qml" }
    }

    TestCase {
        name: "LoginPage"
        when: windowShown

        function init() { failOnWarning(/.+/) }
        function initTestCase() { ScreenMetrics.updateSize(420, 900) }

        function open() {
            const loader = createTemporaryObject(pageComponent, host)
            tryVerify(() => loader.status === Loader.Ready)
            return loader.item
        }

        function test_withoutAProviderThereIsNothingToSend() {
            const page = open()
            verify(findChild(page, "login_account"))
            compare(findChild(page, "login_button"), null)
            verify(findChild(page, "login_create_account"))
        }

        function test_thePasswordIsMaskedUntilRevealed() {
            const page = open()
            const field = findChild(page, "login_password_input")
            compare(field.echoMode, TextInput.Password)
            mouseClick(findChild(page, "login_password_toggle"))
            compare(field.echoMode, TextInput.Normal)
            mouseClick(findChild(page, "login_password_toggle"))
            compare(field.echoMode, TextInput.Password)
        }

        function test_forgotPasswordCarriesTheAddressAndBackEmptiesIt() {
            const page = open()
            const account = findChild(page, "login_account_input")
            account.forceActiveFocus()
            for (const c of "mail.example") keyClick(c)
            compare(page.loginState.account, "mail.example")
            mouseClick(findChild(page, "login_forgot"))
            TestClock.advance(700)
            verify(page.loginState.resetMode)
            verify(findChild(page, "reset_form").visible)
            verify(!findChild(page, "login_form").visible)
            compare(findChild(page, "reset_email_input").text, "mail.example")
            compare(findChild(page, "reset_new_password_input").echoMode, TextInput.Password)

            mouseClick(findChild(page, "login_back"))
            verify(page.loginState.leavingReset)
            TestClock.advance(700)
            tryVerify(() => !page.loginState.resetMode)
            compare(page.loginState.resetEmail, "")
            compare(page.loginState.account, "mail.example")
            verify(findChild(page, "login_form").visible)
        }
    }
}
