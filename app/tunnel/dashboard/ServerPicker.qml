import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.L10n
import Velmora.Dashboard

// The server picker's list: the automatic choice, then one tile per country (by its name in the
// page's language) with its server count, best latency and choice mark. Countries excluded by the
// monthly usage limit are dimmed and explain the limit when chosen.
Item {
    id: root

    property DashboardState dashboard

    signal usageLimit()

    // The whole list at its own height: the sheet grows to it as far as the window allows.
    implicitHeight: autoBlock.height + list.contentHeight

    ServerPickerState {
        id: picker
        dashboard: root.dashboard
        onCloseRequested: Sheets.closeAction(root)
        onUsageLimitRequested: root.usageLimit()
    }
    Component.onDestruction: picker.dispose()

    Column {
        id: autoBlock
        width: root.width
        visible: picker.hasApi
        ItemDelegate {
            id: auto
            objectName: "server-picker-auto"
            width: parent.width
            padding: Sizes.space12
            // A row of the list is a Tab stop of its own, read by its choice's name.
            focusPolicy: Qt.StrongFocus
            Accessible.name: L10n.smartSelection
            Keys.onReturnPressed: auto.clicked()
            Keys.onEnterPressed: auto.clicked()
            onClicked: picker.selectAuto()
            contentItem: Row {
                spacing: 12
                Rectangle {
                    width: 40
                    height: 40
                    radius: 20
                    color: Qt.rgba(0x4C / 255, 0xAF / 255, 0x50 / 255, 0.1)
                    AppIcon {
                        anchors.centerIn: parent
                        glyph: Icons.wandMagic
                        size: 18
                        color: Theme.success
                    }
                }
                Column {
                    width: auto.availableWidth - 40 - 12 - 28
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: parent.width
                        text: L10n.smartSelection
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.weight: picker.smartSelection ? 600 : 400
                        font.pixelSize: Sizes.font14
                        color: Theme.onSurface
                    }
                    Text {
                        width: parent.width
                        text: L10n.autoSelectBestServer
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Sizes.font12
                        color: Theme.onSurfaceVariant
                    }
                }
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: picker.smartSelection
                    glyph: Icons.circleCheck
                    size: 20
                    color: Theme.success
                }
            }
        }
        Item { width: 1; height: Sizes.space8 }
    }

    ListView {
    id: list
    objectName: "server-picker-list"
    anchors.top: autoBlock.bottom
    anchors.bottom: parent.bottom
    width: root.width
    clip: true
    spacing: Sizes.space6
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollCue {}
    model: picker
    delegate: ItemDelegate {
        id: tile
        required property string code
        required property string name
        required property string flag
        required property var serverCount
        required property bool selected
        required property bool restricted
        required property int total
        required property int done
        required property real best

        objectName: "server-picker-country-" + code
        width: ListView.view.width
        padding: Sizes.space12
        opacity: restricted ? 0.4 : 1
        focusPolicy: Qt.StrongFocus
        Accessible.name: tile.name
        Keys.onReturnPressed: tile.clicked()
        Keys.onEnterPressed: tile.clicked()
        onClicked: (ListView.view.model as ServerPickerState).selectCountry(code, restricted)
        contentItem: RowLayout {
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Rectangle {
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    radius: 20
                    color: Theme.withAlpha(Theme.primaryContainer, 0.3)
                    Text {
                        anchors.centerIn: parent
                        text: tile.flag
                        textFormat: Text.PlainText
                        font.pixelSize: 20
                    }
                }
                Column {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                    Text {
                        width: parent.width
                        text: tile.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.weight: tile.selected ? 600 : 400
                        font.pixelSize: Sizes.font14
                        color: Theme.onSurface
                    }
                    Text {
                        width: parent.width
                        text: L10n.messages.serversAvailable(tile.serverCount)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Sizes.font12
                        color: Theme.onSurfaceVariant
                    }
                }
            }
            Row {
                spacing: 8
                LatencyBadge {
                    anchors.verticalCenter: parent.verticalCenter
                    total: tile.total
                    done: tile.done
                    best: tile.best
                }
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: tile.selected ? Icons.circleCheck : Icons.circle
                    size: 20
                    color: tile.selected ? Theme.primary
                                         : Theme.withAlpha(Theme.onSurfaceVariant, 0.3)
                }
            }
        }
    }
}
}
