import QtQuick
import QtTest
import Velmora.Common

Item {
    id: stage
    width: 800
    height: 600

TestCase {
    id: test
    name: "ServiceText"
    when: windowShown

    readonly property string huge: {
        let s = "Premium "
        while (s.length < 100 * 1024)
            s += s
        return s.slice(0, 100 * 1024)
    }
    readonly property string unbroken: "x".repeat(100 * 1024)

    Component {
        id: cardComponent
        Rectangle {
            property alias label: label
            width: 240
            height: 120
            ServiceText {
                id: label
                x: 12
                width: parent.width - 24
                font.pixelSize: 16
            }
        }
    }

    function test_hugeTextStaysInsideItsBox_data() {
        return [
            { tag: "one line, words", text: test.huge, wrap: Text.NoWrap, lines: 1 },
            { tag: "one line, no break", text: test.unbroken, wrap: Text.NoWrap, lines: 1 },
            { tag: "three lines, words", text: test.huge, wrap: Text.Wrap, lines: 3 },
            { tag: "three lines, no break", text: test.unbroken, wrap: Text.Wrap, lines: 3 },
        ]
    }

    function test_hugeTextStaysInsideItsBox(data) {
        const card = createTemporaryObject(cardComponent, stage)
        card.label.wrapMode = data.wrap
        card.label.maximumLineCount = data.lines
        card.label.serviceText = data.text
        const label = card.label
        verify(label.text.length <= label.maxLength + 3, "length given to layout " + label.text.length)
        verify(label.lineCount <= data.lines, "lines " + label.lineCount)
        verify(label.truncated)
        verify(label.contentWidth <= label.width + 0.5, "width " + label.contentWidth)
        verify(label.x + label.contentWidth <= card.width, "outside the card")
        // The height it asks for is that of its lines, not of the whole text.
        const oneLine = label.font.pixelSize * 2
        verify(label.implicitHeight <= data.lines * oneLine, "height " + label.implicitHeight)
        verify(label.contentHeight <= data.lines * oneLine, "content height " + label.contentHeight)
    }

    function test_overrideIsDroppedAndTheTextIsolated() {
        const card = createTemporaryObject(cardComponent, stage)
        card.label.serviceText = "Summary\u202Egnp.exe"
        compare(card.label.text, "\u2068Summarygnp.exe\u2069")
        compare(card.label.textFormat, Text.PlainText)
        card.label.serviceText = "<b>bold</b>"
        compare(card.label.text, "\u2068<b>bold</b>\u2069")
        card.label.serviceText = ""
        compare(card.label.text, "")
    }
}
}
