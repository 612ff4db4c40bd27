import QtQuick
import QtQuick.Controls
import Velmora.Common
import Velmora.L10n

// The commission dialog's text, scrolling where it does not fit. It is a Tab stop of its own: a
// screen reader reads it there, and the arrow and page keys scroll it.
Item {
    id: root

    // The dialog sits outside the page's tree: the page's direction is handed in.
    property bool mirrored: false

    implicitHeight: bodyScroll.implicitHeight
    Flickable {
        id: bodyScroll
        objectName: "wallet-commission-dialog-body"
        anchors.fill: parent
        LayoutMirroring.enabled: root.mirrored
        LayoutMirroring.childrenInherit: true
        implicitHeight: body.implicitHeight
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        Accessible.role: Accessible.StaticText
        Accessible.name: body.text
        Keys.onUpPressed: bodyScroll.scrollBy(-Sizes.space32)
        Keys.onDownPressed: bodyScroll.scrollBy(Sizes.space32)
        Keys.onPressed: function(event) {
            if (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown) {
                event.accepted = true
                bodyScroll.scrollBy((event.key === Qt.Key_PageUp ? -1 : 1) * bodyScroll.height)
            }
        }
        ScrollIndicator.vertical: ScrollIndicator {}

        function scrollBy(distance: real) {
            const most = Math.max(0, bodyScroll.contentHeight - bodyScroll.height)
            bodyScroll.contentY = Math.min(most, Math.max(0, bodyScroll.contentY + distance))
        }

        Text {
            id: body
            objectName: "wallet-commission-dialog-text"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: L10n.commissionClearingInfo
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.withAlpha(Theme.onSurface, 0.85)
            font.pixelSize: Sizes.font14
            lineHeight: 1.3
        }
    }
    FocusRing {
        control: bodyScroll
        controlRadius: Sizes.radius10
    }
}
