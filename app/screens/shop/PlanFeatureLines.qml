import QtQuick
import Velmora.Common
import Velmora.Shop

// The plan sheet's feature lines: each a check mark in `accent` and the line, centred on its
// own in the column's width.
Column {
    id: root

    property var lines: []
    property color accent: Theme.primary

    Repeater {
        model: root.lines
        Row {
            id: feature
            required property string modelData
            readonly property PlanFeatureLines list: parent as PlanFeatureLines
            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
            spacing: 12
            AppIcon {
                glyph: Icons.check
                size: 18
                color: feature.list ? feature.list.accent : Theme.primary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: feature.modelData
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: Sizes.font14
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
