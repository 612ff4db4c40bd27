import QtQuick
import QtTest
import Velmora.Common
import Velmora.Account

// The six code boxes driven by keys and by the clipboard: focus moves, reports and completion.
Item {
    id: host
    width: 480
    height: 200

    Component {
        id: inputComponent
        VerificationCodeInput {
            width: 460
            property var changes: []
            property var completions: []
            onChanged: (code) => changes.push(code)
            onCompleted: (code) => completions.push(code)
        }
    }
    // Puts a text on the clipboard through a hidden editor.
    TextEdit {
        id: clip
        visible: false
        function put(t) { text = t; selectAll(); copy() }
    }

    TestCase {
        name: "VerificationCodeInput"
        when: windowShown

        function init() { failOnWarning(/.+/) }
        function initTestCase() { ScreenMetrics.updateSize(390, 844) }

        function make() {
            const input = createTemporaryObject(inputComponent, host)
            input.focusFirst()
            return input
        }
        function focused(input) {
            for (let i = 0; i < 6; ++i)
                if (input.boxAt(i).activeFocus)
                    return i
            return -1
        }
        function boxes(input) {
            let all = []
            for (let i = 0; i < 6; ++i)
                all.push(input.boxAt(i).text)
            return all.join(",")
        }

        function test_typingMovesOnAndCompletesAfterTheLastChange() {
            const input = make()
            compare(focused(input), 0)
            const digits = "482913"
            for (let i = 0; i < 6; ++i) {
                keyClick(digits[i])
                compare(input.changes[i], digits.substring(0, i + 1))
                compare(focused(input), Math.min(i + 1, 5))
            }
            compare(input.changes.length, 6)
            compare(input.completions, ["482913"])
            compare(input.code, "482913")
        }

        function test_pasteWithSeparatorsFillsEveryBoxOnce() {
            const input = make()
            clip.put("12-34 56")
            input.boxAt(0).paste()
            compare(boxes(input), "1,2,3,4,5,6")
            compare(focused(input), 5)
            compare(input.changes, ["123456"])
            compare(input.completions, ["123456"])
        }

        function test_shortAndLongAndEmptyPastes_data() {
            return [
                { tag: "three", paste: "123", boxes: "1,2,3,,,", focus: 3, changes: ["123"], done: [] },
                { tag: "seven", paste: "1234567", boxes: "1,2,3,4,5,6", focus: 5,
                  changes: ["123456"], done: ["123456"] },
                { tag: "letters", paste: "abc", boxes: ",,,,,", focus: 0, changes: [], done: [] },
            ]
        }
        function test_shortAndLongAndEmptyPastes(row) {
            const input = make()
            clip.put(row.paste)
            input.boxAt(0).paste()
            compare(boxes(input), row.boxes)
            compare(focused(input), row.focus)
            compare(input.changes, row.changes)
            compare(input.completions, row.done)
        }

        function test_deletingMovesBackAndAnEmptyBoxStays() {
            const input = make()
            for (const d of "1234")
                keyClick(d)
            compare(focused(input), 4)
            keyClick(Qt.Key_Backspace)   // box 5 is empty: nothing happens
            compare(focused(input), 4)
            compare(input.changes.length, 4)
            input.boxAt(3).forceActiveFocus()
            input.boxAt(3).cursorPosition = 1
            keyClick(Qt.Key_Backspace)
            compare(input.code, "123")
            compare(focused(input), 2)
            compare(input.changes[input.changes.length - 1], "123")
        }

        function test_aSecondDigitInAFullBoxIsAPaste() {
            const input = make()
            keyClick("3")
            input.boxAt(0).forceActiveFocus()
            input.boxAt(0).cursorPosition = 1
            keyClick("7")
            compare(boxes(input), "3,7,,,,")
            compare(focused(input), 2)
        }

        function test_refillingAMiddleBoxReportsButDoesNotComplete() {
            const input = make()
            for (const d of "123456")
                keyClick(d)
            compare(input.completions.length, 1)
            input.boxAt(2).forceActiveFocus()
            input.boxAt(2).selectAll()
            keyClick("9")
            compare(input.code, "129456")
            compare(input.changes[input.changes.length - 1], "129456")
            compare(input.completions.length, 1)
        }

        function test_clearEmptiesAndFocusesTheFirstBox() {
            const input = make()
            for (const d of "123")
                keyClick(d)
            input.clear()
            compare(input.code, "")
            compare(focused(input), 0)
        }

        function test_errorLookTakesTheErrorColour() {
            const input = make()
            input.hasError = true
            const box = findChild(input, "code_box_2")
            compare(box.border.color, Theme.error)
            compare(box.border.width, 2)
        }
    }
}
