import QtQuick
import QtQuick.Layouts
import Velmora.Common
import Velmora.L10n

// The modal prompt shown when the service rejects the session: sign in again, (with a stored
// tunnel configuration) sign out and stay, or skip. Every way of closing reports "skip" unless a
// button said otherwise.
AppDialog {
    id: popup

    property bool showSecondary: false
    // Right to left: the pop-up sits in the window's overlay, outside the root view's mirroring.
    property bool rightToLeft: false
    property string action: "skip"

    signal closedWith(string action)

    function finish(what) {
        popup.action = what
        popup.close()
    }

    objectName: "session-expired-prompt"
    titleName: "session-expired-title"
    title: L10n.sessionExpired
    icon: Icons.lock
    accent: Theme.error
    pageMirrored: popup.rightToLeft

    onAboutToShow: popup.action = "skip"
    onClosed: popup.closedWith(popup.action)

    contentItem: ColumnLayout {
        objectName: "session-expired-card"
        spacing: Sizes.space16
        LayoutMirroring.enabled: popup.rightToLeft
        LayoutMirroring.childrenInherit: true

        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: L10n.sessionExpiredMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.3
            color: Theme.onSurface
            font.pixelSize: Sizes.font14
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: children[0].implicitHeight + 2 * Sizes.space12
            radius: Sizes.radius10
            color: Theme.withAlpha(Theme.onSurfaceVariant, 0.06)
            border.width: 1
            border.color: Theme.withAlpha(Theme.outlineVariant, 0.3)
            RowLayout {
                anchors.fill: parent
                anchors.margins: Sizes.space12
                spacing: Sizes.space8
                AppIcon {
                    Layout.alignment: Qt.AlignTop
                    glyph: Icons.circleInfo
                    size: Sizes.icon16
                    color: Theme.onSurfaceVariant
                }
                Text {
                    Layout.fillWidth: true
                    text: L10n.sessionsExpireForSecurity
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    font.pixelSize: Sizes.font12
                }
            }
        }
    }

    buttons: [
        DialogButton {
            objectName: "session-expired-skip"
            colour: Theme.secondaryText
            // The same word in every language.
            text: "Skip"
            onClicked: popup.finish("skip")
        },
        DialogButton {
            objectName: "session-expired-cancel"
            visible: popup.showSecondary
            colour: Theme.onSurface
            text: L10n.cancel
            onClicked: popup.finish("secondary")
        },
        DialogButton {
            objectName: "session-expired-login"
            filled: true
            text: L10n.loginAgain
            onClicked: popup.finish("primary")
        }
    ]
}
