import QtQuick
import Velmora.Common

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
            readonly property SoftShadow shadow: parent as SoftShadow
            readonly property real grow: shadow ? shadow.spread + shadow.blur * (index + 1) / (2 * shadow.steps) : 0
            x: -grow
            y: -grow
            width: shadow ? shadow.width + 2 * grow : 0
            height: shadow ? shadow.height + 2 * grow : 0
            radius: shadow ? shadow.radius + grow : 0
            color: shadow ? Qt.rgba(shadow.colour.r, shadow.colour.g, shadow.colour.b,
                                    shadow.colour.a * 2 / (shadow.steps + 1)) : "transparent"
        }
    }
}
