import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common

// One tab button of the wide layout's pill: icon beside the label, filled when selected.
// A tab button, so that a screen reader announces it as a page tab: a plain button's own role
// would replace the one set here once accessibility is on.
TabButton {
    id: button

    property iconGlyph glyph
    property string label
    property bool selected: false

    signal activated()

    implicitHeight: 44
    focusPolicy: Qt.StrongFocus
    checkable: false
    padding: 0
    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.selected: selected
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()
    onClicked: activated()

    background: Rectangle {
        radius: 12
        color: button.selected ? Theme.primary
                               : button.hovered ? Theme.blend(Theme.onSurface, 0.06, Theme.surface)
                                                : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.secondary
    }

    contentItem: Item {
        RowLayout {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 16)
            spacing: 8
            AppIcon {
                glyph: button.glyph
                size: 20
                color: button.selected ? Theme.onPrimary : Theme.onSurface
            }
            Label {
                Layout.fillWidth: true
                text: button.label
                textFormat: Text.PlainText
                font.pixelSize: 13
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9
                maximumLineCount: 1
                color: button.selected ? Theme.onPrimary : Theme.onSurface
            }
        }
    }
}
