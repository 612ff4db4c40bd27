import QtQuick
import QtQuick.Controls.Material
import Velmora.Common

// The route-mode control: a small information button that opens the route-mode sheet. The mode
// itself shows only in its tooltip and in the sheet.
Item {
    id: root

    property bool isGlobal: false
    property bool switching: false
    property string smartLabel
    property string globalLabel
    property string title

    signal info()

    objectName: "route-mode-control"
    implicitWidth: 28
    implicitHeight: 28

    ToolButton {
        id: button
        objectName: "route-mode-info"
        anchors.fill: parent
        padding: 0
        topInset: 0
        bottomInset: 0
        leftInset: 0
        rightInset: 0
        enabled: !root.switching
        focusPolicy: Qt.StrongFocus
        Accessible.name: toolTipText.text
        contentItem: AppIcon {
            glyph: Icons.circleInfo
            size: 20
            color: button.enabled ? Theme.primary : Theme.withAlpha(Theme.onSurface, 0.38)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        ToolTip.visible: hovered || visualFocus
        ToolTip.text: toolTipText.text
        onClicked: root.info()
        Text {
            id: toolTipText
            visible: false
            text: root.title + " · " + (root.isGlobal ? root.globalLabel : root.smartLabel)
        }
    }
}
