import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.State
import Velmora.L10n
import Velmora.Shell

// The first page: the brand scene, the product's name and slogan, the four start-up check
// icons and the version. The checks start after the first frame; then the scene fades out and
// the dashboard opens.
Rectangle {
    id: page

    readonly property AppStateStore store: Providers.settings
    readonly property string versionText: store ? store.versionLabel : ""
    readonly property bool wide: page.width >= 720 && page.height >= 440
    readonly property real dpr: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    readonly property var checks: [
        { id: "app", glyph: Icons.eye, label: L10n.appReady || "App ready" },
        { id: "account", glyph: Icons.circleUser,
          label: L10n.accountService || "Account service" },
        { id: "privacy", glyph: Icons.shieldHalved,
          label: L10n.publicConfiguration || "Public configuration" },
        { id: "simulation", glyph: Icons.bolt,
          label: L10n.connectionEngine || "Connection engine" }
    ]


    objectName: "landing-page"
    color: Theme.landingBackground

    // The first page the app shows: the sizes of its checks follow this window from the start.
    Component.onCompleted: ScreenMetrics.update(page)

    LandingPageState {
        id: state
        view: page
    }

    Item {
        id: scene
        anchors.fill: parent
        opacity: 1 - state.exitProgress

        Image {
            objectName: "landing-scene-image"
            anchors.fill: parent
            source: AppAssets.url("loading-scene.svg")
            fillMode: Image.PreserveAspectCrop
            horizontalAlignment: Image.AlignRight
            verticalAlignment: Image.AlignVCenter
            // Decoded at the width it covers, never at full size.
            sourceSize.width: Math.min(6688, Math.max(1, Math.ceil(
                Math.max(page.width, page.height * 6688 / 3764) * page.dpr)))
            smooth: true
            // Decoded off the first frame's path: the backdrop colour shows until it is ready.
            asynchronous: true
            LayoutMirroring.enabled: false
        }

        // Wide: the hero picture at the bottom right, the text panel at the left.
        Image {
            id: heroWide
            objectName: page.wide ? "landing-hero-image" : ""
            visible: page.wide
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            width: 0.48 * page.width - 24
            height: page.height - 48
            source: page.wide ? AppAssets.url("loading-portrait.svg") : ""
            fillMode: Image.PreserveAspectFit
            verticalAlignment: Image.AlignBottom
            horizontalAlignment: Image.AlignHCenter
            sourceSize.width: Math.min(4096, Math.max(1, Math.ceil(width * page.dpr)))
            smooth: true
            asynchronous: true
        }

        Flickable {
            id: wideFlick
            visible: page.wide
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(0.48 * page.width, 560)
            height: Math.min(parent.height - 48, panelWide.implicitHeight)
            contentHeight: panelWide.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            LandingPanel {
                id: panelWide
                width: wideFlick.width
                titleSize: 25
                checks: page.checks
                versionText: page.versionText
                landingState: state
            }
        }

        // Narrow: one centred column, hero over the panel.
        Flickable {
            id: narrowFlick
            visible: !page.wide
            anchors.fill: parent
            anchors.margins: 16
            contentHeight: narrowColumn.y + narrowColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: narrowColumn
                width: Math.min(narrowFlick.width, 520)
                x: (narrowFlick.width - width) / 2
                // Centred when it fits; from the top, scrolling, when it does not.
                y: Math.max(0, (narrowFlick.height - implicitHeight) / 2)
                spacing: 16

                Image {
                    objectName: page.wide ? "" : "landing-hero-image"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: page.width - 32
                    Layout.maximumWidth: narrowColumn.width
                    Layout.preferredHeight: Math.min(0.46 * page.height, 360)
                    source: page.wide ? "" : AppAssets.url("loading-portrait.svg")
                    fillMode: Image.PreserveAspectFit
                    verticalAlignment: Image.AlignBottom
                    sourceSize.width: Math.min(4096, Math.max(1, Math.ceil(
                        Math.min(page.width - 32, 520) * page.dpr)))
                    smooth: true
                    asynchronous: true
                }

                LandingPanel {
                    Layout.fillWidth: true
                    titleSize: 22
                    checks: page.checks
                    versionText: page.versionText
                    landingState: state
                }
            }
        }
    }
}
