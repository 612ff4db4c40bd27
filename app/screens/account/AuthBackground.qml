import QtQuick
import QtQuick.Shapes
import Velmora.Common

// The sign-in and registration pages' backdrop: a diagonal gradient in the theme's colours.
Item {
    id: root

    readonly property color base: Theme.scaffoldBackground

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
                    color: Theme.blend(Theme.primary, Theme.dark ? 0.16 : 0.10, root.base)
                }
                GradientStop { position: 0.5; color: root.base }
                GradientStop {
                    position: 1
                    color: Theme.blend(Theme.secondary, Theme.dark ? 0.12 : 0.08, root.base)
                }
            }
            startX: 0; startY: 0
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
    }
}
