import QtQuick
import Velmora.Common
import Velmora.Account

// One of the four account entries (wallet, orders, devices, referral) of the membership card
// and of the signed-out grid: an icon box and a chevron, the title and the subtitle, in the
// entry's colour.
Item {
    id: root

    property color colour: Theme.primary
    property iconGlyph icon
    property string title
    property string subtitle

    readonly property real radius: Sizes.radius14
    readonly property real inset: ScreenMetrics.metrics.scaledSize(11)

    signal tap()

    implicitWidth: 160
    implicitHeight: Math.max(ScreenMetrics.metrics.scaledSize(74), column.implicitHeight + 2 * inset)

    SoftShadow {
        target: card
        colour: Theme.withAlpha(root.colour, 0.045)
        offsetY: ScreenMetrics.metrics.scaledSize(3)
        blur: Sizes.space10
        radius: root.radius
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: root.radius
        color: Theme.withAlpha(Theme.surface, 0.94)
        border.width: 1
        border.color: Theme.withAlpha(root.colour, 0.18)
    }
    Column {
        id: column
        x: root.inset
        y: root.inset
        width: root.width - 2 * root.inset
        spacing: 0
        Item {
            width: parent.width
            height: iconBox.height
            Rectangle {
                id: iconBox
                anchors.left: parent.left
                width: ScreenMetrics.metrics.scaledSize(26)
                height: width
                radius: Sizes.radius10
                color: Theme.withAlpha(root.colour, 0.1)
                AppIcon {
                    anchors.centerIn: parent
                    glyph: root.icon
                    size: ScreenMetrics.metrics.scaledIconSize(17) * 0.8
                    color: root.colour
                }
            }
            AppIcon {
                id: chevron
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                glyph: Icons.chevronRight
                size: Sizes.icon14 * 0.8
                color: Theme.withAlpha(Theme.onSurface, 0.3)
                transform: Scale {
                    origin.x: chevron.width / 2
                    xScale: chevron.LayoutMirroring.enabled ? -1 : 1
                }
            }
        }
        Item { width: 1; height: Sizes.space8 }
        Text {
            objectName: "entry_tile_title"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.withAlpha(Theme.onSurface, 0.78)
            font.pixelSize: Sizes.font13
            font.weight: 700
        }
        Item { width: 1; height: Sizes.space2 }
        Text {
            objectName: "entry_tile_subtitle"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: root.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.withAlpha(root.colour, 0.9)
            font.pixelSize: Sizes.font12
            font.weight: 600
        }
    }
    TapSurface {
        anchors.fill: parent
        radius: root.radius
        accessibleName: root.title
        onTap: root.tap()
    }
}
