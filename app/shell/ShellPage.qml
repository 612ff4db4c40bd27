import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.L10n
import Velmora.Shell

// The frame of the three main tabs. Wide windows (960 and more): a top bar with the logo, the
// product name and the slogan, and a floating pill of three tab buttons at the bottom; narrower
// ones: a bottom navigation bar. The selected tab follows the router's location.
Rectangle {
    id: shell

    property Item tabItem: null
    // The tab pages made so far, by page file: each is kept, hidden, while another tab shows.
    property var keptPages: ({})
    // The router's entry this shell was opened for: its tab is shown once the shell is built.
    property var routedPage
    readonly property bool wide: width >= 960
    // The height of the tab pill's strip or of the navigation bar at the foot: messages float
    // above it.
    readonly property real tabBarHeight: wide ? pillStrip.height : navBar.height
    readonly property int currentTab: AppRouter.currentTab
    readonly property var tabs: [
        { location: "/dashboard", glyph: Icons.powerOff, label: L10n.dashboard },
        { location: "/shop", glyph: Icons.bagShopping, label: L10n.shop },
        { location: "/profile", glyph: Icons.user, label: L10n.profile }
    ]

    // Shows the routed tab page in place of the previous one: the page kept for it, else a new
    // one. The previous one is hidden, not destroyed.
    function showTab(page) {
        const kept = shell.keptPages[page.url] || null
        if (kept && kept === tabItem) {
            AppRouter.applyFlags(kept, page)
            return
        }
        if (tabItem)
            AppRouter.hideKeptPage(tabItem)
        if (kept) {
            AppRouter.showKeptPage(kept, page)
            tabItem = kept
            return
        }
        tabItem = AppRouter.createPage(page, tabHost)
        if (tabItem)
            shell.keptPages[page.url] = tabItem
    }
    // A new location of the same tab: its flags are set again on the page that is shown.
    function applyFlags(page) {
        AppRouter.applyFlags(tabItem, page)
    }

    objectName: "shell-page"
    color: Theme.scaffoldBackground

    Component.onCompleted: {
        ScreenMetrics.update(shell)
        if (routedPage)
            showTab(routedPage)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Wide: logo, name and slogan.
        RowLayout {
            objectName: "shell-top-bar"
            visible: shell.wide
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            spacing: 12

            Image {
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                source: AppAssets.url("logo.png")
                sourceSize.width: 64; sourceSize.height: 64
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
            }
            Label {
                objectName: "brand-name"
                text: L10n.appName || "Velmora"
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Theme.onSurface
                maximumLineCount: 1
            }
            Label {
                id: tagline
                objectName: "brand-tagline"
                Layout.fillWidth: true
                text: L10n.slogan
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.onSurfaceVariant
                elide: Text.ElideRight
                maximumLineCount: 1
                HoverHandler { id: taglineHover }
                ToolTip.visible: taglineHover.hovered && tagline.truncated
                ToolTip.text: tagline.text
            }
        }

        Item {
            id: tabHost
            objectName: "shell-tab-host"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
        }

        // Wide: the floating pill of tab buttons.
        Item {
            id: pillStrip
            visible: shell.wide
            Layout.fillWidth: true
            Layout.preferredHeight: pill.height + 24

            Rectangle {
                id: pill
                objectName: "shell-tab-pill"
                anchors.centerIn: parent
                width: pillRow.width + 12
                height: pillRow.height + 12
                radius: 22
                color: Theme.surface
                border.width: 1
                border.color: Theme.shadow

                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 0
                    Repeater {
                        model: shell.tabs
                        delegate: ShellTabButton {
                            required property var modelData
                            required property int index
                            objectName: "shell-tab-" + index
                            width: 170
                            glyph: modelData.glyph
                            label: modelData.label
                            selected: AppRouter.currentTab === index
                            onActivated: AppRouter.selectTab(index)
                        }
                    }
                }
            }
        }

        // Narrow: the standard bottom navigation bar.
        Rectangle {
            id: navBar
            objectName: "shell-nav-bar"
            visible: !shell.wide
            Layout.fillWidth: true
            Layout.preferredHeight: 68
            color: Theme.surfaceContainerHigh

            Row {
                anchors.fill: parent
                Repeater {
                    model: shell.tabs
                    delegate: ShellNavDestination {
                        required property var modelData
                        required property int index
                        objectName: "shell-nav-" + index
                        width: parent.width / 3
                        height: parent.height
                        glyph: modelData.glyph
                        label: modelData.label
                        selected: AppRouter.currentTab === index
                        onActivated: AppRouter.selectTab(index)
                    }
                }
            }
        }
    }
}
