import QtQuick
import QtQuick.Controls.Material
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
    function boxAt(i) { return boxes.itemAt(i) ? boxes.itemAt(i).input : null }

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

    Row {
        id: row
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        scale: root.fit
        transformOrigin: Item.Top

        Repeater {
            id: boxes
            model: root.length

            Item {
                id: slot
                required property int index
                readonly property alias input: input
                readonly property real lead: index === 3 ? root.barSpace
                                                         : (index === 0 ? 0 : root.gap)
                width: lead + root.boxWidth
                height: root.boxHeight

                Rectangle {
                    visible: slot.index === 3
                    width: Sizes.space20
                    height: ScreenMetrics.metrics.scaledSize(3)
                    radius: 1.5
                    x: Sizes.space8
                    // Slightly above the middle.
                    y: (root.boxHeight - height) / 2 * (1 - 0.15)
                    color: Theme.withAlpha(Theme.onSurface, 0.3)
                }

                Rectangle {
                    id: box
                    objectName: "code_box_" + slot.index
                    x: slot.lead
                    width: root.boxWidth
                    height: root.boxHeight
                    radius: 12
                    color: Theme.withAlpha(Theme.surfaceContainerHighest, 0.8)
                    border.width: root.hasError || input.activeFocus ? 2 : 1
                    border.color: root.hasError ? Theme.error
                                  : input.activeFocus ? root.activeColor
                                  : Theme.withAlpha(Theme.outline, 0.2)

                    TextInput {
                        id: input
                        objectName: "code_input_" + slot.index
                        anchors.fill: parent
                        horizontalAlignment: TextInput.AlignHCenter
                        verticalAlignment: TextInput.AlignVCenter
                        text: boxState.boxes[slot.index]
                        color: Theme.onSurface
                        selectionColor: Theme.withAlpha(Theme.primary, 0.3)
                        font.pixelSize: ScreenMetrics.metrics.scaledFontSizeClamped(24, 1.3)
                        font.weight: 700
                        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                        activeFocusOnTab: true
                        clip: true
                        Accessible.name: (slot.index + 1) + " / " + root.length

                        onTextEdited: {
                            boxState.edit(slot.index, text)
                            text = Qt.binding(() => boxState.boxes[slot.index])
                            cursorPosition = text.length
                        }
                        Keys.onReturnPressed: (event) => {
                            if (slot.index < root.length - 1)
                                root.boxAt(slot.index + 1).forceActiveFocus()
                            else
                                event.accepted = false
                        }
                        Keys.onEnterPressed: (event) => {
                            if (slot.index < root.length - 1)
                                root.boxAt(slot.index + 1).forceActiveFocus()
                            else
                                event.accepted = false
                        }
                    }
                }
            }
        }
    }
}
