import QtQuick
import QtQuick.Controls.Material
import Velmora.Common

// A tile with an icon, a title and content that shows when `expanded`. The caller owns the
// expanded state: the tile only emits `tap`. Expanded with a `trailing` item, that item takes the
// chevron's place.
Rectangle {
    id: root

    property iconGlyph icon
    property string title
    property bool expanded: false
    property Item content
    property Item trailing
    property bool boxedIcon: false
    property string iconBoxKey

    readonly property insets padding: Sizes.insets16

    signal tap()

    implicitWidth: 320
    implicitHeight: padding.top + padding.bottom + header.height + body.height
    color: Theme.surface
    radius: Sizes.radius14
    border.width: 1
    border.color: expanded ? Theme.withAlpha(Theme.primary, 0.3)
                           : Theme.withAlpha(Theme.outline, 0.1)
    clip: true
    antialiasing: true

    Behavior on border.color { ColorAnimation { duration: 200 } }

    activeFocusOnTab: enabled
    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Accessible.onPressAction: root.tap()
    Keys.onSpacePressed: root.tap()
    Keys.onReturnPressed: root.tap()
    Keys.onEnterPressed: root.tap()

    MouseArea {
        objectName: "expandable_tile_tap"
        anchors.fill: parent
        onClicked: root.tap()
    }
    // Inside the tile, which clips.
    FocusRing {
        controlRadius: root.radius
        inside: true
    }

    Item {
        id: header
        x: root.padding.left
        y: root.padding.top
        width: root.width - root.padding.left - root.padding.right
        height: Math.max(iconHolder.height, titleText.implicitHeight, end.height)

        Item {
            id: iconHolder
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: root.boxedIcon ? box.width : bare.width
            height: root.boxedIcon ? box.height : bare.height

            Rectangle {
                id: box
                objectName: root.iconBoxKey
                visible: root.boxedIcon
                width: ScreenMetrics.metrics.scaledSize(34)
                height: width
                radius: Sizes.radius10
                color: Theme.withAlpha(Theme.primary, 0.1)
                border.width: 1
                border.color: Theme.withAlpha(Theme.secondary, 0.28)
                AppIcon {
                    anchors.centerIn: parent
                    glyph: root.icon
                    size: Sizes.icon16
                    color: Theme.primary
                }
            }
            AppIcon {
                id: bare
                visible: !root.boxedIcon
                glyph: root.icon
                size: Sizes.icon15
                color: root.expanded ? Theme.primary : Theme.withAlpha(Theme.onSurface, 0.6)
            }
        }
        Text {
            id: titleText
            objectName: "expandable_tile_title"
            anchors.left: iconHolder.right
            anchors.leftMargin: Sizes.space12
            anchors.right: end.left
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignLeft
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurface
            font.pixelSize: Theme.bodySize
            font.weight: 500
        }
        Item {
            id: end
            readonly property bool showTrailing: root.expanded && root.trailing !== null
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: showTrailing ? root.trailing.width : chevron.width
            height: showTrailing ? root.trailing.height : chevron.height

            // A slot of its own: handing `end` the trailing item as its children would drop
            // the chevron.
            Item {
                anchors.fill: parent
                children: end.showTrailing ? [root.trailing] : []
            }

            AppIcon {
                id: chevron
                objectName: "expandable_tile_chevron"
                visible: !end.showTrailing
                glyph: Icons.chevronDown
                size: Sizes.icon15
                color: Theme.withAlpha(Theme.onSurface, 0.5)
                rotation: root.expanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 200 } }
            }
        }
    }

    Item {
        id: body
        objectName: "expandable_tile_body"
        x: root.padding.left
        y: header.y + header.height
        width: header.width
        height: root.expanded && root.content ? root.content.height : 0
        clip: true
        visible: root.expanded
        children: root.content ? [root.content] : []
        Behavior on height { NumberAnimation { duration: 200 } }
        onWidthChanged: if (root.content) root.content.width = width
        Component.onCompleted: if (root.content) root.content.width = width
    }
}
