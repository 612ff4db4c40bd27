import QtQuick
import Velmora.Account

// The speed-rating sheet's row of stars: each star the repeater makes reads the rating from here.
Row {
    property SpeedRatingState rating
}
