import QtQuick
import Velmora.Common

// The deletion flow's full-width button, 56 high: the label in white on `fill`, or a small
// white spinner while `busy`. Disabled, it ignores taps.
Item {
    id: root

    property string label
    property color fill: Theme.error
    property bool busy: false

    signal tap()

    implicitHeight: ScreenMetrics.metrics.scaledSize(56)
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: Sizes.radius12
        color: root.fill
        opacity: root.enabled || root.busy ? 1 : 0.6
    }
    Text {
        anchors.centerIn: parent
        visible: !root.busy
        text: root.label
        textFormat: Text.PlainText
        color: Theme.onVivid
        font.pixelSize: Sizes.font14
        font.weight: 700
    }
    AppSpinner {
        anchors.centerIn: parent
        visible: root.busy
        size: 20
        strokeWidth: 2
        colour: Theme.onVivid
    }
    TapSurface {
        anchors.fill: parent
        radius: Sizes.radius12
        enabled: root.enabled
        rippleColour: Theme.withAlpha(Theme.onVivid, 0.2)
        accessibleName: root.label
        onTap: root.tap()
    }
}
