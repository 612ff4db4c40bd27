import QtQuick

// A title: plain text on one line, cut with an ellipsis, on the page's reading side whatever the
// script of its text. Text left to itself aligns by its script (a Latin name would sit at the
// left of a right-to-left page); an explicit alignment follows the layout's mirroring instead.
Text {
    horizontalAlignment: Text.AlignLeft
    textFormat: Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 1
}
