import QtQuick
import Velmora.Common

// A section's title with a short gradient bar before it.
Row {
    id: root

    property string title

    spacing: Sizes.space8

    Rectangle {
        objectName: "section_title_bar"
        anchors.verticalCenter: parent.verticalCenter
        width: Sizes.space4
        height: Sizes.space18
        radius: Math.min(ScreenMetrics.metrics.scaledSize(99), width / 2)
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.secondary }
            GradientStop { position: 1; color: Theme.primary }
        }
    }
    TitleText {
        objectName: "section_title_text"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, (root.parent ? root.parent.width : implicitWidth)
                        - Sizes.space12)
        text: root.title
        color: Theme.onSurface
        font.pixelSize: Theme.titleMediumSize
        font.weight: 800
        font.letterSpacing: -0.1
    }
}
