import QtQuick
import QtQuick.Controls
import Velmora.Common

// A sheet's text body that scrolls when it is longer than the space.
Flickable {
    id: root

    property string text

    contentHeight: body.implicitHeight + 32
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollCue {}

    Text {
        id: body
        x: 16
        y: 16
        width: root.width - 32
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurface
        font.pixelSize: Sizes.font14
        lineHeight: 1.3
    }
}
