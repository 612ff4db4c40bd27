import QtQuick
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.Shell

// The first page until the app's screens arrive: the product's name and where the start-up
// sequence got to (finding the service's endpoint and bootstrapping).
Page {
    id: page

    readonly property string supportEmail: ShellSettings.supportEmail

    function failureText(reason) {
        switch (reason) {
        case "serverUnreachable": return L10n.messages.serverUnreachable(supportEmail)
        case "githubBlocked": return L10n.messages.networkRestrictedContentDelivery(supportEmail)
        case "bitlyBlocked": return L10n.messages.networkRestrictedUrlShortener(supportEmail)
        case "cloudflareBlocked": return L10n.messages.networkRestrictedCloudflare(supportEmail)
        case "noNetwork": return L10n.messages.noNetworkConnectionContact(supportEmail)
        default: return L10n.messages.connectionFailedUnknownError(supportEmail)
        }
    }

    objectName: "placeholder_page"
    anchors.fill: parent
    background: Rectangle { color: Theme.scaffoldBackground }

    Column {
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 520)
        spacing: 16

        Label {
            objectName: "placeholder_title"
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.appName
            textFormat: Text.PlainText
            font.pixelSize: 32
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }

        AppSpinner {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: StartupStatus.state === "starting"
        }

        Label {
            objectName: "startup_status"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            color: StartupStatus.state === "failed" ? Theme.error : Theme.onSurfaceVariant
            text: StartupStatus.state === "starting"
                  ? L10n.connectingToServerPleaseWait
                  : StartupStatus.state === "connected"
                    ? L10n.connected + " · " + StartupStatus.endpointHost
                    : page.failureText(StartupStatus.failureReason)
        }
    }
}
