import QtQuick
import Velmora.Common
import Velmora.Account

// One entry row of the profile page: an icon in a tinted box, the title, and a trailing view
// (a right-pointing chevron unless one is given). The view key goes on the tile itself.
Item {
    id: root

    property iconGlyph icon
    property string title
    property color iconColour: Theme.primary
    property color titleColour: Theme.onSurface
    property Item trailing

    readonly property real radius: Sizes.radius12
    readonly property real inset: Sizes.space16

    signal tap()

    implicitWidth: 320
    implicitHeight: inset * 2 + Math.max(box.height, titleText.implicitHeight)

    SoftShadow {
        target: card
        colour: Theme.withAlpha(Theme.primary, 0.05)
        offsetY: ScreenMetrics.metrics.scaledSize(3)
        blur: Sizes.space12
        radius: root.radius
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: root.radius
        color: Theme.surface
        border.width: 1
        border.color: Theme.withAlpha(Theme.primary, 0.14)
    }
    Rectangle {
        id: box
        anchors.left: parent.left
        anchors.leftMargin: root.inset
        anchors.verticalCenter: parent.verticalCenter
        width: ScreenMetrics.metrics.scaledSize(34)
        height: width
        radius: Sizes.radius10
        color: Theme.withAlpha(Theme.primary, 0.1)
        AppIcon {
            anchors.centerIn: parent
            glyph: root.icon
            size: Sizes.icon16
            color: root.iconColour
        }
    }
    Text {
        id: titleText
        objectName: "profile_menu_tile_title"
        anchors.left: box.right
        anchors.leftMargin: Sizes.space12
        anchors.right: end.left
        anchors.rightMargin: Sizes.space8
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignLeft
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: root.titleColour
        font.pixelSize: Sizes.font14
    }
    Item {
        id: end
        anchors.right: parent.right
        anchors.rightMargin: root.inset
        anchors.verticalCenter: parent.verticalCenter
        width: root.trailing ? root.trailing.width : chevron.width
        height: root.trailing ? root.trailing.height : chevron.height
        // A slot of its own: handing `end` the trailing view as its children would drop the
        // chevron.
        Item {
            anchors.fill: parent
            children: root.trailing ? [root.trailing] : []
        }
        AppIcon {
            id: chevron
            visible: !root.trailing
            glyph: Icons.chevronRight
            size: Sizes.icon16
            color: Theme.withAlpha(Theme.onSurface, 0.3)
            transform: Scale {
                origin.x: chevron.width / 2
                xScale: chevron.LayoutMirroring.enabled ? -1 : 1
            }
        }
    }
    TapSurface {
        anchors.fill: parent
        radius: root.radius
        accessibleName: root.title
        onTap: root.tap()
    }
}
