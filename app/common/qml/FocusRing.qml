import QtQuick
import Velmora.Common

// The keyboard focus ring of the design system's controls: a line in the primary colour just
// outside the control (or just inside it, for a tile that fills a clipped card), shown only while
// the control holds focus that came from the keyboard, never after a click.
Rectangle {
    id: ring

    // The control whose focus the ring shows: the item it sits in unless set.
    property Item control: parent
    // The control's own corner radius; the ring follows it at its distance.
    property real controlRadius: 0
    property bool inside: false
    readonly property real distance: inside ? -ring.border.width : ScreenMetrics.metrics.scaledSize(3)
    readonly property bool shown: watch.active && (control ? control.enabled : false)

    objectName: "focus_ring"
    anchors.fill: parent
    anchors.margins: -distance
    radius: Math.max(0, controlRadius + distance)
    color: "transparent"
    border.width: 2
    border.color: Theme.primary
    visible: shown
    z: 100

    KeyboardFocus {
        id: watch
        item: ring.control
    }
}
