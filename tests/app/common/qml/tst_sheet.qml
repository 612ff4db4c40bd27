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
        id: rowsComponent
        Column {
            InfoRow { objectName: "sheet_row"; label: "Order ID"; value: "60002" }
        }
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
        const sheet = findChild(win.anchorItem, "app_bottom_sheet")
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
        const s = open({ title: "Info", content: contentComponent, accent: Theme.success })
        compare(findChild(s.sheet, "sheet_icon").color, Theme.success)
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

    Component {
        id: pageComponent
        Item {
            id: page
            property string label: "Kept"
            anchors.fill: parent
            property Component body: Component {
                Text { objectName: "page_bound_body"; text: page.label }
            }
        }
    }

    // The window goes while the sheet is still sliding in, still sliding out, or fully open.
    function test_windowClosedWhileTheSheetAnimates_data() {
        return [
            { tag: "entering", phase: "enter" },
            { tag: "leaving", phase: "exit" },
            { tag: "open", phase: "open" },
        ]
    }
    function test_windowClosedWhileTheSheetAnimates(data) {
        const other = createTemporaryObject(windowComponent, test)
        waitForRendering(other.contentItem)
        const state = { settled: false }
        Sheets.showAppBottomSheet(other.anchorItem, { title: "Going", content: contentComponent,
                                                      action: actionComponent })
            .then(() => { state.settled = true }, () => { state.settled = true })
        const sheet = findChild(other.anchorItem, "app_bottom_sheet")
        verify(sheet)
        if (data.phase !== "enter") {
            tryCompare(sheet, "opened", true)
            if (data.phase === "exit") {
                sheet.close()
                verify(!sheet.opened)
            }
        }
        other.close()
        other.destroy()
        tryCompare(Sheets, "openCount", 0)
        wait(400)  // past the longest transition: nothing runs on the gone window
        // The caller hears the end of the sheet it opened.
        tryVerify(() => state.settled)
        // The sheets still open in a window that stays.
        const s = open({ title: "After", content: contentComponent })
        s.sheet.close()
        tryVerify(() => s.state.done)
    }

    // The page that opened the sheet goes mid-animation (its content bound to the page).
    function test_pageDestroyedWhileTheSheetAnimates_data() {
        return [
            { tag: "entering", phase: "enter" },
            { tag: "leaving", phase: "exit" },
        ]
    }
    function test_pageDestroyedWhileTheSheetAnimates(data) {
        const page = pageComponent.createObject(win.anchorItem)
        const state = { settled: false }
        Sheets.showAppBottomSheet(page, { title: "Page", content: page.body })
            .then(() => { state.settled = true }, () => { state.settled = true })
        const sheet = findChild(win.anchorItem, "app_bottom_sheet")
        verify(sheet)
        compare(findChild(sheet, "page_bound_body").text, "Kept")
        if (data.phase === "exit") {
            tryCompare(sheet, "opened", true)
            sheet.close()
        }
        page.destroy()
        wait(0)
        wait(400)
        tryVerify(() => state.settled)
        tryCompare(Sheets, "openCount", 0)
    }
    // Opened from a page laid out right to left, the sheet mirrors: the icon at the right end of
    // the head, a row's label at the right and its value at the left.
    function test_aSheetFromAMirroredPageIsMirrored() {
        win.anchorItem.LayoutMirroring.enabled = true
        win.anchorItem.LayoutMirroring.childrenInherit = true
        const s = open({ title: "Details", icon: Icons.globe, content: rowsComponent })
        const icon = findChild(s.sheet, "sheet_icon")
        verify(icon.mapToItem(s.sheet.contentItem, 0, 0).x > s.sheet.width / 2)
        const row = findChild(s.sheet, "sheet_row")
        verify(findChild(row, "info_row_label").x > findChild(row, "info_row_value").x)
        s.sheet.close()
        tryVerify(() => s.state.done)

        win.anchorItem.LayoutMirroring.enabled = false
        const t = open({ title: "Details", icon: Icons.globe, content: rowsComponent })
        verify(findChild(t.sheet, "sheet_icon").mapToItem(t.sheet.contentItem, 0, 0).x < t.sheet.width / 2)
        const plain = findChild(t.sheet, "sheet_row")
        verify(findChild(plain, "info_row_label").x < findChild(plain, "info_row_value").x)
        t.sheet.close()
        tryVerify(() => t.state.done)
    }
}
