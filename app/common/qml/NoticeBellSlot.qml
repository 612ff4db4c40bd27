import QtQuick
import Velmora.Common

// The place in a page's header where the notice bell goes. The bell is one of the parts the shell
// makes after the landing's first frame, so the slot stays empty until it exists. A page that is
// kept while another tab is shown lets its bell rest (no count, no refresh, no pop-up).
Loader {
    id: slot

    property bool resting: false

    active: ShellParts.noticeBell !== null
    sourceComponent: ShellParts.noticeBell

    Binding {
        target: slot.item
        property: "resting"
        value: slot.resting
        when: slot.item !== null
    }
}
