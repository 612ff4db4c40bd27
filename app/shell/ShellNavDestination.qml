import QtQuick
import QtQuick.Controls.Material
import Velmora.Common

// One destination of the narrow layout's navigation bar: icon over label, the selected one
// marked with an indicator behind its icon.
// A tab button, so that a screen reader announces it as a page tab: a plain button's own role
// would replace the one set here once accessibility is on.
TabButton {
    id: button

    property iconGlyph glyph
    property string label
    property bool selected: false

    signal activated()

    focusPolicy: Qt.StrongFocus
    checkable: false
    padding: 0
    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.selected: selected
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()
    onClicked: activated()

    background: Item {}

    contentItem: Item {
        // The indicator behind the icon.
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 64
            height: 32
            radius: 16
            color: button.selected ? Theme.secondaryContainer : "transparent"
            border.width: button.visualFocus ? 2 : 0
            border.color: Theme.primary
            AppIcon {
                anchors.centerIn: parent
                glyph: button.glyph
                size: 20
                color: button.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
            }
        }
        Label {
            // Four below the indicator.
            y: 10 + 32 + 4
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 8
            horizontalAlignment: Text.AlignHCenter
            text: button.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: button.selected ? Font.DemiBold : Font.Normal
            elide: Text.ElideRight
            color: button.selected ? Theme.onSurface : Theme.onSurfaceVariant
        }
    }
}
