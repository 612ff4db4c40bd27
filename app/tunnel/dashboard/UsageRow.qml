import QtQuick
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n

// The monthly-usage line, shown only while the service reports the usage warning, with a button
// that explains the limit.
Item {
    id: root

    property bool overQuota: false
    property int usedGb: 0
    property int capGb: 0
    readonly property color colour: overQuota ? Theme.error : Theme.withAlpha(Theme.onSurface, 0.7)

    signal info()

    objectName: "dashboard-usage-row"
    implicitHeight: Math.max(line.implicitHeight, button.height)

    Text {
        id: line
        anchors.left: parent.left
        anchors.right: button.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: L10n.messages.monthlyUsageLimitGb(root.usedGb, root.capGb)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.weight: 600
        font.pixelSize: Sizes.font12
        color: root.colour
    }
    ToolButton {
        id: button
        objectName: "dashboard-usage-info"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        padding: 0
        Accessible.name: L10n.monthlyUsageLimit
        contentItem: AppIcon {
            glyph: Icons.circleExclamation
            size: 16
            color: root.colour
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: root.info()
    }
}
