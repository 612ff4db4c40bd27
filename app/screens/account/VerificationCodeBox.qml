import QtQuick
import Velmora.Common
import Velmora.Account

// One box of the code input (the fourth with the bar before it); made by the row's repeater, it
// reads its digit, its size and its frame from the row it sits in.
Item {
    id: slot
    required property int index
    readonly property VerificationCodeRow row: parent as VerificationCodeRow
    readonly property alias input: input
    readonly property real lead: index === 3 ? row.barSpace : (index === 0 ? 0 : row.gap)
    width: lead + row.boxWidth
    height: row.boxHeight

    // Enter in a box moves on to the next one; the last box passes it on.
    function enterPressed(event) {
        if (slot.index < slot.row.boxState.length - 1)
            slot.row.boxState.focusBox(slot.index + 1)
        else
            event.accepted = false
    }

    Rectangle {
        visible: slot.index === 3
        width: Sizes.space20
        height: ScreenMetrics.metrics.scaledSize(3)
        radius: 1.5
        x: Sizes.space8
        // Slightly above the middle.
        y: (slot.row.boxHeight - height) / 2 * (1 - 0.15)
        color: Theme.withAlpha(Theme.onSurface, 0.3)
    }

    Rectangle {
        id: box
        objectName: "code_box_" + slot.index
        x: slot.lead
        width: slot.row.boxWidth
        height: slot.row.boxHeight
        radius: 12
        color: Theme.withAlpha(Theme.surfaceContainerHighest, 0.8)
        border.width: slot.row.hasError || input.activeFocus ? 2 : 1
        border.color: slot.row.hasError ? Theme.error
                      : input.activeFocus ? slot.row.activeColor
                      : Theme.withAlpha(Theme.outline, 0.2)

        TextInput {
            id: input
            objectName: "code_input_" + slot.index
            anchors.fill: parent
            horizontalAlignment: TextInput.AlignHCenter
            verticalAlignment: TextInput.AlignVCenter
            text: slot.row.boxState.boxes[slot.index]
            color: Theme.onSurface
            selectionColor: Theme.withAlpha(Theme.primary, 0.3)
            font.pixelSize: ScreenMetrics.metrics.scaledFontSizeClamped(24, 1.3)
            font.weight: 700
            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
            activeFocusOnTab: true
            clip: true
            Accessible.name: (slot.index + 1) + " / " + slot.row.boxState.length

            onTextEdited: {
                slot.row.boxState.edit(slot.index, text)
                text = Qt.binding(() => slot.row.boxState.boxes[slot.index])
                cursorPosition = text.length
            }
            Keys.onReturnPressed: (event) => slot.enterPressed(event)
            Keys.onEnterPressed: (event) => slot.enterPressed(event)
        }
    }
}
