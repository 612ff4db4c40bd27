import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.State
import Velmora.Dashboard

// The Dashboard tab: the header (title, the notice bell's place, refresh), the stage with the
// connect control, status, route-mode control, node card and usage row, the guest banner and,
// once unlocked, the service-log section. The logic is DashboardState's; this file lays it out.
Item {
    id: root

    readonly property DashboardState dashboardState: dash
    readonly property alias promptDialog: prompt
    // False while another tab is shown: the shell keeps the page, hidden.
    property bool tabShown: true

    objectName: "dashboard_page"

    function tunnelText(key) {
        switch (key) {
        case DashboardRules.TextConnect: return L10n.connectButton
        case DashboardRules.TextDisconnect: return L10n.disconnect
        case DashboardRules.TextConnected: return L10n.connected
        case DashboardRules.TextConnecting: return L10n.connecting
        case DashboardRules.TextDisconnecting: return L10n.disconnecting
        default: return L10n.disconnected
        }
    }

    // The sheet's body is made here, with the state it shows, and goes with the sheet.
    function showRouteModeSheet() {
        const body = routeModeSheet.createObject(null, {dashboard: dash})
        Sheets.showAppBottomSheet(root, {
            title: L10n.routingMode,
            icon: Icons.star,
            content: body,
            action: closeAction
        }).then(() => body.destroy())
    }

    function showUsageLimitSheet() {
        return Sheets.showAppBottomSheet(root, {
            title: L10n.monthlyUsageLimit,
            icon: Icons.circleInfo,
            content: usageLimitSheet,
            action: closeAction
        })
    }

    function openPickerSheet() {
        const body = pickerSheet.createObject(null, {dashboard: dash}) as ServerPicker
        body.usageLimit.connect(root.showUsageLimitSheet)
        Sheets.showAppBottomSheet(root, {
            title: L10n.selectServerLocation,
            icon: Icons.server,
            content: body,
            action: closeAction
        }).then(() => body.destroy())
    }

    // Shown again by the shell: the page starts over as a new one would.
    function shown() {
        root.tabShown = true
        ScreenMetrics.update(root)
        scroll.scrollToTop()
        dash.shown()
    }
    // Another tab is shown: the page's work ends as it would with the page.
    function hidden() {
        root.tabShown = false
        dash.hidden()
    }

    Component.onCompleted: ScreenMetrics.update(root)
    Component.onDestruction: dash.dispose()

    DashboardState {
        id: dash
        api: Providers.api
        store: Providers.settings
        tunnel: Providers.tunnel
        inWindow: root.Window.window !== null
        onServerPickerReady: root.openPickerSheet()
    }

    // The page's work starts once its first frame is on screen.
    Connections {
        target: root.Window.window
        enabled: target !== null
        function onFrameSwapped() {
            dash.frameSwapped()
        }
    }

    Component {
        id: closeAction
        SheetActionButton { label: L10n.close; closesSheet: true }
    }
    Component {
        id: usageLimitSheet
        SheetTextBody { text: L10n.monthlyUsageExhausted }
    }
    Component {
        id: pickerSheet
        ServerPicker {}
    }
    Component {
        id: routeModeSheet
        Flickable {
            id: sheetBody
            property DashboardState dashboard
            contentHeight: options.height + 32
            clip: true
            ScrollBar.vertical: ScrollCue {}
            Column {
                id: options
                x: 16
                y: 16
                width: sheetBody.width - 32
                spacing: 8
                RouteModeOption {
                    objectName: "route-mode-option-smart"
                    title: L10n.smartRouting
                    description: L10n.smartRoutingDescription
                    selected: !sheetBody.dashboard.routeModeGlobal
                    onClicked: {
                        Sheets.closeAction(sheetBody)
                        sheetBody.dashboard.chooseRouteMode(false)
                    }
                }
                RouteModeOption {
                    objectName: "route-mode-option-global"
                    title: L10n.globalRouting
                    description: L10n.globalRoutingDescription
                    selected: sheetBody.dashboard.routeModeGlobal
                    onClicked: {
                        Sheets.closeAction(sheetBody)
                        sheetBody.dashboard.chooseRouteMode(true)
                    }
                }
            }
        }
    }

    RefreshablePage {
        id: scroll
        anchors.fill: parent
        refreshHandler: function() { return dash.refresh() }

        SpacedColumn {
            spacing: 16

            PageHeader {
                objectName: "dashboard-header"
                title: root.width >= 820 ? L10n.dashboard : L10n.appName
                // The notice bell comes first; the shell provides it. It is kept with the page
                // and rests while another tab is shown.
                NoticeBellSlot {
                    objectName: "dashboard-notice-bell-slot"
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    resting: !root.tabShown
                }
                IconActionButton {
                    objectName: "dashboard-refresh"
                    glyph: Icons.rotate
                    text: L10n.refresh
                    onTap: scroll.refresh()
                }
            }

            DashboardStage {
                height: implicitHeight
                connectControl: ConnectControl {
                    objectName: "connect-control"
                    anchors.fill: parent
                    visible: dash.hasTunnel
                    status: dash.status
                    busy: dash.connectBusy
                    active: dash.connectEnabled
                    caption: root.tunnelText(dash.connectCaption)
                    label: root.tunnelText(dash.connectLabel)
                    visualState: dash.visualState
                    onActivated: dash.connectPressed()
                }
                statusBlock: StatusBlock {
                    visible: dash.hasTunnel
                    heading: L10n.status
                    statusText: root.tunnelText(dash.statusText)
                    toggleText: root.tunnelText(dash.toggleLabel)
                }
                routeModeControl: RouteModeControl {
                    isGlobal: dash.routeModeGlobal
                    switching: dash.routeSwitching
                    smartLabel: L10n.smartRouting
                    globalLabel: L10n.globalRouting
                    title: L10n.routingMode
                    onInfo: root.showRouteModeSheet()
                }
                nodeCard: NodeCard {
                    visible: dash.hasApi
                    height: visible ? implicitHeight : 0
                    smart: dash.smartSelection
                    nodeLabel: dash.nodeLabel
                    total: dash.badgeTotal
                    done: dash.badgeDone
                    best: dash.badgeBest
                    onTap: dash.openServerPicker()
                }
                usageRow: UsageRow {
                    visible: dash.showUsageWarning
                    height: visible ? implicitHeight : 0
                    overQuota: dash.overQuota
                    usedGb: dash.monthlyUsageGb
                    capGb: dash.monthlyCapGb
                    onInfo: root.showUsageLimitSheet()
                }
            }

            Item {
                height: 0
            }

            GuestBanner {
                visible: dash.isGuest
                height: visible ? implicitHeight : 0
                onCreateAccount: Navigation.push("/register")
            }

            SectionTitle {
                visible: dash.hasStore && dash.showServiceLogs
                title: L10n.serviceLogs
            }
            ServiceLogPanel {
                visible: dash.hasStore && dash.showServiceLogs
                height: visible ? implicitHeight : 0
                hasProvider: dash.hasTunnel
                open: dash.logsOpen
                model: dash.logModel
                onToggle: dash.toggleLogSection()
                onCopy: dash.copyServiceLogs()
            }
        }
    }

    StartupPromptDialog {
        id: prompt
        parent: Overlay.overlay
        visible: dash.promptOpen
        onDismissed: dash.promptClosed()
    }
}
