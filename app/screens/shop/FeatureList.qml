import QtQuick
import Velmora.Common
import Velmora.Shop

// A package's feature lines, one under the other: a check mark in `accent`, then the line,
// wrapped within `lineWidth`.
Column {
    id: root

    property var lines: []
    property color accent: Theme.primary
    property real lineWidth

    Repeater {
        model: root.lines
        Item {
            id: featureLine
            required property string modelData
            readonly property FeatureList list: parent as FeatureList
            width: featureLine.list ? featureLine.list.lineWidth : 0
            height: Math.max(check.height, line.implicitHeight) + Sizes.space8
            AppIcon {
                id: check
                anchors.left: parent.left
                glyph: Icons.check
                size: Sizes.icon18
                color: featureLine.list ? featureLine.list.accent : Theme.primary
            }
            Text {
                id: line
                anchors.left: check.right
                anchors.leftMargin: Sizes.space12
                anchors.right: parent.right
                horizontalAlignment: Text.AlignLeft
                text: featureLine.modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font.pixelSize: Sizes.font14
            }
        }
    }
}
