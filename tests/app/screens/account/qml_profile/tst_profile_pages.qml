import QtQuick
import QtQuick.Window
import QtTest
import Velmora.Common
import Velmora.L10n
import Velmora.Account
import Velmora.Testing

Item {
    id: host
    width: 1000
    height: 900

    TestCase {
        id: test
        name: "ProfilePages"
        when: windowShown

        function initTestCase() {
            verify(TestWorld.start())
            ScreenMetrics.updateSize(1000, 900)
        }

        function init() {
            TestWorld.clearNavigation()
            TestWorld.clearMessages()
        }

        function cleanup() {
            TestWorld.signOut()
            verify(TestWorld.waitIdle())
        }

        function page(url, props) {
            const component = Qt.createComponent(url)
            compare(component.status, Component.Ready, component.errorString())
            const p = createTemporaryObject(component, host, props || {})
            p.width = host.width
            p.height = host.height
            waitForRendering(p)
            return p
        }

        function lookUp(from, name) {
            const found = findChild(from, name)
            return found ? found : findChild(host.Window.contentItem, name)
        }

        function item(from, name) {
            tryVerify(() => lookUp(from, name) !== null, 5000, "no item " + name)
            return lookUp(from, name)
        }

        function tap(from, name) {
            const it = item(from, name)
            tryVerify(() => it.visible && it.width > 0)
            mouseClick(it)
        }

        function test_profileSignedOutShowsThePromptAndTheGrid() {
            const p = page("qrc:/qt/qml/Velmora/Account/ProfilePage.qml", { showLoginGuide: true })
            tryVerify(() => p.pageState.hasApi)
            verify(item(p, "profile_login_prompt").visible)
            verify(!item(p, "profile-membership-card").visible)
            verify(!item(p, "profile-rate-speed-entry").visible)
            verify(!item(p, "profile_logout_entry").visible)
            verify(item(p, "profile-wallet-entry").visible)
            verify(p.pageState.guideRunning)
            verify(item(p, "profile_login_pulse").visible)
            p.showLoginGuide = false
            verify(!p.pageState.guideRunning)
            p.showLoginGuide = true
            verify(p.pageState.guideRunning)
            tap(p, "profile_login_prompt_tap")
            compare(TestWorld.navigation(), ["push /login"])
            verify(!p.pageState.guideRunning)
            // Support while signed out asks to sign in first.
            tap(p, "profile_support_entry")
            compare(TestWorld.message(), L10n.pleaseLoginToContinue)
            compare(TestWorld.navigation()[1], "go /profile?showLoginGuide=true")
        }

        function test_profileSignedInShowsTheCardAndLeadsToTheAccountPages() {
            const p = page("qrc:/qt/qml/Velmora/Account/ProfilePage.qml")
            tryVerify(() => p.pageState.hasApi)
            verify(TestWorld.signInDemo())
            verify(TestWorld.waitIdle())
            tryVerify(() => item(p, "profile-membership-card").visible)
            verify(!item(p, "profile_login_prompt").visible)
            compare(item(p, "profile_membership_badge_text").text, "MEMBER")
            verify(item(p, "profile-rate-speed-entry").visible)
            tap(p, "profile-devices-entry")
            tap(p, "profile_account_info_button")
            compare(TestWorld.navigation(), ["push /device", "push /user"])
            tap(p, "profile_card_uid_tap")
            compare(TestWorld.clipboard(), TestWorld.api.userId)
            tryCompare(item(p, "profile_snack_bar"), "visible", true)
        }

        function test_themeAndLanguageFollowTheStore() {
            const p = page("qrc:/qt/qml/Velmora/Account/ProfilePage.qml")
            tryVerify(() => p.pageState.hasApi)
            TestWorld.setTheme(0)
            verify(!p.pageState.isDark)
            tap(p, "profile_theme_light")  // the active label does nothing
            verify(!p.pageState.isDark)
            tap(p, "profile_theme_toggle")
            tryVerify(() => p.pageState.isDark)
            tap(p, "profile_theme_light")
            tryVerify(() => !p.pageState.isDark)

            tap(p, "profile_language_tap")
            tryCompare(Sheets, "openCount", 1)
            tap(p, "language-option-de")
            tryCompare(Sheets, "openCount", 0)
            compare(TestWorld.store.localeTag, "de")
            compare(item(p, "profile_language_current").text, "Deutsch")
            tap(p, "profile_language_tap")
            tryCompare(Sheets, "openCount", 1)
            // The chosen language carries the check, and only it.
            verify(findChild(item(p, "language-option-de"), "language_option_check").visible)
            verify(!findChild(item(p, "language-option-system"), "language_option_check").visible)
            tap(p, "language-option-system")
            tryCompare(Sheets, "openCount", 0)
            verify(TestWorld.store.chosenLocale === "")
            // Following the system: the box names the device's language when the table has its
            // tag exactly, else says "System Default"; the picker marks that language's option
            // and never "System Default".
            const tag = TestWorld.store.localeTag
            const named = LanguageNames.nameOf(tag)
            compare(item(p, "profile_language_current").text,
                    named.length > 0 ? named : L10n.systemDefault)
            tap(p, "profile_language_tap")
            tryCompare(Sheets, "openCount", 1)
            verify(!findChild(item(p, "language-option-system"), "language_option_check").visible)
            compare(findChild(item(p, "language-option-de"), "language_option_check").visible,
                    tag === "de")
            Sheets.closeAction(null)
            tryCompare(Sheets, "openCount", 0)
        }

        function test_logoutAsksFirst() {
            verify(TestWorld.signInDemo())
            const p = page("qrc:/qt/qml/Velmora/Account/ProfilePage.qml")
            tryVerify(() => item(p, "profile_logout_entry").visible)
            tap(p, "profile_logout_entry")
            const dialog = item(p, "profile_logout_dialog")
            tryCompare(dialog, "opened", true)
            compare(item(p, "confirm_dialog_message").text, L10n.logoutConfirm)
            tap(p, "confirm_dialog_confirm")
            tryVerify(() => !TestWorld.api.isLoggedIn, 10000)
            tryVerify(() => TestWorld.navigation().indexOf("go /profile") >= 0, 5000)
        }

        function test_theSpeedRatingIsSentWithATapOnAStar() {
            verify(TestWorld.signInDemo())
            const p = page("qrc:/qt/qml/Velmora/Account/ProfilePage.qml")
            tap(p, "profile-rate-speed-entry")
            const sheet = item(p, "speed_rating_sheet")
            tryCompare(sheet, "opened", true)
            tryVerify(() => !sheet.ratingState.loading, 10000)
            tap(p, "speed-rating-star-5")
            tryVerify(() => !sheet.visible, 10000)
            compare(TestWorld.storedRating(), 5)
        }

        function test_devicesAreListedAndAnotherOneRemoved() {
            verify(TestWorld.signInDemo())
            const p = page("qrc:/qt/qml/Velmora/Account/DevicesPage.qml")
            tryVerify(() => p.pageState.devices.count > 1, 10000)
            verify(TestWorld.waitIdle())
            const before = p.pageState.devices.count
            compare(item(p, "devices_count").text, before + " / " + TestWorld.api.deviceLimit)
            let other = -1
            for (let i = 0; i < before; ++i) {
                if (p.pageState.devices.get(i).is_current !== true)
                    other = i
            }
            verify(other >= 0)
            mouseClick(findChild(item(p, "device-tile-" + other), "device_tile_tap"))
            tryCompare(Sheets, "openCount", 1)
            tap(p, "device_sheet_remove")
            tryCompare(p.pageState.devices, "count", before - 1, 10000)
            tryCompare(Sheets, "openCount", 0)
        }

        function test_aGuestsDeleteAsksFirst() {
            verify(TestWorld.signInGuest())
            const p = page("qrc:/qt/qml/Velmora/Account/UserPage.qml")
            tryVerify(() => p.pageState.loggedIn)
            compare(item(p, "user_name").serviceText, L10n.guest)
            tap(p, "user_delete_account_tap")
            const dialog = item(p, "user_guest_delete_dialog")
            tryCompare(dialog, "opened", true)
            compare(item(p, "confirm_dialog_message").text, L10n.dataStoredOnDeviceOnly)
            tap(p, "confirm_dialog_cancel")
            tryCompare(dialog, "visible", false)
            verify(TestWorld.api.isLoggedIn)
            tap(p, "user_delete_account_tap")
            tryCompare(dialog, "opened", true)
            tap(p, "confirm_dialog_confirm")
            tryVerify(() => !TestWorld.api.isLoggedIn, 10000)
            tryVerify(() => TestWorld.navigation().indexOf("go /profile") >= 0, 5000)
        }

        function test_anEmailAccountIsDeletedWithTheMailedCode() {
            verify(TestWorld.registerEmail("qml.leaving@velmora.test", "password-123"))
            const p = page("qrc:/qt/qml/Velmora/Account/UserPage.qml")
            tryVerify(() => p.pageState.loggedIn)
            tap(p, "user_delete_account_tap")
            tryVerify(() => p.pageState.deleteMode)
            verify(!item(p, "delete-username-notice").visible)
            p.pageState.password = "password-123"
            tap(p, "delete_continue_button")
            tryVerify(() => p.pageState.codeStep, 10000)
            tryVerify(() => item(p, "delete_code_step").visible)
            compare(item(p, "delete_code_email").text, "qml.leaving@velmora.test")
            const code = TestWorld.mailedCode("qml.leaving@velmora.test", "delete")
            compare(code.length, 6)
            const input = item(p, "delete_code_input")
            tryVerify(() => input.boxAt(0) && input.boxAt(0).activeFocus, 5000)
            for (let i = 0; i < code.length; ++i)
                keyClick(code.charCodeAt(i))
            tryVerify(() => !TestWorld.api.isLoggedIn, 10000)
        }

        function test_aUserNameAccountIsDeletedFromTheUserPage() {
            verify(TestWorld.registerUsername("qmlpage_user1", "password-789"))
            const p = page("qrc:/qt/qml/Velmora/Account/UserPage.qml")
            tryVerify(() => p.pageState.loggedIn)
            tap(p, "user_delete_account_tap")
            tryVerify(() => p.pageState.deleteMode)
            verify(item(p, "delete-username-notice").visible)
            verify(!item(p, "delete_continue_button").enabled)
            const field = item(p, "delete_password_field")
            field.forceActiveFocus()
            keyClick(Qt.Key_P)
            field.text = "password-789"
            p.pageState.password = field.text
            verify(item(p, "delete_continue_button").enabled)
            tap(p, "delete_continue_button")
            tryVerify(() => !TestWorld.api.isLoggedIn, 10000)
            tryVerify(() => TestWorld.navigation().indexOf("go /profile?showLoginGuide=true") >= 0, 5000)
        }
    

        function sceneX(it) { return it.mapToItem(null, 0, 0).x }

        // Right to left, the profile side's columns, tiles, texts and sheets take the other side.
        function test_rightToLeftMirrorsTheProfileSide() {
            host.LayoutMirroring.childrenInherit = true
            host.LayoutMirroring.enabled = true
            try {
                verify(TestWorld.signInDemo())
                const p = page("qrc:/qt/qml/Velmora/Account/ProfilePage.qml")
                tryVerify(() => item(p, "profile-membership-card").visible)
                verify(sceneX(item(p, "profile_account_slot")) > sceneX(item(p, "profile_settings_slot")))
                verify(sceneX(item(p, "profile-wallet-entry")) > sceneX(item(p, "profile-orders-entry")))
                verify(sceneX(item(p, "profile-theme-switch")) > sceneX(item(p, "profile-language-entry")))
                compare(item(p, "profile_card_name").effectiveHorizontalAlignment, Text.AlignRight)
                const badge = item(p, "profile_membership_badge")
                verify(sceneX(badge) > sceneX(item(p, "profile_card_name")) + item(p, "profile_card_name").width / 2)

                tap(p, "profile_language_tap")
                tryCompare(Sheets, "openCount", 1)
                const icon = item(p, "sheet_icon")
                tryVerify(() => sceneX(icon) > sceneX(item(p, "sheet_title")))
                Sheets.closeAction(null)
                tryCompare(Sheets, "openCount", 0)

                const u = page("qrc:/qt/qml/Velmora/Account/UserPage.qml")
                tryVerify(() => u.pageState.loggedIn)
                const row = item(u, "user-row-uid")
                const value = findChild(row, "user_info_value")
                // The label and value stay inside their row, on the left of the icon.
                verify(value.mapToItem(row, 0, 0).x >= 0)
                compare(value.effectiveHorizontalAlignment, Text.AlignRight)
                verify(sceneX(item(u, "user_back")) > sceneX(value))
            } finally {
                host.LayoutMirroring.enabled = false
            }
        }
    }
}
