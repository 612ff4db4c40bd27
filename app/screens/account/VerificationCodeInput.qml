import QtQuick
import Velmora.Common
import Velmora.Account

// Six one-digit boxes for a mailed code, in two groups of three around a short bar. Typing moves
// the focus on (deleting moves it back); a pasted code, separators and all, fills the boxes. The
// owner reads `code`, calls clear() and focusFirst(), and hears `changed` and `completed`.
// A code reads left to right in every language.
Item {
    id: root

    readonly property int length: boxState.length
    readonly property string code: boxState.code
    property color activeColor: Theme.primary
    property bool hasError: false

    signal changed(string code)
    signal completed(string code)

    function clear() { boxState.clear() }
    function focusFirst() { boxState.focusFirst() }
    function boxAt(i) {
        const box = boxes.itemAt(i) as VerificationCodeBox
        return box ? box.input : null
    }

    readonly property real boxWidth: ScreenMetrics.metrics.scaledSize(42)
    readonly property real boxHeight: ScreenMetrics.metrics.scaledSize(56)
    readonly property real gap: Sizes.space2
    readonly property real barSpace: Sizes.space20 + 2 * Sizes.space8
    readonly property real naturalWidth: 6 * boxWidth + 4 * gap + barSpace
    readonly property real sideInset: ScreenMetrics.metrics.scaledInsetsSymmetric(16, 0).left
    // The row shrinks to fit a narrow space and never grows.
    readonly property real fit: Math.min(1, Math.max(0, width - 2 * sideInset) / naturalWidth)

    implicitWidth: naturalWidth + 2 * sideInset
    implicitHeight: boxHeight * fit

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    VerificationCodeInputState {
        id: boxState
        onChanged: (code) => root.changed(code)
        onCompleted: (code) => root.completed(code)
        onFocusRequested: (i) => {
            const input = root.boxAt(i)
            if (input)
                input.forceActiveFocus()
        }
    }

    VerificationCodeRow {
        id: row
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        scale: root.fit
        transformOrigin: Item.Top
        boxState: boxState
        boxWidth: root.boxWidth
        boxHeight: root.boxHeight
        gap: root.gap
        barSpace: root.barSpace
        hasError: root.hasError
        activeColor: root.activeColor

        Repeater {
            id: boxes
            model: root.length
            VerificationCodeBox {}
        }
    }
}
