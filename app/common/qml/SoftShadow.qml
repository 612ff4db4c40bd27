import QtQuick

// A drop shadow drawn as a few widening, fading rounded rectangles behind a box (no shader
// effects, so it draws on every scene graph back end). Place it as a sibling below the box.
Item {
    id: root

    property Item target
    property color colour: Theme.shadowSoft
    property real offsetX: 0
    property real offsetY: 0
    property real blur: 8
    property real spread: 0
    property real radius: 0

    readonly property int steps: 5

    x: target ? target.x + offsetX : 0
    y: target ? target.y + offsetY : 0
    width: target ? target.width : 0
    height: target ? target.height : 0
    visible: colour.a > 0 && blur >= 0

    Repeater {
        model: root.steps
        Rectangle {
            required property int index
            readonly property real grow: root.spread + root.blur * (index + 1) / (2 * root.steps)
            x: -grow
            y: -grow
            width: root.width + 2 * grow
            height: root.height + 2 * grow
            radius: root.radius + grow
            color: Qt.rgba(root.colour.r, root.colour.g, root.colour.b,
                           root.colour.a * 2 / (root.steps + 1))
        }
    }
}
