import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.Community
import Velmora.L10n
import Velmora.State

// The round bell in the headers of the dashboard, the shop and the profile page: the unread
// notice count as a badge, the way to the notices page, and the pop-up of a new notice.
AbstractButton {
    id: bell

    readonly property real s: ScreenMetrics.metrics.scaledSize(1)
    property Component popupComponent: Qt.createComponent("NoticePopupDialog.qml")
    // Set by a page that keeps its bell while it is hidden: a resting bell is as if it were gone
    // (no count, no refresh, no pop-up); woken, it starts over as a new bell would.
    property bool resting: false
    property NoticePopupDialog popup: null

    objectName: "notice-bell-button"
    implicitWidth: 40
    implicitHeight: 40
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: L10n.notice
    Accessible.description: state.unread >= 1 ? String(state.unread) : ""
    ToolTip.visible: hovered
    ToolTip.text: L10n.notice
    ToolTip.delay: 600

    onClicked: state.activate()
    Keys.onReturnPressed: state.activate()
    Keys.onEnterPressed: state.activate()
    Component.onCompleted: state.refreshUnreadSoon()
    onRestingChanged: {
        if (!resting) {
            // Woken: the count is refreshed once the state has its provider again.
            state.refreshUnreadSoon()
        } else if (popup) {
            // It went with the bell.
            popup.destroy()
            popup = null
        }
    }

    NoticeBellState {
        id: state
        // Once the bell is in the window, and while it is not resting.
        api: bell.Window.window && !bell.resting ? Providers.api : null
        settings: bell.Window.window && !bell.resting ? Providers.settings : null
        view: bell
        onPopupRequested: (notice, more) => {
            // Owned by the bell, so that it goes with the bell's page; drawn over the window.
            const dialog = bell.popupComponent.createObject(bell, {
                parent: bell.Overlay.overlay,
                rightToLeft: bell.LayoutMirroring.enabled,
                notice: notice,
                more: more
            })
            if (!dialog) {
                NoticePopupTracker.finishPopup()
                return
            }
            bell.popup = dialog
            dialog.open()
        }
    }

    background: Rectangle {
        radius: width / 2
        color: Theme.withAlpha(Theme.surface, 0.78)
        border.width: 1
        border.color: bell.visualFocus ? Theme.primary : Theme.withAlpha(Theme.primary, 0.16)
    }
    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            // The outlined bell without unread notices, the filled one with.
            glyph: state.unread < 1 ? Icons.bell : Icons.bellSolid
            size: Sizes.icon20
            color: state.unread < 1 ? Theme.withAlpha(Theme.onSurface, 0.62) : Theme.primary
        }
    }

    Rectangle {
        objectName: "notice-unread-badge"
        visible: state.unread >= 1
        x: bell.width - width + 3
        y: -3
        width: Math.max(18, badgeText.implicitWidth + 8)
        height: 18
        radius: 10
        color: Theme.error
        border.width: 1.5
        border.color: Theme.surface
        Text {
            id: badgeText
            objectName: "notice-unread-badge-text"
            anchors.centerIn: parent
            text: state.badgeText
            textFormat: Text.PlainText
            color: Theme.onError
            font.pixelSize: ScreenMetrics.metrics.scaledFontSize(9)
            font.weight: 800
            lineHeight: 1.0
        }
    }
}
