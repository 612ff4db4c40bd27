import QtQuick
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n

// The banner of a guest account: the notice and a pill that opens the registration.
Rectangle {
    id: root

    signal createAccount()

    objectName: "dashboard-guest-banner"
    implicitHeight: row.height + 2 * Sizes.space14
    radius: Sizes.radius14
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: Theme.withAlpha(Theme.secondary, 0.18) }
        GradientStop { position: 1; color: Theme.withAlpha(Theme.primary, 0.14) }
    }
    border.width: 1
    border.color: Theme.withAlpha(Theme.secondary, 0.35)

    Item {
        id: row
        x: Sizes.space14
        width: parent.width - 2 * x
        height: Math.max(label.implicitHeight, pill.height)
        anchors.verticalCenter: parent.verticalCenter

        AppIcon {
            id: icon
            anchors.left: parent.left  // anchored: mirrored right to left with the label
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.triangleExclamation
            size: 18
            color: Theme.secondary
        }
        Text {
            id: label
            anchors.left: icon.right
            anchors.leftMargin: 10
            anchors.right: pill.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.temporaryGuestAccount
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurface
            font.pixelSize: Sizes.font12
        }
        Button {
            id: pill
            objectName: "dashboard-guest-create-account"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.createAccountNow
            font.pixelSize: Sizes.font12
            font.weight: 600
            topInset: 0
            bottomInset: 0
            background: Rectangle {
                radius: height / 2
                color: Theme.primary
                border.width: pill.visualFocus ? 2 : 0
                border.color: Theme.onSurface
            }
            contentItem: Text {
                text: pill.text
                font: pill.font
                color: Theme.onPrimary
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: root.createAccount()
        }
    }
}
