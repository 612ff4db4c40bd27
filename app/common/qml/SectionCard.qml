import QtQuick
import Velmora.Common

// A titled card of a detail sheet: the title (with an optional icon) in the primary colour, a
// line, then the children, each centred, inset by 16. Without a title or an icon the card has no
// head (nor its line).
Rectangle {
    id: root

    property string title
    property iconGlyph icon
    default property alias items: body.data
    readonly property insets headPad: ScreenMetrics.metrics.scaledInsetsOnly(16, 16, 16, 12)
    readonly property insets bodyPad: Sizes.insets16
    readonly property bool hasHead: title.length > 0 || !icon.isNull
    readonly property real headHeight: hasHead ? head.height + 1 : 0

    implicitWidth: 320
    implicitHeight: headHeight + bodyPad.top + body.height + bodyPad.bottom
    color: Theme.surface
    radius: Sizes.radius16
    border.width: 1
    border.color: Theme.withAlpha(Theme.outline, 0.1)

    Item {
        id: head
        visible: root.hasHead
        width: parent.width
        height: root.headPad.top + Math.max(headIcon.visible ? headIcon.height : 0,
                                             headTitle.implicitHeight) + root.headPad.bottom
        AppIcon {
            id: headIcon
            anchors.left: parent.left
            anchors.leftMargin: root.headPad.left
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: (root.headPad.top - root.headPad.bottom) / 2
            visible: !root.icon.isNull
            glyph: root.icon
            size: Sizes.icon18
            color: Theme.primary
        }
        Text {
            id: headTitle
            objectName: "section_card_title"
            anchors.left: parent.left
            anchors.leftMargin: headIcon.visible
                                ? root.headPad.left + headIcon.width + Sizes.space8
                                : root.headPad.left
            anchors.right: parent.right
            anchors.rightMargin: root.headPad.right
            horizontalAlignment: Text.AlignLeft
            anchors.verticalCenter: headIcon.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.primary
            font.pixelSize: Sizes.font16
            font.weight: 600
        }
    }
    Rectangle {
        visible: root.hasHead
        y: head.height
        width: parent.width
        height: 1
        color: Theme.withAlpha(Theme.outline, 0.1)
    }
    Column {
        id: body
        x: root.bodyPad.left
        y: root.headHeight + root.bodyPad.top
        width: parent.width - root.bodyPad.left - root.bodyPad.right
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i) {
                const child = children[i]
                child.x = Qt.binding(() => (body.width - child.width) / 2)
            }
        }
    }
}
