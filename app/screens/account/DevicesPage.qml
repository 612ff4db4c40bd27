import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.State
import Velmora.Account

// The devices page: the count against the account's limit and one tile per signed-in device;
// a tile opens the device's details, from which another device can be removed.
Item {
    id: root

    property alias pageState: pageState

    // The detail sheet of one device record (missing values read as empty); its body and its
    // action are made here, with what they show, and go with the sheet.
    function openDetails(record) {
        const text = v => (typeof v === "string" ? v : "")
        const device = {
            name: text(record.name),
            serial: text(record.serial),
            maskedSerial: pageState.maskSerial(text(record.serial)),
            platformLabel: pageState.platformLabel(text(record.system)),
            createdAt: text(record.created_at),
            updatedAt: text(record.updated_at)
        }
        const body = detailsComponent.createObject(null, {device: device, pageState: pageState})
        const action = record.is_current === true
                ? closeActionComponent.createObject(null)
                : removeActionComponent.createObject(null, {serial: device.serial, pageState: pageState})
        Sheets.showAppBottomSheet(root, {
            title: L10n.deviceDetails,
            icon: pageState.platformGlyph(text(record.system)),
            content: body,
            action: action
        }).then(() => {
            body.destroy()
            action.destroy()
        })
    }

    objectName: "devices_page"

    Component.onCompleted: {
        ScreenMetrics.update(root)
        entrance.forward()
        pageState.attachLater()
    }

    DevicesPageState {
        id: pageState
        api: Providers.api
        store: Providers.settings
    }
    EntranceAnimation { id: entrance }

    PageScaffold {
        anchors.fill: parent

        Column {
            anchors.centerIn: parent
            visible: !pageState.hasApi
            spacing: 12
            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: Icons.circleExclamation
                size: 40
                color: Theme.withAlpha(Theme.onSurface, 0.3)
            }
            Text {
                text: L10n.serviceUnavailable
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: Sizes.font14
            }
        }

        PullToRefresh {
            anchors.fill: parent
            visible: pageState.hasApi
            refreshHandler: () => pageState.reload()
            flickable: deviceList

            EntranceBox {
                animation: entrance

                // One scroll for the page: the header parts above the tiles, which are made only
                // while they are on screen.
                DeviceList {
                    id: deviceList
                    objectName: "devices_list"
                    pageState: pageState
                    anchors.fill: parent
                    topMargin: Sizes.space16
                    bottomMargin: Sizes.space16
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    spacing: Sizes.space12
                    model: pageState.errorMessage.length === 0 ? pageState.devices : null
                    onTileTapped: (record) => root.openDetails(record)

                    // The header parts, with the gap above the first tile.
                    header: Item {
                        id: head
                        readonly property DeviceList list: ListView.view as DeviceList
                        width: head.list.width
                        height: column.height + Sizes.space20

                        Column {
                            id: column
                            x: head.list.columnX
                            width: head.list.columnWidth
                            spacing: Sizes.space20

                            // Header: back, title, refresh (a spinner while loading).
                            Item {
                                width: parent.width
                                height: back.height
                                IconActionButton {
                                    id: back
                                    objectName: "devices_back"
                                    anchors.left: parent.left
                                    glyph: Icons.arrowLeft
                                    text: L10n.back
                                    onTap: head.list.pageState.back()
                                    transform: Scale {
                                        origin.x: back.width / 2
                                        xScale: back.LayoutMirroring.enabled ? -1 : 1
                                    }
                                }
                                Text {
                                    anchors.left: back.right
                                    anchors.leftMargin: Sizes.space12
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: L10n.devices
                                    textFormat: Text.PlainText
                                    color: Theme.onSurface
                                    font.pixelSize: Sizes.font22
                                    font.weight: 700
                                }
                                AppSpinner {
                                    objectName: "devices_loading"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: head.list.pageState.loading
                                    size: Sizes.space16
                                    strokeWidth: 2
                                }
                                FlatIconButton {
                                    objectName: "devices_refresh"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: !head.list.pageState.loading
                                    text: L10n.refresh
                                    glyph: Icons.rotate
                                    onClicked: head.list.pageState.reload()
                                }
                            }

                            // Count card.
                            Rectangle {
                                objectName: "devices_count_card"
                                width: parent.width
                                height: ScreenMetrics.metrics.scaledSize(84)
                                radius: Sizes.radius16
                                gradient: Gradient {
                                    orientation: Gradient.Horizontal
                                    GradientStop { position: 0; color: Theme.blend(Theme.primary, 0.1, Theme.surface) }
                                    GradientStop { position: 1; color: Theme.blend(Theme.primary, 0.03, Theme.surface) }
                                }
                                border.width: 1
                                border.color: Theme.withAlpha(Theme.primary, 0.14)
                                Rectangle {
                                    id: countIcon
                                    anchors.left: parent.left
                                    anchors.leftMargin: Sizes.space16
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: ScreenMetrics.metrics.scaledSize(48)
                                    height: width
                                    radius: Sizes.radius12
                                    color: Theme.withAlpha(Theme.primary, 0.12)
                                    AppIcon {
                                        anchors.centerIn: parent
                                        glyph: Icons.mobile
                                        size: Sizes.icon22
                                        color: Theme.primary
                                    }
                                }
                                Column {
                                    anchors.right: parent.right
                                    anchors.rightMargin: Sizes.space16
                                    anchors.verticalCenter: parent.verticalCenter
                                    Text {
                                        objectName: "devices_count"
                                        anchors.right: parent.right
                                        text: head.list.pageState.countText
                                        textFormat: Text.PlainText
                                        color: Theme.primary
                                        font.pixelSize: Sizes.font24
                                        font.weight: 700
                                    }
                                    Text {
                                        anchors.right: parent.right
                                        text: L10n.totalDevices
                                        textFormat: Text.PlainText
                                        color: Theme.secondaryText
                                        font.pixelSize: Sizes.font12
                                    }
                                }
                            }

                            // Error state.
                            Column {
                                objectName: "devices_error"
                                visible: head.list.pageState.errorMessage.length > 0
                                width: parent.width
                                spacing: Sizes.space12
                                Item { width: 1; height: Sizes.space24 }
                                Rectangle {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: ScreenMetrics.metrics.scaledSize(72)
                                    height: width
                                    radius: width / 2
                                    color: Theme.withAlpha(Theme.error, 0.12)
                                    AppIcon {
                                        anchors.centerIn: parent
                                        glyph: Icons.circleExclamation
                                        size: Sizes.space32
                                        color: Theme.error
                                    }
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: L10n.somethingWentWrong
                                    textFormat: Text.PlainText
                                    color: Theme.onSurface
                                    font.pixelSize: Sizes.font18
                                    font.weight: 600
                                }
                                Text {
                                    objectName: "devices_error_message"
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: head.list.pageState.errorMessage
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Theme.secondaryText
                                    font.pixelSize: Sizes.font14
                                }
                                Button {
                                    objectName: "devices_retry"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: L10n.retry
                                    icon.source: ""
                                    onClicked: head.list.pageState.retry()
                                }
                            }

                            // Empty state.
                            Column {
                                objectName: "devices_empty"
                                visible: head.list.pageState.errorMessage.length === 0 && head.list.count === 0 && head.list.pageState.hasApi
                                width: parent.width
                                spacing: Sizes.space12
                                Item { width: 1; height: Sizes.space24 }
                                Rectangle {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: ScreenMetrics.metrics.scaledSize(120)
                                    height: width
                                    radius: width / 2
                                    color: Theme.withAlpha(Theme.primary, 0.08)
                                    AppIcon {
                                        anchors.centerIn: parent
                                        glyph: Icons.mobile
                                        size: ScreenMetrics.metrics.scaledSize(48)
                                        color: Theme.withAlpha(Theme.primary, 0.6)
                                    }
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: L10n.noDevicesFound
                                    textFormat: Text.PlainText
                                    color: Theme.onSurface
                                    font.pixelSize: Sizes.font18
                                    font.weight: 600
                                }
                                Text {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: L10n.noDevicesConnected
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Theme.secondaryText
                                    font.pixelSize: Sizes.font14
                                }
                            }
                        }
                    }

                    delegate: Item {
                        id: tile
                        required property int index
                        required property var record
                        readonly property DeviceList list: ListView.view as DeviceList
                        readonly property string name: typeof record.name === "string" ? record.name : ""
                        readonly property string system: typeof record.system === "string" ? record.system : ""
                        readonly property string platformLabel: tile.list.pageState.platformLabel(system)
                        readonly property bool isCurrent: record.is_current === true
                        readonly property real value: tile.list.pageState.itemValue(index, tile.list.pageState.listProgress)
                        objectName: "device-tile-" + index
                        x: tile.list.columnX
                        width: tile.list.columnWidth
                        height: tileBox.height
                        opacity: value
                        transform: Translate { y: 20 * (1 - tile.value) }

                        Rectangle {
                            id: tileBox
                            width: parent.width
                            height: tileColumn.height + 2 * Sizes.space16
                            radius: Sizes.radius16
                            color: Theme.surface
                            border.width: 1
                            border.color: tile.isCurrent ? Theme.withAlpha(Theme.primary, 0.3)
                                                         : Theme.withAlpha(Theme.outline, 0.12)
                            Column {
                                id: tileColumn
                                x: Sizes.space16
                                y: Sizes.space16
                                width: parent.width - 2 * Sizes.space16
                                spacing: Sizes.space12
                                Row {
                                    anchors.left: parent.left
                                    spacing: Sizes.space12
                                    Rectangle {
                                        width: ScreenMetrics.metrics.scaledSize(48)
                                        height: width
                                        radius: Sizes.radius12
                                        color: Theme.withAlpha(Theme.primary, 0.1)
                                        AppIcon {
                                            anchors.centerIn: parent
                                            glyph: tile.list.pageState.platformGlyph(tile.system)
                                            size: Sizes.icon22
                                            color: Theme.primary
                                        }
                                    }
                                    Column {
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: Sizes.space4
                                        Row {
                                            anchors.left: parent.left
                                            spacing: Sizes.space8
                                            ServiceText {
                                                objectName: "device_tile_name"
                                                width: Math.min(implicitWidth, tileColumn.width - ScreenMetrics.metrics.scaledSize(60) - (badge.visible ? badge.width + Sizes.space8 : 0))
                                                serviceText: tile.name
                                                color: Theme.onSurface
                                                font.pixelSize: Sizes.font16
                                                font.weight: 600
                                            }
                                            Rectangle {
                                                id: badge
                                                objectName: "device_current_badge"
                                                visible: tile.isCurrent
                                                anchors.verticalCenter: parent.verticalCenter
                                                width: badgeText.implicitWidth + Sizes.space12
                                                height: badgeText.implicitHeight + Sizes.space4
                                                radius: height / 2
                                                color: Theme.withAlpha(Theme.primary, 0.14)
                                                Text {
                                                    id: badgeText
                                                    anchors.centerIn: parent
                                                    text: L10n.current
                                                    textFormat: Text.PlainText
                                                    color: Theme.primary
                                                    font.pixelSize: Sizes.font11
                                                    font.weight: 600
                                                }
                                            }
                                        }
                                        Text {
                                            anchors.left: parent.left
                                            text: tile.platformLabel
                                            textFormat: Text.PlainText
                                            color: Theme.secondaryText
                                            font.pixelSize: Sizes.font13
                                        }
                                    }
                                }
                                Rectangle { width: parent.width; height: 1; color: Theme.withAlpha(Theme.outline, 0.12) }
                                Item {
                                    width: parent.width
                                    height: footLabel.implicitHeight
                                    Text {
                                        id: footLabel
                                        anchors.left: parent.left
                                        text: tile.platformLabel
                                        textFormat: Text.PlainText
                                        color: Theme.secondaryText
                                        font.pixelSize: Sizes.font12
                                    }
                                    AppIcon {
                                        id: tileChevron
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        glyph: Icons.chevronRight
                                        size: Sizes.icon14
                                        color: Theme.withAlpha(Theme.onSurface, 0.3)
                                        transform: Scale {
                                            origin.x: tileChevron.width / 2
                                            xScale: tileChevron.LayoutMirroring.enabled ? -1 : 1
                                        }
                                    }
                                }
                            }
                            TapSurface {
                                objectName: "device_tile_tap"
                                anchors.fill: parent
                                radius: parent.radius
                                accessibleName: tile.name
                                onTap: tile.list.tileTapped(tile.record)
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: detailsComponent
        Flickable {
            id: details
            required property var device
            required property DevicesPageState pageState
            objectName: "device_details"
            contentHeight: detailColumn.height + 2 * Sizes.space16
            clip: true
            Column {
                id: detailColumn
                x: Sizes.space16
                y: Sizes.space16
                width: parent.width - 2 * Sizes.space16
                spacing: Sizes.space20
                SectionCard {
                    width: parent.width
                    title: L10n.deviceInformation
                    InfoRow { label: L10n.name; value: details.device.name || "" }
                    InfoRow { label: L10n.system; value: details.device.platformLabel || "" }
                    InfoRow {
                        label: L10n.serialNumber
                        valueView: Row {
                            layoutDirection: Qt.RightToLeft
                            width: parent ? parent.width : 0
                            spacing: Sizes.space6
                            FlatIconButton {
                                objectName: "device_copy_serial"
                                width: Sizes.space28
                                height: Sizes.space28
                                padding: 0
                                text: L10n.copy
                                glyph: Icons.copy
                                glyphSize: 14
                                onClicked: details.pageState.copySerial(details.device.serial)
                            }
                            Text {
                                objectName: "device_masked_serial"
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, parent.width - ScreenMetrics.metrics.scaledSize(34))
                                horizontalAlignment: Text.AlignRight
                                text: details.device.maskedSerial || ""
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.onSurface
                                font.family: "monospace"
                                font.weight: 500
                                font.pixelSize: Theme.bodySize
                            }
                        }
                    }
                }
                SectionCard {
                    width: parent.width
                    title: L10n.activityHistory
                    InfoRow { label: L10n.created; value: details.device.createdAt || "" }
                    InfoRow { label: L10n.updated; value: details.device.updatedAt || "" }
                }
            }
        }
    }
    Component {
        id: closeActionComponent
        SheetActionButton {
            objectName: "device_sheet_close"
            label: L10n.close
            closesSheet: true
        }
    }
    Component {
        id: removeActionComponent
        SheetActionButton {
            id: removeAction
            required property string serial
            required property DevicesPageState pageState
            objectName: "device_sheet_remove"
            label: L10n.removeDevice
            colour: Theme.error
            onClicked: {
                Sheets.closeAction(removeAction)
                removeAction.pageState.removeDevice(removeAction.serial)
            }
        }
    }
}
