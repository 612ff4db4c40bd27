import QtQuick
import QtQuick.Window
import QtTest
import Velmora.Common
import Velmora.Testing

TestCase {
    id: test
    name: "MessageBar"
    when: windowShown

    Component {
        id: windowComponent
        Window {
            property alias root: root
            width: 390
            height: 844
            visible: true
            Item {
                id: root
                anchors.fill: parent
                MessageBarHost {}
            }
        }
    }

    property var win: null

    function init() {
        QrkMessenger.reset()
        win = createTemporaryObject(windowComponent, test)
        waitForRendering(win.contentItem)
        ScreenMetrics.update(win.root)
    }

    function bar() { return findChild(win.root, "message_bar") }

    function test_levelsColoursAndTheRootContext() {
        QrkMessenger.showErrorMessage(null, "Network error")  // no context: the root's
        verify(bar().visible)
        compare(findChild(win.root, "message_bar_text").text, "Network error")
        compare(bar().color, Theme.error)
        compare(findChild(win.root, "message_bar_text").color, Theme.onError)
        compare(findChild(win.root, "message_bar_icon").glyph.codePoint, 0xF06A)
        QrkMessenger.showSuccessMessage(null, "Saved")
        TestClock.advance(250)
        compare(bar().color, Theme.success)
        compare(findChild(win.root, "message_bar_icon").glyph.style, 1)  // regular check circle
    }

    function test_aNewBarReplacesTheOlderOneAndClosesOnTime() {
        QrkMessenger.showErrorMessage(win.root, "first")
        TestClock.advance(300)
        QrkMessenger.showInfoMessage(win.root, "second")
        compare(QrkMessenger.barMessage, "first")
        compare(QrkMessenger.barPhase, QrkMessenger.Closing)
        TestClock.advance(250)
        compare(findChild(win.root, "message_bar_text").text, "second")
        compare(QrkMessenger.barPhase, QrkMessenger.Entering)
        TestClock.advance(1249)  // 1499 ms after the info message
        compare(QrkMessenger.barPhase, QrkMessenger.Shown)
        TestClock.advance(1)
        compare(QrkMessenger.barPhase, QrkMessenger.Closing)
        TestClock.advance(250)
        compare(QrkMessenger.barVisible, false)
        tryCompare(bar(), "visible", false)
    }

    function test_longMessagesStopAfterTwoLines() {
        QrkMessenger.showWarningMessage(win.root, "This message is long enough to need more than two "
            + "lines in a phone-sized window, so the bar cuts it after the second line with an "
            + "ellipsis instead of growing without end.", 3000)
        const text = findChild(win.root, "message_bar_text")
        compare(text.lineCount, 2)
        verify(text.truncated)
        compare(bar().color, Theme.warning)
    }

    function test_anActionRunsItsCallback() {
        let taps = 0
        QrkMessenger.showInfoMessage(win.root, "Signed out", 3000,
                                     { label: "Sign in", callback: function() { taps++ } })
        TestClock.advance(250)
        const action = findChild(win.root, "message_bar_action")
        verify(action.visible)
        mouseClick(action)
        compare(taps, 1)
        TestClock.advance(2999)
        compare(QrkMessenger.barPhase, QrkMessenger.Shown)
        TestClock.advance(1)
        compare(QrkMessenger.barPhase, QrkMessenger.Closing)
    }
}
