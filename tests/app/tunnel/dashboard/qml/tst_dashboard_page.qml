import QtQuick
import QtQuick.Controls.Material
import QtQuick.Window
import QtTest
import Velmora.Common
import Velmora.L10n
import Velmora.Dashboard
import Velmora.Testing

// The dashboard page offscreen over the scripted tunnel: the connect control's visual states and
// captions, the status block, the service-log panel, the long-connect prompt and its timing.
TestCase {
    id: testCase
    name: "DashboardPage"
    when: windowShown
    width: 420
    height: 900

    Component {
        id: windowComponent
        Window {
            property alias page: page
            width: 420
            height: 900
            visible: true
            DashboardPage { id: page; anchors.fill: parent }
        }
    }

    function shot(item, name) {
        if (TestWorld.shotsDir.length === 0)
            return
        wait(700)  // the transitions run on real time
        const image = grabImage(item)
        image.save(TestWorld.shotsDir + "/" + name + ".png")
    }

    function openPage() {
        const win = createTemporaryObject(windowComponent, testCase)
        verify(win)
        waitForRendering(win.contentItem)
        ScreenMetrics.update(win.page)
        TestClock.advance(600)
        return win.page
    }

    function init() {
        TestWorld.tunnel.setState("STOPPED")
        TestWorld.tunnel.setLines([])
        TestWorld.setDark(false)
        QrkMessenger.reset()
    }

    function test_visual_states_and_captions() {
        const page = openPage()
        const pill = findChild(page, "connect-caption-pill")
        verify(pill)
        compare(pill.shownText, "Disconnected")
        compare(findChild(page, "dashboard-status-text").text, "Disconnected")
        compare(findChild(page, "dashboard-status-toggle").text, "Connect")
        verify(findChild(page, "connection-pose-disconnected"))
        shot(page, "dashboard-idle-light")

        // The card's caption turns in the same turn as the status block, not a frame later.
        TestWorld.tunnel.setState("STARTING")
        compare(findChild(page, "dashboard-status-text").text, "Connecting...")
        compare(pill.shownText, "Connecting...")
        TestClock.advance(600)
        verify(findChild(page, "connection-pose-connecting"))
        const control = findChild(page, "connect-control")
        compare(control.active, false)
        shot(page, "dashboard-connecting-light")

        TestWorld.tunnel.setState("STARTED")
        TestClock.advance(600)
        verify(findChild(page, "connection-pose-connected"))
        compare(pill.shownText, "Connected")
        compare(findChild(page, "dashboard-status-toggle").text, "Disconnect")
        compare(control.active, true)
        compare(control.pulse, 0)
        TestWorld.setDark(true)
        TestClock.advance(400)
        shot(page, "dashboard-connected-dark")
    }

    function test_title_follows_the_width() {
        const page = openPage()
        const header = findChild(page, "dashboard-header")
        compare(header.title, "Velmora")
        page.Window.window.width = 820
        tryCompare(header, "title", "Dashboard")
        page.Window.window.width = 819
        tryCompare(header, "title", "Velmora")
    }

    function test_tap_without_an_account_provider_says_service_unavailable() {
        const page = openPage()
        const control = findChild(page, "connect-control")
        compare(control.active, true)
        mouseClick(findChild(page, "connect-tap-surface"))
        TestClock.advance(100)
        compare(TestWorld.message, "Service unavailable")
        compare(TestWorld.tunnel.startCount(), 0)
        // A tap leaves no focus ring around the card; the keyboard's focus draws one.
        compare(control.activeFocus, false)
        control.forceActiveFocus(Qt.TabFocusReason)
        verify(Qt.colorEqual(findChild(control, "connect-card-frame").focusColor, Theme.primary))
    }

    function test_service_log_panel() {
        for (let i = 0; i < 5; ++i)
            TestWorld.store.registerHiddenTap()
        compare(TestWorld.store.showServiceLogs, true)
        TestWorld.tunnel.setLines(["[I] core ready", "[W] slow node", "[E] refused", "[D] detail"])
        const page = openPage()
        const panel = findChild(page, "service-log-panel")
        verify(panel)
        compare(findChild(page, "service-log-copy").visible, false)
        mouseClick(panel, 40, 20)
        TestClock.advance(300)
        verify(findChild(page, "service-log-copy").visible)
        compare(findChild(page, "service-log-count").text, "4 log entries")
        const list = findChild(page, "service-log-list")
        compare(list.count, 4)
        compare(list.itemAtIndex(2).text, "[E] refused")
        compare(String(list.itemAtIndex(2).color), "#ef5350")
        TestWorld.tunnel.setLines(["[I] core ready", "[W] slow node", "[E] refused", "[D] detail",
                                   "[I] more"])
        compare(list.count, 5)
        const flick = findChild(page, "refreshable_page_scroll")
        flick.contentY = Math.max(0, flick.contentHeight - flick.height)
        TestClock.advance(100)
        shot(page, "dashboard-log-panel-light")
        mouseClick(findChild(page, "service-log-copy"))
        TestClock.advance(50)
        compare(TestWorld.message, "Logs copied to clipboard")
    }

    function test_long_connect_prompt_opens_after_five_seconds_and_closes_when_up() {
        const page = openPage()
        TestWorld.tunnel.setState("STARTING")
        TestClock.advance(4900)
        compare(page.dashboardState.promptOpen, false)
        TestClock.advance(200)
        compare(page.dashboardState.promptOpen, true)
        const prompt = page.promptDialog
        tryCompare(prompt, "opened", true)
        shot(page.Window.window.contentItem, "dashboard-long-connect-prompt-light")
        TestWorld.tunnel.setState("STARTED")
        compare(page.dashboardState.promptOpen, false)
        tryCompare(prompt, "visible", false)
        // A new attempt may show it again; one that comes up within 5 s does not.
        TestWorld.tunnel.setState("STOPPED")
        TestWorld.tunnel.setState("STARTING")
        TestClock.advance(3000)
        TestWorld.tunnel.setState("STARTED")
        TestClock.advance(5000)
        compare(page.dashboardState.promptOpen, false)
    }
}
