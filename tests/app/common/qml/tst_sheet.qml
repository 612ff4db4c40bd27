import QtQuick
import QtQuick.Window
import QtTest
import Velmora.Common

TestCase {
    id: test
    name: "BottomSheet"
    when: windowShown

    Component {
        id: windowComponent
        Window {
            property alias anchorItem: anchorItem
            width: 390
            height: 844
            visible: true
            Item { id: anchorItem; anchors.fill: parent }
        }
    }
    Component {
        id: contentComponent
        Rectangle { objectName: "sheet_body"; color: "transparent" }
    }
    Component {
        id: actionComponent
        SheetActionButton { objectName: "sheet_ok"; label: "OK"; closesSheet: true }
    }

    property var win: null

    function init() {
        win = createTemporaryObject(windowComponent, test)
        waitForRendering(win.contentItem)
        ScreenMetrics.update(win.anchorItem)
        tryCompare(ScreenMetrics, "width", 390)
    }

    function open(options) {
        const state = { done: false, value: "unset" }
        Sheets.showAppBottomSheet(win.anchorItem, options).then(function(v) {
            state.value = v
            state.done = true
        })
        tryCompare(Sheets, "openCount", 1)
        const sheet = findChild(win.contentItem, "app_bottom_sheet")
        verify(sheet)
        tryCompare(sheet, "opened", true)
        return { state: state, sheet: sheet }
    }

    function test_heightIsSeventyPercentCappedAtNineSixteenths() {
        const s = open({ title: "Route mode", icon: Icons.globe, content: contentComponent,
                         action: actionComponent })
        compare(s.sheet.askedHeight, 844 * 0.7)
        compare(s.sheet.height, 844 * 9 / 16)
        compare(s.sheet.width, 390)
        compare(findChild(s.sheet, "sheet_title").text, "Route mode")
        // Without an accent the handle, the icon and the line use primary.
        compare(findChild(s.sheet, "sheet_icon").color, Theme.primary)
        compare(findChild(s.sheet, "sheet_handle").color, Theme.withAlpha(Theme.primary, 0.3))
        compare(findChild(s.sheet, "sheet_head_line").color, Theme.withAlpha(Theme.primary, 0.15))
        // The content fills what the head and the action area leave.
        const body = findChild(s.sheet, "sheet_body")
        verify(body.height > 100)
        compare(body.width, 390)
        // The action closes it without a value.
        mouseClick(findChild(s.sheet, "sheet_ok"))
        tryVerify(() => s.state.done)
        compare(s.state.value, undefined)
        tryCompare(Sheets, "openCount", 0)
    }

    function test_tapOutsideClosesWithoutAValue() {
        const s = open({ title: "Info", content: contentComponent, accent: "#4CAF50" })
        compare(findChild(s.sheet, "sheet_icon").color, "#4caf50")
        mouseClick(win.contentItem, 200, 100)
        tryVerify(() => s.state.done)
        compare(s.state.value, undefined)
    }

    function test_closeWithAValueAndCloseAction() {
        let s = open({ title: "Pick", content: contentComponent })
        s.sheet.closeWith("global")
        tryVerify(() => s.state.done)
        compare(s.state.value, "global")

        s = open({ title: "Again", content: contentComponent })
        Sheets.closeAction(win.anchorItem)  // the opener's context: the latest sheet closes
        tryVerify(() => s.state.done)
        compare(s.state.value, undefined)
    }

    function test_longTitleIsOneLineWithAnEllipsis() {
        const s = open({ title: "A sheet title that is much longer than the row that holds it",
                         content: contentComponent })
        const title = findChild(s.sheet, "sheet_title")
        compare(title.lineCount, 1)
        verify(title.truncated)
        s.sheet.close()
        tryVerify(() => s.state.done)
    }
}
