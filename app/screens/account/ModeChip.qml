import QtQuick
import QtQuick.Controls.Material
import Velmora.Common

// One of the registration page's two mode chips: filled in the primary colour when selected,
// outlined otherwise.
FocusScope {
    id: root

    property string label
    property iconGlyph icon
    property bool selected: false
    signal tap()

    implicitHeight: ScreenMetrics.metrics.scaledSize(48)
    activeFocusOnTab: true
    Accessible.role: Accessible.RadioButton
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: root.tap()
    Keys.onSpacePressed: root.tap()
    Keys.onReturnPressed: root.tap()
    Keys.onEnterPressed: root.tap()

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: root.selected ? Theme.primary : Theme.withAlpha(Theme.surfaceContainerHighest, 0.8)
        border.width: 1.5
        border.color: root.selected ? Theme.primary : Theme.withAlpha(Theme.primary, 0.3)
        Behavior on color { ColorAnimation { duration: 200 } }
    }
    Row {
        anchors.centerIn: parent
        spacing: Sizes.space8
        AppIcon {
            id: glyph
            anchors.verticalCenter: parent.verticalCenter
            glyph: root.icon
            size: Sizes.icon18
            color: root.selected ? Theme.onVivid : Theme.primary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.width - 2 * Sizes.space12
                            - glyph.width - parent.spacing)
            text: root.label
            textFormat: Text.PlainText
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: root.selected ? Theme.onVivid : Theme.primary
            font.pixelSize: Sizes.font14
            font.weight: Font.Bold
        }
    }
    MouseArea {
        objectName: root.objectName.length > 0 ? root.objectName + "_tap" : ""
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tap()
    }
    FocusRing {
        controlRadius: 12
    }
}
