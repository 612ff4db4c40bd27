import QtQuick
import Velmora.Common

// A section's title with a short gradient bar before it.
Row {
    id: root

    property string title

    spacing: ScreenMetrics.scaledSize(8)

    Rectangle {
        objectName: "section_title_bar"
        anchors.verticalCenter: parent.verticalCenter
        width: ScreenMetrics.scaledSize(4)
        height: ScreenMetrics.scaledSize(18)
        radius: Math.min(ScreenMetrics.scaledSize(99), width / 2)
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.secondary }
            GradientStop { position: 1; color: Theme.primary }
        }
    }
    TitleText {
        objectName: "section_title_text"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, (root.parent ? root.parent.width : implicitWidth)
                        - ScreenMetrics.scaledSize(12))
        text: root.title
        color: Theme.onSurface
        font.pixelSize: Theme.titleMediumSize
        font.weight: 800
        font.letterSpacing: -0.1
    }
}
