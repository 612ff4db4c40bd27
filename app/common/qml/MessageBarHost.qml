import QtQuick
import QtQuick.Controls.Material
import Velmora.Common

// Draws the message bar of QrkMessenger floating at the bottom of the window. Put one over the
// app's root item; it registers that item as the context for messages shown without one.
Item {
    id: host

    property Item rootItem: parent
    // What the bar floats above at the window's foot (the shell's tab bar).
    property real bottomInset: 0
    readonly property insets outer: ScreenMetrics.metrics.scaledInsetsSymmetric(16, 8)

    anchors.fill: parent
    z: 1000

    Component.onCompleted: QrkMessenger.registerRoot(host.rootItem)

    SoftShadow {
        target: bar
        visible: bar.visible
        opacity: bar.opacity
        colour: Theme.shadowFloating
        offsetY: 3
        blur: 12
        radius: bar.radius
    }

    Rectangle {
        id: bar

        readonly property bool open: QrkMessenger.barPhase === QrkMessenger.Entering
                                     || QrkMessenger.barPhase === QrkMessenger.Shown

        objectName: "message_bar"
        visible: QrkMessenger.barVisible
        x: host.outer.left
        width: host.width - host.outer.left - host.outer.right
        height: row.implicitHeight + 28
        y: host.height - host.bottomInset - host.outer.bottom - height + (open ? 0 : height / 3)
        radius: Sizes.radius12
        color: QrkMessenger.barBackground
        clip: true
        opacity: open ? 1 : 0

        Behavior on opacity {
            NumberAnimation { duration: QrkMessenger.enterDuration; easing.type: Easing.OutCubic }
        }
        Behavior on y {
            NumberAnimation { duration: QrkMessenger.enterDuration; easing.type: Easing.OutCubic }
        }

        Row {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: QrkMessenger.barHasAction ? 8 : 16
            spacing: 0

            AppIcon {
                id: icon
                objectName: "message_bar_icon"
                anchors.verticalCenter: parent.verticalCenter
                glyph: QrkMessenger.barIcon
                size: Sizes.icon20
                color: QrkMessenger.barContent
            }
            Item { width: Sizes.space12; height: 1 }
            Text {
                id: message
                objectName: "message_bar_text"
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - icon.width - Sizes.space12
                       - (action.visible ? action.width + Sizes.space8 : 0)
                text: QrkMessenger.barMessage
                textFormat: Text.PlainText
                color: QrkMessenger.barContent
                font.pixelSize: Sizes.font14
                font.weight: 500
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Item {
                width: Sizes.space8
                height: 1
                visible: action.visible
            }
            AbstractButton {
                id: action

                readonly property insets pad: ScreenMetrics.metrics.scaledInsetsSymmetric(12, 8)

                objectName: "message_bar_action"
                anchors.verticalCenter: parent.verticalCenter
                visible: QrkMessenger.barHasAction
                leftPadding: pad.left
                rightPadding: pad.right
                topPadding: pad.top
                bottomPadding: pad.bottom
                contentItem: Text {
                    text: QrkMessenger.barActionLabel
                    textFormat: Text.PlainText
                    color: Theme.withAlpha(QrkMessenger.barContent, 0.9)
                    font.pixelSize: Sizes.font12
                    font.weight: 600
                }
                background: Rectangle {
                    radius: Theme.textButtonRadius
                    color: action.down ? Theme.withAlpha(QrkMessenger.barContent, 0.12)
                                       : "transparent"
                }
                onClicked: QrkMessenger.triggerAction(QrkMessenger.barId)
            }
        }
    }
}
