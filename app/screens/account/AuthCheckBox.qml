import QtQuick
import Velmora.Common

// The small square check box of the registration form (24 by 24, corner radius 4).
Rectangle {
    id: root

    property bool checked: false
    signal toggled(bool checked)

    width: Sizes.space24
    height: width
    radius: 4
    color: checked ? Theme.primary : "transparent"
    border.width: activeFocus ? 2.5 : 1.5
    border.color: checked ? Theme.primary : Theme.withAlpha(Theme.onSurface, 0.5)
    activeFocusOnTab: true
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Keys.onSpacePressed: root.toggled(!root.checked)

    AppIcon {
        anchors.centerIn: parent
        visible: root.checked
        glyph: Icons.check
        size: Sizes.icon14
        color: Theme.onPrimary
    }
    MouseArea {
        anchors.fill: parent
        anchors.margins: -Sizes.space8
        cursorShape: Qt.PointingHandCursor
        onClicked: root.toggled(!root.checked)
    }
}
