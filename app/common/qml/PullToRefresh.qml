import QtQuick
import Velmora.Common
import "promises.js" as Promises

// The app's own pull-down refresh around a scrolling page body. Drag down (any pointer, a mouse
// too) while the body is at its top: the body moves down over a strip with the logo, which
// grows and glows towards the refresh point and spins while `refreshHandler` (a function that
// may return a promise) runs. Every pointer event still reaches the body.
PointerListener {
    id: root

    default property alias child: body.data
    property var refreshHandler: null
    property url logoAsset: AppAssets.url("logo.png")
    // The body's scroll view (found among the children when not given).
    property Flickable flickable: {
        for (let i = 0; i < body.children.length; ++i) {
            if (body.children[i] instanceof Flickable)
                return body.children[i]
        }
        return null
    }
    readonly property alias state: machine

    clip: true

    onPointerDown: (pointer, y) => machine.pointerDown(pointer, y)
    onPointerMove: (pointer, y) => machine.pointerMove(pointer, y)
    onPointerUp: pointer => machine.pointerUp(pointer)
    onPointerCancel: pointer => machine.pointerCancel(pointer)

    PullToRefreshState {
        id: machine
        logoThreshold: ScreenMetrics.metrics.scaledSize(56)
        dark: Theme.dark
        onRefreshRequested: {
            const target = machine
            Promises.run(root.refreshHandler, function(ok, error) {
                if (target)
                    target.finishRefresh(ok, error)
            })
        }
        onRefreshFailed: error => console.error("[PullToRefresh] refresh failed:", error)
    }

    Connections {
        target: root.flickable
        function offset() {
            const f = root.flickable
            return f.contentY - f.originY + f.topMargin
        }
        function onMovementStarted() { machine.scrollStarted(offset()) }
        function onContentYChanged() { machine.scrollUpdated(offset()) }
    }

    Rectangle {
        id: strip
        objectName: "pull_strip"
        width: root.width
        height: machine.pullDistance
        clip: true
        gradient: Gradient {
            GradientStop { position: 0; color: machine.stripTop }
            GradientStop { position: 1; color: machine.stripBottom }
        }

        Column {
            anchors.centerIn: parent
            visible: machine.contentVisible
            spacing: 8

            // Only the logo's own box takes room in the column; the glow spills over it.
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: machine.logoVisible
                width: bubble.logoSize
                height: bubble.logoSize
                LogoBubble {
                    id: bubble
                    objectName: "pull_logo"
                    anchors.centerIn: parent
                    width: logoSize + 100
                    height: logoSize + 100
                    logoSize: ScreenMetrics.metrics.scaledSize(44)
                    source: root.logoAsset
                    logoScale: machine.logoScale
                    logoRotation: machine.logoRotation
                    opacity: machine.logoOpacity
                    glows: machine.glows
                }
            }
            Text {
                objectName: "pull_label"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: machine.labelVisible
                text: machine.labelText
                textFormat: Text.PlainText
                color: machine.labelColour
                opacity: machine.labelOpacity
                font.pixelSize: 12
                font.weight: 600
            }
        }
    }

    Item {
        id: body
        objectName: "pull_body"
        width: root.width
        height: root.height
        transform: Translate { y: machine.pullDistance }
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i) {
                children[i].width = Qt.binding(() => body.width)
                children[i].height = Qt.binding(() => body.height)
            }
        }
    }
}
