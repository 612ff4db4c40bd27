import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.Community
import Velmora.L10n

// The pop-up of the newest unseen operator notice, with the count of the other unread ones and
// the way to the notices page. It tells the tracker when it has closed (or went with the bell
// that opened it: the bell owns it), and removes itself.
AppDialog {
    id: dialog

    property var notice: ({})
    property int more: 0
    property NoticesPageState timeSource: NoticesPageState {}
    // Drawn over the window, where neither the app's direction nor its theme reaches: the bell
    // passes its direction, the theme is set here.
    property bool rightToLeft: false

    objectName: "notice-popup-dialog"
    title: L10n.notice
    icon: Icons.bullhorn
    closable: true
    closeName: "notice-popup-close-icon"
    pageMirrored: dialog.rightToLeft
    width: Math.min(480, parent ? parent.width - 48 : 480)
    height: Math.min(implicitHeight, parent ? parent.height * 0.75 : implicitHeight)
    padding: 0
    topPadding: 0
    bottomPadding: 0

    // Once: the next decision may already have started when the closed dialog is destroyed.
    property bool finished: false
    function finish() {
        if (dialog.finished)
            return
        dialog.finished = true
        NoticePopupTracker.finishPopup()
    }

    onClosed: {
        dialog.finish()
        dialog.destroy()
    }
    Component.onDestruction: dialog.finish()

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: dialog.rightToLeft
        LayoutMirroring.childrenInherit: true
        spacing: 0
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.withAlpha(Theme.outline, 0.16)
        }
        Flickable {
            objectName: "notice-popup-list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: Math.min(contentHeight, 420)
            // The notice's column and the margins around it.
            contentHeight: contentItem.children[0].implicitHeight + 24
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                objectName: "notice-popup-item-" + (dialog.notice.id || "")
                x: 20
                y: 16
                width: parent.width - 40
                spacing: 0
                // Server text starts at the layout's leading edge, whatever its own direction.
                ServiceText {
                    objectName: "notice-popup-title"
                    Layout.fillWidth: true
                    serviceText: dialog.notice.title || ""
                    wrapMode: Text.Wrap
                    maximumLineCount: 6
                    color: Theme.onSurface
                    font.pixelSize: Sizes.font15
                    font.weight: 800
                }
                ServiceText {
                    Layout.fillWidth: true
                    Layout.topMargin: 7
                    serviceText: dialog.notice.content || ""
                    maxLength: 20000
                    wrapMode: Text.Wrap
                    lineHeight: 1.45
                    color: Theme.withAlpha(Theme.onSurface, 0.78)
                    font.pixelSize: Sizes.font14
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    text: dialog.timeSource.timeLine(dialog.notice.created_at)
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    color: Theme.withAlpha(Theme.onSurface, 0.42)
                    font.pixelSize: Sizes.font12
                }
            }
        }
        Text {
            objectName: "notice-popup-more-unread"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 4
            visible: dialog.more > 0
            text: L10n.messages.moreUnreadInInbox(dialog.more)
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            color: Theme.withAlpha(Theme.onSurface, 0.55)
            font.pixelSize: Sizes.font13
        }
    }

    buttons: [
        DialogButton {
            objectName: "notice-popup-view-all"
            text: L10n.viewAll
            onClicked: {
                dialog.close()
                Navigation.go("/notices")
            }
        },
        DialogButton {
            objectName: "notice-popup-close-button"
            filled: true
            text: L10n.close
            onClicked: dialog.close()
        }
    ]
}
