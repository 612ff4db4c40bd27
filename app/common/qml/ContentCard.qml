import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Velmora.Common

// A card on the surface colour with a faint primary border and shadow, its content inset by 16.
// With `tappable` a tap ripples and emits `tap`; without it the card does not react.
Item {
    id: root

    default property alias child: inner.data
    property bool tappable: false
    property insets margin
    property real radius: 12
    readonly property real scaledRadius: ScreenMetrics.metrics.scaledRadiusAll(radius)
    readonly property insets padding: Sizes.insets16

    signal tap()

    implicitWidth: margin.left + margin.right + padding.left + padding.right + inner.childrenRect.width
    implicitHeight: margin.top + margin.bottom + padding.top + padding.bottom
                    + inner.childrenRect.height

    SoftShadow {
        target: card
        colour: Theme.withAlpha(Theme.primary, 0.055)
        offsetY: Sizes.space4
        blur: Sizes.space14
        radius: root.scaledRadius
    }

    Rectangle {
        id: card
        objectName: "content_card_box"
        x: root.margin.left
        y: root.margin.top
        width: root.width - root.margin.left - root.margin.right
        height: root.height - root.margin.top - root.margin.bottom
        color: Theme.surface
        radius: root.scaledRadius
        border.width: 1
        border.color: Theme.withAlpha(Theme.primary, 0.14)

        MouseArea {
            id: area
            objectName: "content_card_tap"
            anchors.fill: parent
            enabled: root.tappable
            visible: root.tappable
            onClicked: root.tap()
        }
        Ripple {
            anchors.fill: parent
            clipRadius: root.scaledRadius
            pressed: area.pressed
            anchor: area
            active: area.pressed
            color: Theme.withAlpha(Theme.primary, 0.12)
            visible: root.tappable
        }
        Item {
            id: inner
            x: root.padding.left
            y: root.padding.top
            width: parent.width - root.padding.left - root.padding.right
            height: parent.height - root.padding.top - root.padding.bottom
        }
        // A tappable card that takes focus (the dashboard's server card) shows the ring.
        FocusRing {
            control: root
            controlRadius: root.scaledRadius
        }
    }
}
