import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n

// The app's modal bottom sheet: a drag handle and a head with icon and title in the accent
// colour, the content filling the height that is left, and the action button at the foot.
// It asks for 70 % of the window height; like a sheet that is not scroll-controlled it is capped
// at 9/16 of the height, unless its content and action need more (then it grows, up to a gap
// below the window's top), and at most 640 wide. Closed by a tap outside, a downward drag,
// Escape, closeWith(result) or (without a result) close(). It sits in the window's overlay,
// outside the page's tree, so it takes its direction from `origin` (the item that opened it) or
// from `pageMirrored` set by the opener.
// The screens' own sheets are built on it too: they may show a close button at the end of the
// title row (`closable`), ask for their own height (`preferredHeight`, capped like the rest) and
// name the title and the close button for their tests (`titleName`, `closeName`).
Popup {
    id: root

    property string title
    property iconGlyph icon
    property color accent: Theme.primary
    property Item sheetContent
    property Item action
    // False hides the action area (a sheet whose action does not apply to what it shows now).
    property bool actionShown: true
    property var result: undefined
    property Item origin
    property bool pageMirrored: origin ? origin.LayoutMirroring.enabled : false
    property bool closable: false
    property bool closeEnabled: true
    // False: a drag does not move or close it (a sheet that must close itself).
    property bool draggable: true
    // False: it opens and closes in place, without sliding (the screens' own sheets, which tests
    // and users act on as soon as they are open).
    property bool slidesIn: true
    property string titleName: "sheet_title"
    property string closeName: "sheet_close"
    // Below zero: the standard height above.
    property real preferredHeight: -1

    readonly property real windowHeight: parent ? parent.height : 0
    readonly property real askedHeight: windowHeight * 0.7
    readonly property real heightCap: windowHeight * 9 / 16
    // What the head, the content at its own height and the action need. Content that is taller
    // than the cap lets the sheet grow up to a gap below the window's top, so that its content
    // and its action open on screen; what is taller still scrolls inside the content.
    readonly property real contentNeeds: {
        const c = root.sheetContent
        if (!c)
            return 0
        if (c.implicitHeight > 0)
            return c.implicitHeight
        return c.contentHeight !== undefined ? c.contentHeight : 0
    }
    readonly property real neededHeight: head.height + contentNeeds + foot.height
    readonly property real topGap: ScreenMetrics.metrics.scaledSize(48)
    readonly property real maxWidth: 640
    property real dragOffset: 0

    function closeWith(value) {
        result = value
        close()
    }

    objectName: "app_bottom_sheet"
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: Math.min(parent ? parent.width : 0, maxWidth)
    height: Math.min(preferredHeight >= 0 ? preferredHeight
                                          : Math.max(Math.min(askedHeight, heightCap), neededHeight),
                     windowHeight - topGap)
    x: ((parent ? parent.width : 0) - width) / 2
    y: windowHeight - height + dragOffset

    Overlay.modal: Rectangle { color: Theme.scrim }

    readonly property Transition slideIn: Transition {
        NumberAnimation { property: "dragOffset"; from: root.height; to: 0; duration: 250
                          easing.type: Easing.OutCubic }
    }
    readonly property Transition slideOut: Transition {
        NumberAnimation { property: "dragOffset"; to: root.height; duration: 200
                          easing.type: Easing.InCubic }
    }
    enter: root.slidesIn ? root.slideIn : null
    exit: root.slidesIn ? root.slideOut : null

    background: CornerBox {
        topLeft: Sizes.space24
        topRight: Sizes.space24
        fillFrom: Theme.scaffoldBackground
    }

    // The frame's parts name each other, so the frame is made with the sheet rather than inside
    // the deferred content item, which only holds it.
    contentItem: Item {
        children: [root.frame]
    }
    readonly property Item frame: Item {
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        LayoutMirroring.enabled: root.pageMirrored
        LayoutMirroring.childrenInherit: true
        Accessible.role: Accessible.Dialog
        Accessible.name: root.title

        DragHandler {
            enabled: root.draggable
            target: null
            xAxis.enabled: false
            onActiveChanged: {
                if (!active) {
                    if (root.dragOffset > root.height * 0.3)
                        root.close()
                    else
                        settle.start()
                }
            }
            onTranslationChanged: if (active) root.dragOffset = Math.max(0, translation.y)
        }
        NumberAnimation {
            id: settle
            target: root
            property: "dragOffset"
            to: 0
            duration: 200
        }

        Column {
            id: head
            width: parent.width

            Item { width: 1; height: Sizes.space12 }
            Rectangle {
                objectName: "sheet_handle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: ScreenMetrics.metrics.scaledSize(40)
                height: Sizes.space4
                radius: height / 2
                color: Theme.withAlpha(root.accent, 0.3)
            }
            Item { width: 1; height: Sizes.space20 }
            Item {
                x: Sizes.space24
                width: parent.width - 2 * Sizes.space24
                height: Math.max(headIcon.height, headTitle.implicitHeight,
                                 root.closable ? closeButton.height : 0)
                AppIcon {
                    id: headIcon
                    objectName: "sheet_icon"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: root.icon
                    size: Sizes.icon24
                    color: root.accent
                }
                TitleText {
                    id: headTitle
                    objectName: root.titleName
                    anchors.left: headIcon.right
                    anchors.leftMargin: Sizes.space12
                    anchors.right: root.closable ? closeButton.left : parent.right
                    anchors.rightMargin: root.closable ? Sizes.space8 : 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.title
                    color: Theme.onSurface
                    font.pixelSize: Sizes.font22
                    font.weight: 700
                }
                ToolButton {
                    id: closeButton
                    objectName: root.closeName
                    visible: root.closable
                    enabled: root.closeEnabled
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: L10n.close
                    contentItem: AppIcon {
                        glyph: Icons.xmark
                        size: Sizes.icon18
                        color: Theme.secondaryText
                    }
                    onClicked: root.close()
                }
            }
            Item { width: 1; height: Sizes.space24 }
            Rectangle {
                objectName: "sheet_head_line"
                width: parent.width
                height: 1
                color: Theme.withAlpha(root.accent, 0.15)
            }
        }

        Item {
            id: contentSlot
            objectName: "sheet_content"
            y: head.height
            width: parent.width
            height: parent.height - head.height - foot.height
            clip: true
            children: root.sheetContent ? [root.sheetContent] : []
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i) {
                    children[i].width = Qt.binding(() => contentSlot.width)
                    children[i].height = Qt.binding(() => contentSlot.height)
                }
            }
        }

        Rectangle {
            id: foot
            readonly property insets pad: Sizes.insets16
            objectName: "sheet_action_area"
            y: parent.height - height
            width: parent.width
            height: root.action && root.actionShown ? root.action.height + pad.top + pad.bottom + 1 : 1
            color: Theme.scaffoldBackground
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.withAlpha(Theme.outline, 0.1)
            }
            Item {
                id: actionSlot
                visible: root.actionShown
                x: foot.pad.left
                y: 1 + foot.pad.top
                width: parent.width - foot.pad.left - foot.pad.right
                height: root.action ? root.action.height : 0
                children: root.action ? [root.action] : []
                onChildrenChanged: {
                    for (let i = 0; i < children.length; ++i)
                        children[i].width = Qt.binding(() => actionSlot.width)
                }
            }
        }
    }
}
