import QtQuick
import QtQuick.Controls.Material
import Velmora.Common

// The full-width button at the foot of a bottom sheet. Set `closesSheet` to close the sheet it
// sits in (without a result) when clicked, as the information sheets do.
Button {
    id: root

    property string label
    property color colour: Theme.primary
    property bool closesSheet: false

    implicitHeight: ScreenMetrics.metrics.scaledSize(52)
    implicitWidth: parent ? parent.width : 200
    padding: 0
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    text: label
    Material.elevation: 0

    contentItem: Text {
        text: root.label
        textFormat: Text.PlainText
        color: Theme.onPrimary
        font.pixelSize: Sizes.font14
        font.weight: 700
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: Sizes.radius12
        color: root.down ? Qt.darker(root.colour, 1.1) : root.colour
        FocusRing {
            control: root
            controlRadius: parent.radius
        }
    }

    Accessible.name: root.label
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    onClicked: if (closesSheet) ViewHelpers.dismissDialog(root)
}
