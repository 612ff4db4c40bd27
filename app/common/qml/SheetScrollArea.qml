import QtQuick
import QtQuick.Controls
import Velmora.Common

// The scrolling content of a bottom sheet: its children in a column inside the sheet's side
// insets. It asks for the column's height, so a sheet sized to its content is as tall as it
// needs; what does not fit scrolls, and the sheet's action stays in view below it.
Flickable {
    id: root

    default property alias columnData: column.data
    property real spacing: Sizes.space16
    property real sideInset: Sizes.space20
    property real topInset: Sizes.space16
    property real bottomInset: Sizes.space16

    implicitHeight: contentHeight
    contentWidth: width
    contentHeight: column.implicitHeight + topInset + bottomInset
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollIndicator.vertical: ScrollIndicator {}

    Column {
        id: column
        x: root.sideInset
        y: root.topInset
        width: root.width - 2 * root.sideInset
        spacing: root.spacing
    }
}
