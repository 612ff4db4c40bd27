import QtQuick
import QtQuick.Controls.Material
import Velmora.Common
import "promises.js" as Promises

// The dashboard, shop and profile tab page: a scroll view that can always be pulled (also when
// its content is short) with a material refresh indicator, and the content centred at most 1180
// wide. `refreshHandler` is called on a pull; the spinner stays until the promise it returns
// settles.
Rectangle {
    id: root

    default property alias content: holder.data
    property var refreshHandler: null
    readonly property bool refreshing: indicator.refreshing
    readonly property real sideInset: flick.width >= 760 ? 28 : 16
    readonly property real contentWidth: holder.width
    readonly property real triggerDistance: 80
    readonly property real displacement: 40

    // Back to the top of the content (the page shows its start again).
    function scrollToTop() {
        flick.cancelFlick()
        flick.contentY = 0
    }

    // Starts a refresh as a pull would.
    function refresh() {
        if (indicator.refreshing)
            return
        indicator.refreshing = true
        Promises.run(root.refreshHandler, function(ok, error) {
            indicator.refreshing = false
            if (!ok)
                console.warn("[RefreshablePage] refresh failed:", error)
        })
    }

    color: Theme.scaffoldBackground

    Flickable {
        id: flick
        objectName: "refreshable_page_scroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: holder.height + 16 + 24
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        ScrollBar.vertical: ScrollCue {}

        onDraggingChanged: {
            if (!dragging && -verticalOvershoot >= root.triggerDistance)
                root.refresh()
        }

        Item {
            id: holder
            objectName: "refreshable_page_content"
            x: Math.max(root.sideInset, (flick.width - width) / 2)
            y: 16
            width: Math.min(1180, flick.width - 2 * root.sideInset)
            height: childrenRect.height
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i)
                    children[i].width = Qt.binding(() => holder.width)
            }
        }
    }

    // The material refresh indicator: follows the pull, then holds below the top while busy.
    Rectangle {
        id: indicator

        property bool refreshing: false
        readonly property real pull: Math.max(0, -flick.verticalOvershoot)

        objectName: "refresh_indicator"
        width: 40
        height: 40
        radius: 20
        x: (root.width - width) / 2
        y: refreshing ? root.displacement - height / 2
                      : Math.min(pull, root.triggerDistance) * root.displacement
                        / root.triggerDistance - height
        visible: refreshing || pull > 0
        color: Theme.surfaceContainerHigh
        opacity: refreshing ? 1 : Math.min(1, pull / root.triggerDistance)

        SoftShadow {
            z: -1
            target: null
            width: parent.width
            height: parent.height
            y: 1
            colour: Theme.shadowRaised
            blur: 4
            radius: parent.radius
        }
        AppSpinner {
            anchors.centerIn: parent
            size: 20
            strokeWidth: 2.5
            running: indicator.visible
            progress: indicator.refreshing ? -1 : Math.min(1, indicator.pull / root.triggerDistance)
        }
    }
}
