import QtQuick
import QtQuick.Controls.Material
import Velmora.Common

// The header of the tab pages: the logo, the title and the page's actions on a dark gradient
// with a bronze border. The actions (icon buttons) are drawn in the header's gold.
Item {
    id: root

    property string title
    default property alias actions: actionRow.data
    readonly property color iconColour: Theme.onHeader

    implicitWidth: 320
    implicitHeight: Math.max(34, titleText.visible ? titleText.implicitHeight : 0,
                             actionRow.implicitHeight) + 24

    CornerBox {
        anchors.fill: parent
        topLeft: 6
        topRight: 28
        bottomRight: 6
        bottomLeft: 28
        fillFrom: Theme.headerStart
        fillTo: Theme.headerEnd
        borderColour: Theme.headerBorder
        borderWidth: 1
    }

    RoundedImage {
        id: logo
        objectName: "page_header_logo"
        // Anchored, so that a right-to-left layout mirrors it with the title.
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        height: 34
        radius: 12
        source: AppAssets.url("logo.png")
    }
    TitleText {
        id: titleText
        objectName: "page_header_title"
        anchors.left: logo.right
        anchors.leftMargin: 12
        anchors.right: actionRow.left
        anchors.verticalCenter: parent.verticalCenter
        visible: root.title.length > 0
        text: root.title
        color: Theme.onHeader
        font.pixelSize: 23
        font.weight: 700
        font.letterSpacing: 0.5
    }
    Row {
        id: actionRow
        objectName: "page_header_actions"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: Sizes.space8
        Material.foreground: root.iconColour
    }
}
