import QtQuick
import QtQuick.Shapes

// A box with its own radius on each corner, filled with one colour or a horizontal gradient
// (`fillFrom` to `fillTo`), with an optional border laid inside the box.
Item {
    id: root

    property real topLeft: 0
    property real topRight: 0
    property real bottomRight: 0
    property real bottomLeft: 0
    property color fillFrom: "transparent"
    property color fillTo: fillFrom
    property color borderColour: "transparent"
    property real borderWidth: 0

    readonly property real inset: borderWidth / 2
    readonly property real l: inset
    readonly property real t: inset
    readonly property real r: width - inset
    readonly property real b: height - inset

    Shape {
        anchors.fill: parent
        antialiasing: true
        // Smooth edges where the scene graph can multisample (no effect on the software back end).
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            strokeWidth: root.borderWidth > 0 ? root.borderWidth : -1
            strokeColor: root.borderWidth > 0 ? root.borderColour : "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: root.width; y2: 0
                GradientStop { position: 0; color: root.fillFrom }
                GradientStop { position: 1; color: root.fillTo }
            }
            joinStyle: ShapePath.RoundJoin

            startX: root.l + root.topLeft; startY: root.t
            PathLine { x: root.r - root.topRight; y: root.t }
            PathArc { x: root.r; y: root.t + root.topRight; radiusX: root.topRight; radiusY: root.topRight }
            PathLine { x: root.r; y: root.b - root.bottomRight }
            PathArc {
                x: root.r - root.bottomRight; y: root.b
                radiusX: root.bottomRight; radiusY: root.bottomRight
            }
            PathLine { x: root.l + root.bottomLeft; y: root.b }
            PathArc { x: root.l; y: root.b - root.bottomLeft; radiusX: root.bottomLeft; radiusY: root.bottomLeft }
            PathLine { x: root.l; y: root.t + root.topLeft }
            PathArc { x: root.l + root.topLeft; y: root.t; radiusX: root.topLeft; radiusY: root.topLeft }
        }
    }
}
