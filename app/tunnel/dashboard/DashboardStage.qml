import QtQuick
import Velmora.Common
import Velmora.Dashboard

// The dashboard's central block: the hero panel with the connect control, the status row (status
// block and route-mode control), the node card and the usage row; side by side from an available
// width of 660, one column below it. The page gives the parts as items; the stage places them.
Item {
    id: root

    property Item connectControl
    property Item statusBlock
    property Item routeModeControl
    property Item nodeCard
    property Item usageRow

    readonly property bool wide: !(width < 660)
    readonly property real gap: Sizes.space16
    readonly property real boxHeight: DashboardRules.controlBoxHeight(ScreenMetrics.height)

    objectName: "dashboard-connection-stage"
    implicitHeight: wide ? Math.max(hero.height, side.height) : hero.height + gap + side.height

    // Holds one part: the part takes the slot's width (or keeps its own with `ownWidth`), the
    // slot takes the part's size.
    component Slot: Item {
        id: slot
        property Item part
        property bool ownWidth: false
        implicitWidth: part ? part.width : 0
        height: part ? part.height : 0
        children: part ? [part] : []
        Binding {
            when: slot.part !== null && !slot.ownWidth
            target: slot.part
            property: "width"
            value: slot.width
        }
    }

    component Panel: Rectangle {
        id: panel
        default property alias inner: holder.data
        property real inset: Sizes.space14
        height: holder.childrenRect.height + 2 * inset
        radius: Sizes.radius16
        color: Theme.surface
        border.width: 1
        border.color: Theme.withAlpha(Theme.outline, 0.14)
        Item {
            id: holder
            x: panel.inset
            y: panel.inset
            width: panel.width - 2 * panel.inset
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
            Item {
                anchors.fill: parent
                children: root.connectControl ? [root.connectControl] : []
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
                height: Math.max(statusSlot.height, routeSlot.height)
                Slot {
                    id: statusSlot
                    anchors.left: parent.left
                    width: parent.width - routeSlot.width - Sizes.space8
                    part: root.statusBlock
                }
                Slot {
                    id: routeSlot
                    anchors.right: parent.right
                    anchors.top: parent.top
                    ownWidth: true
                    part: root.routeModeControl
                }
            }
        }
        Slot {
            width: parent.width
            part: root.nodeCard
        }
        Slot {
            width: parent.width
            part: root.usageRow
        }
    }
}
