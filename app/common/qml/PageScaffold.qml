import QtQuick
import QtQuick.Shapes
import Velmora.Common

// The frame of the wallet, orders, devices, referral, support, notices and user pages: the
// page background with a faint diagonal tint, the shield emblem in the top trailing corner and a
// ring at the leading side (both mirrored right to left), with the page's content on top.
Rectangle {
    id: root

    default property alias child: content.data
    property color background: Theme.scaffoldBackground
    // How far from the trailing edge a header's actions stay clear of the emblem's shield.
    readonly property real emblemClearance: s(118)

    readonly property bool dark: Theme.dark

    function s(x) { return ScreenMetrics.metrics.scaledSize(x) }

    color: background
    clip: true

    Component.onCompleted: ScreenMetrics.update(root)

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: root.width; y2: root.height
                GradientStop {
                    position: 0
                    color: Theme.blend(Theme.primary, root.dark ? 0.11 : 0.065, root.background)
                }
                GradientStop { position: 0.52; color: root.background }
                GradientStop {
                    position: 1
                    color: Theme.blend(Theme.secondary, root.dark ? 0.06 : 0.045, root.background)
                }
            }
            startX: 0; startY: 0
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Item {
        objectName: "page_scaffold_emblem"
        width: root.s(260)
        height: width
        // Anchored, so that a right-to-left layout puts it in the other corner.
        anchors.right: parent.right
        anchors.rightMargin: root.s(-68)
        y: root.s(-78)
        opacity: root.dark ? 0.16 : 0.13
        enabled: false

        Repeater {
            model: [248, 176, 104]
            Rectangle {
                required property int modelData
                anchors.centerIn: parent
                width: ScreenMetrics.metrics.scaledSize(modelData)
                height: width
                radius: width / 2
                color: "transparent"
                border.width: ScreenMetrics.metrics.scaledSize(1.2)
                border.color: Theme.primary
            }
        }
        AppIcon {
            anchors.centerIn: parent
            glyph: Icons.shieldHalved
            size: ScreenMetrics.metrics.scaledIconSize(42)
            color: Theme.primary
        }
    }

    Rectangle {
        objectName: "page_scaffold_ring"
        width: root.s(180)
        height: width
        radius: width / 2
        anchors.left: parent.left
        anchors.leftMargin: root.s(-105)
        y: root.s(112)
        color: "transparent"
        border.width: Sizes.space2
        border.color: Theme.withAlpha(Theme.secondary, root.dark ? 0.07 : 0.09)
        enabled: false
    }

    Item {
        id: content
        anchors.fill: parent
    }
}
