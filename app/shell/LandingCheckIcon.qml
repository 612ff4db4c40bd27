import QtQuick
import Velmora.Common

// One start-up check: a circle with the check's icon, green once the check is done.
Rectangle {
    id: icon

    property iconGlyph glyph
    property string label
    property bool ready: false
    property real size: 42

    readonly property color green: Theme.landingCheck

    width: size
    height: size
    radius: size / 2
    color: ready ? Qt.alpha(green, 0.13) : "transparent"
    border.width: 1
    border.color: ready ? Qt.alpha(green, 0.48) : Theme.withAlpha(Theme.onVivid, 0.36)
    Accessible.role: Accessible.Indicator
    Accessible.name: label
    Accessible.description: ready ? "ready" : "waiting"

    Behavior on color { ColorAnimation { duration: 220; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
    Behavior on border.color { ColorAnimation { duration: 220; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }

    AppIcon {
        anchors.centerIn: parent
        glyph: icon.glyph
        size: ScreenMetrics.metrics.scaledIconSize(21)
        color: icon.ready ? icon.green : Theme.withAlpha(Theme.onVivid, Theme.dark ? 0.34 : 0.40)
        Behavior on color { ColorAnimation { duration: 220; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
    }
}
