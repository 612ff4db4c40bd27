import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.State
import Velmora.Account

// The speed-rating sheet: five stars, the rating given before filled in; a tap on a star sends
// that rating and the sheet closes once it was stored. Dismissed by a tap outside or a drag down.
AppBottomSheet {
    id: root

    property alias ratingState: ratingState
    // The page that opened the sheet: the providers are looked up from it (the sheet itself
    // sits in the window's overlay, outside the view tree they are provided for).
    property Item context

    objectName: "speed_rating_sheet"
    parent: Overlay.overlay
    origin: root.context
    title: L10n.rateTheSpeed
    icon: Icons.gaugeHigh
    closable: true
    slidesIn: false
    closeName: "speed_rating_close"
    closeEnabled: !ratingState.submitting
    preferredHeight: neededHeight

    onOpened: ratingState.attachLater()

    SpeedRatingState {
        id: ratingState
        api: Providers.api
        store: Providers.settings
        onCloseRequested: root.close()
    }

    sheetContent: SheetScrollArea {
        sideInset: Sizes.space24
        Item {
            width: parent.width
            height: ScreenMetrics.metrics.scaledSize(64)
            AppSpinner {
                objectName: "speed_rating_spinner"
                anchors.centerIn: parent
                visible: ratingState.loading
                size: 28
            }
            RatingStarRow {
                objectName: "speed_rating_stars"
                anchors.centerIn: parent
                visible: !ratingState.loading
                spacing: Sizes.space8
                rating: ratingState
                Repeater {
                    model: 5
                    Item {
                        id: star
                        required property int index
                        readonly property SpeedRatingState rating: (parent as RatingStarRow).rating
                        readonly property int number: index + 1
                        readonly property bool filled: rating.stars >= number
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
                            enabled: !star.rating.submitting
                            accessibleName: L10n.rateTheSpeed + " " + star.number
                            onTap: star.rating.submitRating(star.number)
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
