import QtQuick
import QtQuick.Controls.Material

// A multi-line message field: text wraps, at most `maximumLength` characters are kept, and Tab
// and Shift+Tab move the focus on instead of typing a tab character, so the keyboard reaches
// the buttons after it. Name it for a screen reader by its label with Accessible.name.
TextArea {
    id: field

    property int maximumLength: 1000

    wrapMode: TextEdit.Wrap
    horizontalAlignment: TextEdit.AlignLeft
    onTextChanged: if (length > maximumLength) remove(maximumLength, length)
    Keys.onTabPressed: field.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    Keys.onBacktabPressed: field.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
}
