import QtQuick
import Velmora.Community

// The share-bonus sheet's targets; the tiles show and set the state's choice in `accent`.
ListView {
    property ShareBonusState shareState
    property color accent
}
