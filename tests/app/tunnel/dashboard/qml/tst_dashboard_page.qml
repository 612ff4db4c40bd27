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

    Component {
        id: cardComponent
        ConnectControl {
            width: 300
            height: 300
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
        compare(String(list.itemAtIndex(2).color), Theme.logError)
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

    function test_the_page_and_its_sheets_show_that_they_scroll() {
        const page = openPage()
        const win = page.Window.window
        win.height = 593
        TestClock.advance(100)
        verify(findChild(page, "scroll_cue").visible)
        // A sheet whose content is taller than its usual share of a short window grows, so that
        // its content and its action are on screen.
        page.showRouteModeSheet()
        wait(450)  // the sheet slides in on real time
        const global = findChild(win.contentItem, "route-mode-option-global")
        const action = findChild(win.contentItem, "sheet_action_area")
        verify(global && action)
        const optionBottom = global.mapToItem(win.contentItem, 0, global.height).y
        const actionTop = action.mapToItem(win.contentItem, 0, 0).y
        verify(optionBottom <= actionTop, optionBottom + " > " + actionTop)
        verify(action.mapToItem(win.contentItem, 0, action.height).y <= win.height + 0.5)
        Sheets.closeAction(page)
        wait(300)
    }

    function test_the_caption_pill_keeps_words_whole_and_clear_of_the_figure() {
        const card = createTemporaryObject(cardComponent, testCase, { caption: "Disconnected" })
        verify(card)
        const pill = findChild(card, "connect-caption-pill")
        const visual = findChild(card, "connection-pose-disconnected").parent
        const overlapOfOneLine = visual.y + 7 + visual.areaHeight - pill.y
        // One long Tamil word: on one line, not broken inside it.
        card.caption = "\u0ba4\u0bc1\u0ba3\u0bcd\u0b9f\u0bbf\u0b95\u0bcd\u0b95\u0baa\u0bcd"
                       + "\u0baa\u0b9f\u0bcd\u0b9f\u0ba4\u0bc1"
        TestClock.advance(400)
        compare(pill.incoming.lineCount, 1)
        verify(pill.incoming.contentWidth <= pill.incoming.width + 0.5)
        verify(pill.width <= card.width)
        // Words that need two lines: the figure moves up with the pill.
        card.caption = "Verbindung wird gerade hergestellt, bitte warten"
        TestClock.advance(400)
        compare(pill.incoming.lineCount, 2)
        verify(visual.y + 7 + visual.areaHeight - pill.y <= overlapOfOneLine + 0.5)
    }
}
