import QtQuick
import QtQuick.Controls.Material
import Velmora.Common

// The scroll bar of a view whose content may be taller than the view: on screen for as long as
// the content is taller (not only while it moves), so that a page or a sheet shows that more of
// it can be reached. Attach it as the view's ScrollBar.vertical.
ScrollBar {
    id: root

    readonly property Flickable view: parent as Flickable
    readonly property bool needed: view !== null && view.contentHeight > view.height + 1

    objectName: "scroll_cue"
    policy: needed ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    visible: needed
    minimumSize: 0.08
}
