import QtQuick
import Velmora.Common

// Text from the service (a notice, a product, a user or device name, ...). It is shown as plain
// text, its direction controls dropped and the whole isolated, so that no override in it can
// turn its reading order round; at most `maxLength` characters reach the layout, and it stays
// inside its box: one line cut with an ellipsis, or with `wrapMode` set, wrapped to its width
// (up to `maximumLineCount` lines). Like a title, it sits on the page's reading side.
Text {
    property string serviceText
    property int maxLength: 2000

    text: ServiceTexts.display(serviceText, maxLength)
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignLeft
    elide: Text.ElideRight
    // One line unless it wraps (a line break from the service does not make a second line).
    maximumLineCount: wrapMode === Text.NoWrap ? 1 : 2147483647
}
