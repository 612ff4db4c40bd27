import QtQuick
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.Shell

// Stands in for a page whose file is not part of the app: shows the route and its title.
Rectangle {
    id: page

    property string routeName
    property string routePath
    property string location
    property bool fromPurchase: false
    property bool showLoginGuide: false

    readonly property var titles: ({
        "dashboard": L10n.dashboard,
        "shop": L10n.shop,
        "profile": L10n.profile
    })

    objectName: "placeholder-" + routeName
    color: Theme.scaffoldBackground

    Column {
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 520)
        spacing: 12

        Label {
            objectName: "placeholder-title"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.titles[page.routeName] || (page.routeName.charAt(0).toUpperCase()
                                                  + page.routeName.slice(1))
            textFormat: Text.PlainText
            font.pixelSize: 28
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }

        Label {
            objectName: "placeholder-route"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.location
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            LayoutMirroring.enabled: false
        }

        Button {
            objectName: "placeholder-back"
            anchors.horizontalCenter: parent.horizontalCenter
            // Pages opened alone (with a go) lead back to the tab too.
            visible: Navigation.canPop() || AppRouter.shellLocation === ""
            text: L10n.close
            onClicked: Navigation.pop()
        }
    }
}
