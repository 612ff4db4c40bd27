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

    Shape {
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            readonly property real l: root.inset
            readonly property real t: root.inset
            readonly property real r: root.width - root.inset
            readonly property real b: root.height - root.inset

            strokeWidth: root.borderWidth > 0 ? root.borderWidth : -1
            strokeColor: root.borderWidth > 0 ? root.borderColour : "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: root.width; y2: 0
                GradientStop { position: 0; color: root.fillFrom }
                GradientStop { position: 1; color: root.fillTo }
            }
            joinStyle: ShapePath.RoundJoin

            startX: l + root.topLeft; startY: t
            PathLine { x: r - root.topRight; y: t }
            PathArc { x: r; y: t + root.topRight; radiusX: root.topRight; radiusY: root.topRight }
            PathLine { x: r; y: b - root.bottomRight }
            PathArc {
                x: r - root.bottomRight; y: b
                radiusX: root.bottomRight; radiusY: root.bottomRight
            }
            PathLine { x: l + root.bottomLeft; y: b }
            PathArc { x: l; y: b - root.bottomLeft; radiusX: root.bottomLeft; radiusY: root.bottomLeft }
            PathLine { x: l; y: t + root.topLeft }
            PathArc { x: l + root.topLeft; y: t; radiusX: root.topLeft; radiusY: root.topLeft }
        }
    }
}
