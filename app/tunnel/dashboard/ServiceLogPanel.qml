import QtQuick
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.Dashboard

// The service-log section: a card that opens to the tunnel core's log lines (level colours,
// monospace, only the visible lines built) with the number of entries and a copy button.
Item {
    id: root

    property bool hasProvider: true
    property bool open: false
    property var model: null

    signal toggle()
    signal copy()

    implicitHeight: hasProvider ? tile.implicitHeight : fixedCard.height

    Rectangle {
        id: fixedCard
        objectName: "service-log-unavailable"
        visible: !root.hasProvider
        width: root.width
        height: fixedRow.height + 32
        radius: Sizes.radius14
        color: Theme.surface
        Row {
            id: fixedRow
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            AppIcon { glyph: Icons.terminal; size: 16; color: Theme.withAlpha(Theme.onSurface, 0.5) }
            Text {
                text: "Service Logs (Provider not available)"
                textFormat: Text.PlainText
                color: Theme.withAlpha(Theme.onSurface, 0.5)
            }
        }
    }

    ExpandableTile {
        id: tile
        objectName: "service-log-panel"
        visible: root.hasProvider
        width: root.width
        icon: Icons.terminal
        title: L10n.logs
        expanded: root.open
        onTap: root.toggle()
        trailing: ToolButton {
            objectName: "service-log-copy"
            visible: root.open
            width: 28
            height: 28
            padding: 0
            topInset: 0
            bottomInset: 0
            ToolTip.visible: hovered || visualFocus
            ToolTip.text: L10n.copyLogs
            Accessible.name: L10n.copyLogs
            contentItem: AppIcon {
                glyph: Icons.copy
                size: Sizes.icon15
                color: Theme.primary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: root.copy()
        }
        content: Column {
            visible: root.open
            width: tile.width - tile.padding.left - tile.padding.right
            Item { width: 1; height: Sizes.space16 }
            Rectangle {
                width: parent.width
                height: ScreenMetrics.metrics.scaledSize(300)
                radius: 8
                color: Theme.logBackground
                ListView {
                    id: list
                    objectName: "service-log-list"
                    anchors.fill: parent
                    anchors.margins: Sizes.space12
                    clip: true
                    visible: count > 0
                    model: root.open ? root.model : null
                    boundsBehavior: Flickable.StopAtBounds
                    delegate: Text {
                        required property string line
                        required property int level
                        width: ListView.view.width
                        bottomPadding: Sizes.space4
                        text: line
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: "monospace"
                        font.pixelSize: ScreenMetrics.metrics.scaledFontSizeClamped(11, 1.3)
                        lineHeight: 1.4
                        color: level === DashboardRules.LogError ? Theme.logError
                             : level === DashboardRules.LogWarning ? Theme.logWarning
                             : level === DashboardRules.LogDebug ? Theme.logDebug
                             : Theme.withAlpha(Theme.onSurface, 0.8)
                    }
                }
                Text {
                    objectName: "service-log-empty"
                    anchors.centerIn: parent
                    visible: list.count === 0
                    text: L10n.noLogsYet
                    textFormat: Text.PlainText
                    color: Theme.withAlpha(Theme.onSurface, 0.5)
                }
            }
            Item { width: 1; height: Sizes.space8 }
            Text {
                objectName: "service-log-count"
                text: L10n.messages.logEntriesCount(list.count)
                textFormat: Text.PlainText
                color: Theme.withAlpha(Theme.onSurface, 0.5)
                font.pixelSize: ScreenMetrics.metrics.scaledFontSizeClamped(10, 1.2)
            }
        }
    }
}
