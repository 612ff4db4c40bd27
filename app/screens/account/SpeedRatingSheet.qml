import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.State
import Velmora.Account

// The speed-rating sheet: five stars, the rating given before filled in; a tap on a star sends
// that rating and the sheet closes once it was stored. Dismissed by a tap outside or a drag down.
Popup {
    id: root

    property alias ratingState: ratingState
    // The page that opened the sheet: the providers are looked up from it (the sheet itself
    // sits in the window's overlay, outside the view tree they are provided for).
    property Item context
    property real dragOffset: 0
    // It sits in the overlay, outside the page's tree: it takes the page's direction.
    readonly property bool pageMirrored: context ? context.LayoutMirroring.enabled : false

    function s(x) { return ScreenMetrics.metrics.scaledSize(x) }

    objectName: "speed_rating_sheet"
    parent: Overlay.overlay
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: Math.min(parent ? parent.width : 0, 640)
    height: body.implicitHeight
    x: ((parent ? parent.width : 0) - width) / 2
    y: (parent ? parent.height : 0) - height + dragOffset

    Overlay.modal: Rectangle { color: Theme.scrim }

    onOpened: Qt.callLater(ratingState.attach)

    SpeedRatingState {
        id: ratingState
        api: Providers.api
        store: Providers.settings
        onCloseRequested: root.close()
    }

    background: CornerBox {
        topLeft: Sizes.space24
        topRight: Sizes.space24
        fillFrom: Theme.scaffoldBackground
    }

    contentItem: Item {
        id: body
        LayoutMirroring.enabled: root.pageMirrored
        LayoutMirroring.childrenInherit: true
        implicitHeight: column.implicitHeight + Sizes.space32

        DragHandler {
            target: null
            xAxis.enabled: false
            onActiveChanged: {
                if (!active) {
                    if (root.dragOffset > root.height * 0.3)
                        root.close()
                    else
                        root.dragOffset = 0
                }
            }
            onTranslationChanged: if (active) root.dragOffset = Math.max(0, translation.y)
        }

        Column {
            id: column
            x: Sizes.space24
            y: Sizes.space12
            width: parent.width - 2 * Sizes.space24
            spacing: Sizes.space16

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: root.s(40)
                height: Sizes.space4
                radius: height / 2
                color: Theme.withAlpha(Theme.primary, 0.3)
            }
            Item {
                width: parent.width
                height: Math.max(titleText.implicitHeight, closeButton.height)
                AppIcon {
                    id: speedIcon
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: Icons.gaugeHigh
                    size: Sizes.icon24 * 0.9
                    color: Theme.primary
                }
                Text {
                    id: titleText
                    anchors.left: speedIcon.right
                    anchors.leftMargin: Sizes.space12
                    anchors.right: closeButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignLeft
                    text: L10n.rateTheSpeed
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: Sizes.font22
                    font.weight: 600
                }
                ToolButton {
                    id: closeButton
                    objectName: "speed_rating_close"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: !ratingState.submitting
                    contentItem: AppIcon {
                        glyph: Icons.xmark
                        size: 18
                        color: Theme.secondaryText
                    }
                    onClicked: root.close()
                }
            }
            Item {
                width: parent.width
                height: root.s(64)
                AppSpinner {
                    objectName: "speed_rating_spinner"
                    anchors.centerIn: parent
                    visible: ratingState.loading
                    size: 28
                }
                Row {
                    objectName: "speed_rating_stars"
                    anchors.centerIn: parent
                    visible: !ratingState.loading
                    spacing: Sizes.space8
                    Repeater {
                        model: 5
                        Item {
                            id: star
                            required property int index
                            readonly property int number: index + 1
                            readonly property bool filled: ratingState.stars >= number
                            objectName: "speed-rating-star-" + number
                            width: Sizes.icon40 + Sizes.space8
                            height: width
                            AppIcon {
                                objectName: "speed_rating_star_icon"
                                anchors.centerIn: parent
                                glyph: star.filled ? Icons.star : Icons.starRegular
                                size: Sizes.icon40 * 0.85
                                color: star.filled ? Theme.ratingStar : Theme.withAlpha(Theme.onSurface, 0.4)
                            }
                            TapSurface {
                                anchors.fill: parent
                                radius: width / 2
                                enabled: !ratingState.submitting
                                accessibleName: L10n.rateTheSpeed + " " + star.number
                                onTap: ratingState.submitRating(star.number)
                            }
                        }
                    }
                }
            }
            ProgressBar {
                objectName: "speed_rating_progress"
                width: parent.width
                indeterminate: true
                visible: ratingState.submitting
            }
        }
    }
}
