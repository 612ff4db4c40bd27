import QtQuick
import Velmora.Common
import Velmora.Account

// The devices page's one scroll: the header parts, then one tile per device, in a column at most
// 720 wide. The header and the tiles read the page's state and the column from here.
ListView {
    property DevicesPageState pageState
    readonly property real columnWidth: Math.min(720, width - 2 * Sizes.space16)
    readonly property real columnX: Math.max(Sizes.space16, (width - columnWidth) / 2)

    // A tile was tapped: the page opens the details of its device record.
    signal tileTapped(var record)
}
