import QtQuick
import Velmora.Common

// One label and value of a detail sheet: the label at 2/5 in the secondary text colour, the
// value (or `valueView`) at 3/5, right-aligned (both sides swapped right to left).
Item {
    id: root

    property string label
    property string value
    property Item valueView

    readonly property real gap: Sizes.space16
    readonly property real bottomInset: Sizes.space8
    readonly property real labelWidth: (width - gap) * 2 / 5

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: Math.max(labelText.implicitHeight,
                             valueView ? valueView.height : valueText.implicitHeight) + bottomInset

    Text {
        id: labelText
        objectName: "info_row_label"
        anchors.left: parent.left
        width: root.labelWidth
        horizontalAlignment: Text.AlignLeft
        text: root.label
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.secondaryText
        font.pixelSize: Theme.bodySize
    }
    Text {
        id: valueText
        objectName: "info_row_value"
        anchors.right: parent.right
        width: root.width - root.labelWidth - root.gap
        visible: !root.valueView
        text: root.value
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignRight
        color: Theme.onSurface
        font.pixelSize: Theme.bodySize
        font.weight: 500
    }
    Item {
        anchors.right: parent.right
        width: root.width - root.labelWidth - root.gap
        height: root.valueView ? root.valueView.height : 0
        children: root.valueView ? [root.valueView] : []
    }
}
