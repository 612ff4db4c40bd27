import QtQuick
import Velmora.Account

// The code input's row of boxes: each box the repeater makes reads from here what it shows and
// how it is laid out.
Row {
    property VerificationCodeInputState boxState
    property real boxWidth
    property real boxHeight
    property real gap
    property real barSpace
    property bool hasError
    property color activeColor
}
