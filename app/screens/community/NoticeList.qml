import QtQuick
import Velmora.Community

// The notices page's list, with what its header and cards take from the page: the state they
// act on, the corner emblem's clearance, and the figures the header shows.
ListView {
    property NoticesPageState pageState
    property real emblemClearance
    property bool isAdmin
    property int unread
    property bool loading

    // The header's compose button was pressed.
    signal composeRequested()
}
