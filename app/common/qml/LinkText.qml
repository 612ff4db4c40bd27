import QtQuick
import Velmora.Common

// A tappable text in the primary colour (Space and Enter activate it too).
Text {
    id: root

    property bool underlined: false
    signal activated()

    textFormat: Text.PlainText
    color: Theme.primary
    font.pixelSize: Sizes.font14
    font.weight: Font.DemiBold
    font.underline: underlined
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: root.activated()
    Keys.onSpacePressed: root.activated()
    Keys.onReturnPressed: root.activated()
    Keys.onEnterPressed: root.activated()

    MouseArea {
        anchors.fill: parent
        anchors.margins: -Sizes.space6
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activated()
    }
    FocusRing {
        controlRadius: ScreenMetrics.metrics.scaledSize(4)
    }
}
