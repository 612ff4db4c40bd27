import QtQuick
import Velmora.Common

// The small square check box of the registration form (24 by 24, corner radius 4). Its label is
// drawn beside it by the form; `label` names it for a screen reader.
Rectangle {
    id: root

    property bool checked: false
    property string label
    signal toggled(bool checked)

    width: Sizes.space24
    height: width
    radius: 4
    color: checked ? Theme.primary : "transparent"
    border.width: 1.5
    border.color: checked ? Theme.primary : Theme.withAlpha(Theme.onSurface, 0.5)
    activeFocusOnTab: true
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.name: label
    Accessible.onToggleAction: root.toggled(!root.checked)
    Accessible.onPressAction: root.toggled(!root.checked)
    Keys.onSpacePressed: root.toggled(!root.checked)
    Keys.onReturnPressed: root.toggled(!root.checked)
    Keys.onEnterPressed: root.toggled(!root.checked)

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
    FocusRing {
        controlRadius: root.radius
    }
}
