import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.L10n

// The modal prompt shown when the service rejects the session: sign in again, (with a stored
// tunnel configuration) sign out and stay, or skip. Every way of closing reports "skip" unless a
// button said otherwise.
Popup {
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
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(340, parent ? parent.width - 32 : 340)
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: popup.action = "skip"
    onClosed: popup.closedWith(popup.action)

    Overlay.modal: Rectangle { color: Theme.sessionScrim }

    background: Item {
        SoftShadow {
            target: card
            colour: Theme.shadowModal
            offsetY: 8
            blur: 24
            radius: 24
        }
        Rectangle {
            id: card
            anchors.fill: parent
            radius: 24
            color: Theme.promptSurface
        }
    }

    contentItem: ColumnLayout {
        objectName: "session-expired-card"
        spacing: 0
        LayoutMirroring.enabled: popup.rightToLeft
        LayoutMirroring.childrenInherit: true

        // Header: a tinted band with the lock-and-clock emblem and the title.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: header.implicitHeight + 48
            clip: true
            // Rounded at the top with the card; square where the body starts.
            Rectangle {
                anchors.fill: parent
                anchors.bottomMargin: -24
                radius: 24
                gradient: Gradient {
                    orientation: Gradient.Vertical
                    GradientStop { position: 0; color: Qt.alpha(Theme.error, 0.15) }
                    GradientStop { position: 1; color: Qt.alpha(Theme.error, 0.02) }
                }
            }
            ColumnLayout {
                id: header
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 12
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    width: 72
                    height: 72
                    radius: 36
                    color: Qt.alpha(Theme.error, 0.15)
                    AppIcon {
                        anchors.centerIn: parent
                        glyph: Icons.lock
                        size: 36
                        color: Theme.error
                    }
                    AppIcon {
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 12
                        glyph: Icons.clock
                        size: 16
                        color: Theme.error
                    }
                }
                Label {
                    objectName: "session-expired-title"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: L10n.sessionExpired
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Sizes.font22
                    font.weight: Font.Bold
                    color: Theme.onSurface
                }
            }
        }

        // Body: the message and the note.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 24
            spacing: 16
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: L10n.sessionExpiredMessage
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Sizes.font14
                lineHeight: 1.5
                color: Theme.onSurface
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: note.implicitHeight + 24
                radius: 8
                color: Qt.alpha(Theme.surface, 0.5)
                border.width: 1
                border.color: Qt.alpha(Theme.outlineVariant, 0.3)
                RowLayout {
                    id: note
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8
                    AppIcon {
                        Layout.alignment: Qt.AlignTop
                        glyph: Icons.circleInfo
                        size: 16
                        color: Theme.onSurfaceVariant
                    }
                    Label {
                        Layout.fillWidth: true
                        text: L10n.sessionsExpireForSecurity
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: 12
                        color: Theme.onSurfaceVariant
                    }
                }
            }

            // The buttons, stacked.
            Button {
                objectName: "session-expired-login"
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                Material.background: Theme.primary
                Material.foreground: Theme.onPrimary
                Material.elevation: 0
                highlighted: true
                font.pixelSize: 16
                font.weight: Font.DemiBold
                icon.source: ""
                text: L10n.loginAgain
                background: Rectangle {
                    radius: 16
                    color: parent.down ? Qt.darker(Theme.primary, 1.1) : Theme.primary
                    border.width: parent.visualFocus ? 2 : 0
                    border.color: Theme.secondary
                }
                contentItem: RowLayout {
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    AppIcon {
                        glyph: Icons.rightToBracket
                        size: 20
                        color: Theme.onPrimary
                        // The arrow points into the door, whichever way the text reads.
                        transform: Scale {
                            origin.x: 10
                            xScale: popup.rightToLeft ? -1 : 1
                        }
                    }
                    Label {
                        text: L10n.loginAgain
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: Theme.onPrimary
                    }
                    Item { Layout.fillWidth: true }
                }
                onClicked: popup.finish("primary")
            }
            Button {
                objectName: "session-expired-cancel"
                visible: popup.showSecondary
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                flat: true
                font.pixelSize: 15
                font.weight: Font.Medium
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.onSurface
                text: L10n.cancel
                onClicked: popup.finish("secondary")
            }
            Button {
                objectName: "session-expired-skip"
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                flat: true
                font.pixelSize: 14
                font.capitalization: Font.MixedCase
                Material.foreground: Qt.alpha(Theme.onSurface, 0.7)
                // The same word in every language.
                text: "Skip"
                onClicked: popup.finish("skip")
            }
        }
    }
}
