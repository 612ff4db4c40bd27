import QtQuick
import QtQuick.Controls
import Velmora.Common

// One row of the user page's account card: a tinted circle with the icon, the label over the
// value, and a copy icon when the row can be copied.
Item {
    id: root

    property iconGlyph icon
    property string label
    property string value
    property color valueColour: Theme.onSurface
    property bool copyable: false

    signal copy()

    function s(x) { return ScreenMetrics.metrics.scaledSize(x) }

    width: parent ? parent.width : 320
    height: visible ? Math.max(circle.height, texts.implicitHeight) + 2 * Sizes.space12 : 0

    Rectangle {
        id: circle
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: root.s(36)
        height: width
        radius: width / 2
        color: Theme.withAlpha(Theme.primary, 0.1)
        AppIcon {
            anchors.centerIn: parent
            glyph: root.icon
            size: Sizes.icon15
            color: Theme.primary
        }
    }
    Column {
        id: texts
        anchors.left: circle.right
        anchors.leftMargin: Sizes.space12
        anchors.right: copyButton.visible ? copyButton.left : parent.right
        anchors.rightMargin: Sizes.space8
        anchors.verticalCenter: parent.verticalCenter
        spacing: Sizes.space2
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: root.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.secondaryText
            font.pixelSize: Sizes.font12
        }
        Text {
            objectName: "user_info_value"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: root.value
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.valueColour
            font.pixelSize: Sizes.font14
            font.weight: 500
        }
    }
    ToolButton {
        id: copyButton
        objectName: "user_info_copy"
        visible: root.copyable
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: root.s(36)
        height: width
        padding: 0
        contentItem: AppIcon { glyph: Icons.copy; size: 15; color: Theme.secondaryText }
        onClicked: root.copy()
    }
}
