import QtQuick
import Velmora.Common

// The status beside the connect control: the caption "Status", the tunnel's state and, in small
// type, what the control would do.
Column {
    id: root

    property string heading
    property string statusText
    property string toggleText

    spacing: Sizes.space4

    Text {
        width: root.width
        text: root.heading
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.onSurfaceVariant
        font.pixelSize: Sizes.font12
    }
    Text {
        objectName: "dashboard-status-text"
        width: root.width
        text: root.statusText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.onSurface
        font.pixelSize: Sizes.font20
        font.weight: 700
    }
    Text {
        objectName: "dashboard-status-toggle"
        width: root.width
        text: root.toggleText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.onSurfaceVariant
        font.pixelSize: Sizes.font11
    }
}
