import QtQuick
import Velmora.Common
import Velmora.Dashboard

// The progress and result of a latency pass as a small pill: a spinner while no answer has come,
// a crossed-out signal when every server failed, else the best measured time in milliseconds with
// a full signal (green) or a single bar (red above 2000 ms). A negative total means no tally.
Rectangle {
    id: root

    property int total: -1
    property int done: 0
    property real best: -1

    readonly property int kind: total < 0 ? DashboardRules.BadgeWaiting
                                          : DashboardRules.badgeKind(total, done, best)
    readonly property string label: total < 0 ? "" : DashboardRules.badgeText(total, done, best)
    readonly property color badgeColour: kind === DashboardRules.BadgeWaiting ? Theme.outline
                                         : kind === DashboardRules.BadgeGood ? Theme.success
                                                                             : Theme.danger
    readonly property real iconSize: Sizes.icon14

    objectName: "latency-badge"
    implicitWidth: content.width + Sizes.space12
    implicitHeight: Math.max(content.height, iconSize) + Sizes.space6
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Theme.withAlpha(badgeColour, 0.1)

    // One bar of the signal, from `step` 0 (the shortest) to 3; faint unless lit.
    component Bar: Rectangle {
        property int step
        property bool lit
        property color colour
        width: parent.width / 5
        height: parent.height * (step + 1) / 4
        x: step * parent.width * 4 / 15
        y: parent.height - height
        radius: 1
        color: lit ? colour : Theme.withAlpha(colour, 0.3)
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4

        AppSpinner {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.kind === DashboardRules.BadgeWaiting
            size: Sizes.space12
            strokeWidth: 2
            colour: Theme.withAlpha(Theme.outline, 0.6)
        }
        // Four rising bars: all lit when good, one when slow, none and struck through when
        // nothing answered.
        Item {
            id: bars
            anchors.verticalCenter: parent.verticalCenter
            visible: root.kind !== DashboardRules.BadgeWaiting
            width: root.iconSize
            height: root.iconSize
            Bar {
                step: 0
                colour: root.badgeColour
                lit: root.kind === DashboardRules.BadgeGood || root.kind === DashboardRules.BadgeSlow
            }
            Bar { step: 1; colour: root.badgeColour; lit: root.kind === DashboardRules.BadgeGood }
            Bar { step: 2; colour: root.badgeColour; lit: root.kind === DashboardRules.BadgeGood }
            Bar { step: 3; colour: root.badgeColour; lit: root.kind === DashboardRules.BadgeGood }
            Rectangle {
                visible: root.kind === DashboardRules.BadgeUnreachable
                anchors.centerIn: parent
                width: parent.width * 1.3
                height: 2
                rotation: -45
                color: root.badgeColour
            }
        }
        Text {
            objectName: "latency-badge-text"
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            text: root.label
            textFormat: Text.PlainText
            color: root.badgeColour
            font.weight: 600
            font.pixelSize: Sizes.font11
        }
    }
}
