import QtQuick
import Velmora.Common
import Velmora.Dashboard

// The dashboard's central block: the hero panel with the connect control, the status row (status
// block and route-mode control), the node card and the usage row; side by side from an available
// width of 660, one column below it.
Item {
    id: root

    property Component connectControl
    property Component statusBlock
    property Component routeModeControl
    property Component nodeCard
    property Component usageRow

    readonly property bool wide: !(width < 660)
    readonly property real gap: Sizes.space16
    readonly property real boxHeight: DashboardRules.controlBoxHeight(ScreenMetrics.height)

    objectName: "dashboard-connection-stage"
    implicitHeight: wide ? Math.max(hero.height, side.height) : hero.height + gap + side.height

    component Panel: Rectangle {
        default property alias inner: holder.data
        property real inset: Sizes.space14
        height: holder.childrenRect.height + 2 * inset
        radius: Sizes.radius16
        color: Theme.surface
        border.width: 1
        border.color: Theme.withAlpha(Theme.outline, 0.14)
        Item {
            id: holder
            x: parent.inset
            y: parent.inset
            width: parent.width - 2 * parent.inset
            height: childrenRect.height
        }
    }

    Rectangle {
        id: hero
        objectName: "dashboard-hero-panel"
        // The two halves are anchored, so that a right-to-left layout mirrors them.
        anchors.left: parent.left
        width: root.wide ? (root.width - root.gap) * 5 / 11 : root.width
        height: box.height + 2 * Sizes.space12
        radius: Sizes.radius20
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.headerStart }
            GradientStop { position: 1; color: Theme.stageEnd }
        }
        Item {
            id: box
            objectName: "dashboard-connection-control"
            anchors.centerIn: parent
            width: parent.width - 2 * Sizes.space12
            height: root.boxHeight
            Loader {
                anchors.fill: parent
                sourceComponent: root.connectControl
            }
        }
    }

    Column {
        id: side
        anchors.right: parent.right
        y: root.wide ? 0 : hero.height + root.gap
        width: root.wide ? root.width - hero.width - root.gap : root.width
        spacing: root.gap

        Panel {
            width: parent.width
            Item {
                width: parent.width
                height: Math.max(statusLoader.height, routeLoader.height)
                Loader {
                    id: statusLoader
                    anchors.left: parent.left
                    width: parent.width - routeLoader.width - Sizes.space8
                    sourceComponent: root.statusBlock
                }
                Loader {
                    id: routeLoader
                    anchors.right: parent.right
                    anchors.top: parent.top
                    sourceComponent: root.routeModeControl
                }
            }
        }
        Loader {
            width: parent.width
            sourceComponent: root.nodeCard
        }
        Loader {
            width: parent.width
            sourceComponent: root.usageRow
        }
    }
}
