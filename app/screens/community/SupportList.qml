import QtQuick
import Velmora.Community

// A list on the support page whose rows read and act on the page state.
ListView {
    property SupportPageState pageState
}
