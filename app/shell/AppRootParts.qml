import QtQuick
import Velmora.Common
import Velmora.Community

// What the root view adds once its first page has been drawn: the parts of other screens that
// pages show, the notice bell and the share-bonus sheet. The landing shows neither, and loading
// these screens' types would hold its first frame back.
Item {
    objectName: "app-root-parts"

    Component { id: noticeBellPart; NoticeBell {} }
    Component { id: shareBonusSheetPart; ShareBonusSheet {} }

    Component.onCompleted: {
        ShellParts.noticeBell = noticeBellPart
        ShellParts.shareBonusSheet = shareBonusSheetPart
    }
}
