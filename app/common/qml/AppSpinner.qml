import QtQuick
import QtQuick.Shapes
import Velmora.Common

// The small circular progress indicator: `size` by `size` (not scaled), a turning arc of
// `strokeWidth` in `colour` (primary unless given). With `progress` from 0 to 1 it shows that
// part of the circle instead of turning.
Item {
    id: root

    property real size: 24
    property color colour: Theme.primary
    property real strokeWidth: 2.5
    property bool running: visible
    property real progress: -1

    readonly property bool indeterminate: progress < 0
    property real sweep: 36
    property real head: 0

    // Keeps the turning head within one turn after each cycle.
    function wrapHead() { head = head % 360 }

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Shape {
        id: shape
        anchors.fill: parent
        antialiasing: true
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            strokeColor: root.colour
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: root.size / 2
                centerY: root.size / 2
                radiusX: (root.size - root.strokeWidth) / 2
                radiusY: radiusX
                startAngle: root.indeterminate ? root.head - 90 : -90
                sweepAngle: root.indeterminate ? root.sweep : 360 * Math.max(0, Math.min(1, root.progress))
            }
        }
    }

    RotationAnimator {
        target: shape
        from: 0
        to: 360
        duration: 1568
        loops: Animation.Infinite
        running: root.running && root.indeterminate
    }
    SequentialAnimation {
        loops: Animation.Infinite
        running: root.running && root.indeterminate
        NumberAnimation {
            target: root; property: "sweep"; from: 36; to: 270; duration: 666
            easing.type: Easing.InOutCubic
        }
        ParallelAnimation {
            NumberAnimation {
                target: root; property: "sweep"; from: 270; to: 36; duration: 666
                easing.type: Easing.InOutCubic
            }
            NumberAnimation {
                target: root; property: "head"; from: root.head; to: root.head + 250
                duration: 666; easing.type: Easing.InOutCubic
            }
        }
        ScriptAction { script: root.wrapHead() }
    }
}
