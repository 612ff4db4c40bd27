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
    property var sheetDevice: ({})

    function s(x) { return ScreenMetrics.metrics.scaledSize(x) }

    function iconFor(kind) {
        switch (kind) {
        case 0: return Icons.mobileScreenButton   // phone with a home button
        case 1: return Icons.android  // Android
        case 2: return Icons.laptop   // laptop
        case 3: return Icons.desktop   // desktop monitor
        default: return Icons.mobile // phone
        }
    }

    // The detail sheet of one device record (missing values read as empty).
    function openDetails(record) {
        const text = v => (typeof v === "string" ? v : "")
        root.sheetDevice = {
            name: text(record.name),
            serial: text(record.serial),
            maskedSerial: pageState.maskSerial(text(record.serial)),
            platformLabel: pageState.platformLabel(text(record.system)),
            platformIcon: pageState.platformIcon(text(record.system)),
            createdAt: text(record.created_at),
            updatedAt: text(record.updated_at),
            isCurrent: record.is_current === true
        }
        Sheets.showAppBottomSheet(root, {
            title: L10n.deviceDetails,
            icon: root.iconFor(root.sheetDevice.platformIcon),
            content: detailsComponent,
            action: root.sheetDevice.isCurrent ? closeActionComponent : removeActionComponent
        })
    }

    objectName: "devices_page"

    Component.onCompleted: {
        ScreenMetrics.update(root)
        entrance.forward()
        Qt.callLater(pageState.attach)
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
                ListView {
                    id: deviceList
                    objectName: "devices_list"
                    readonly property real columnWidth: Math.min(720, width - 2 * Sizes.space16)
                    readonly property real columnX: Math.max(Sizes.space16, (width - columnWidth) / 2)
                    anchors.fill: parent
                    topMargin: Sizes.space16
                    bottomMargin: Sizes.space16
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    spacing: Sizes.space12
                    model: pageState.errorMessage.length === 0 ? pageState.devices : null

                    // The header parts, with the gap above the first tile.
                    header: Item {
                        width: deviceList.width
                        height: column.height + Sizes.space20

                        Column {
                            id: column
                            x: deviceList.columnX
                            width: deviceList.columnWidth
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
                                    onTap: pageState.back()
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
                                    visible: pageState.loading
                                    size: Sizes.space16
                                    strokeWidth: 2
                                }
                                ToolButton {
                                    objectName: "devices_refresh"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: !pageState.loading
                                    ToolTip.text: L10n.refresh
                                    ToolTip.visible: hovered
                                    contentItem: AppIcon { glyph: Icons.rotate; size: 18; color: Theme.primary }
                                    onClicked: pageState.reload()
                                }
                            }

                            // Count card.
                            Rectangle {
                                objectName: "devices_count_card"
                                width: parent.width
                                height: root.s(84)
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
                                    width: root.s(48)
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
                                        text: pageState.countText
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
                                visible: pageState.errorMessage.length > 0
                                width: parent.width
                                spacing: Sizes.space12
                                Item { width: 1; height: Sizes.space24 }
                                Rectangle {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: root.s(72)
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
                                    text: pageState.errorMessage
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
                                    onClicked: pageState.retry()
                                }
                            }

                            // Empty state.
                            Column {
                                objectName: "devices_empty"
                                visible: pageState.errorMessage.length === 0 && deviceList.count === 0 && pageState.hasApi
                                width: parent.width
                                spacing: Sizes.space12
                                Item { width: 1; height: Sizes.space24 }
                                Rectangle {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: root.s(120)
                                    height: width
                                    radius: width / 2
                                    color: Theme.withAlpha(Theme.primary, 0.08)
                                    AppIcon {
                                        anchors.centerIn: parent
                                        glyph: Icons.mobile
                                        size: root.s(48)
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
                        readonly property string name: typeof record.name === "string" ? record.name : ""
                        readonly property string system: typeof record.system === "string" ? record.system : ""
                        readonly property string platformLabel: pageState.platformLabel(system)
                        readonly property int platformIcon: pageState.platformIcon(system)
                        readonly property bool isCurrent: record.is_current === true
                        readonly property real value: pageState.itemValue(index, pageState.listProgress)
                        objectName: "device-tile-" + index
                        x: deviceList.columnX
                        width: deviceList.columnWidth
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
                                        width: root.s(48)
                                        height: width
                                        radius: Sizes.radius12
                                        color: Theme.withAlpha(Theme.primary, 0.1)
                                        AppIcon {
                                            anchors.centerIn: parent
                                            glyph: root.iconFor(tile.platformIcon)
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
                                                width: Math.min(implicitWidth, tileColumn.width - root.s(60) - (badge.visible ? badge.width + Sizes.space8 : 0))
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
                                onTap: root.openDetails(tile.record)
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
                    InfoRow { label: L10n.name; value: root.sheetDevice.name || "" }
                    InfoRow { label: L10n.system; value: root.sheetDevice.platformLabel || "" }
                    InfoRow {
                        label: L10n.serialNumber
                        valueView: Row {
                            layoutDirection: Qt.RightToLeft
                            width: parent ? parent.width : 0
                            spacing: Sizes.space6
                            ToolButton {
                                objectName: "device_copy_serial"
                                width: Sizes.space28
                                height: Sizes.space28
                                padding: 0
                                contentItem: AppIcon { glyph: Icons.copy; size: 14; color: Theme.primary }
                                onClicked: pageState.copySerial(root.sheetDevice.serial || "")
                            }
                            Text {
                                objectName: "device_masked_serial"
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, parent.width - root.s(34))
                                horizontalAlignment: Text.AlignRight
                                text: root.sheetDevice.maskedSerial || ""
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
                    InfoRow { label: L10n.created; value: root.sheetDevice.createdAt || "" }
                    InfoRow { label: L10n.updated; value: root.sheetDevice.updatedAt || "" }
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
            objectName: "device_sheet_remove"
            label: L10n.removeDevice
            colour: Theme.error
            onClicked: {
                const serial = root.sheetDevice.serial || ""
                Sheets.closeAction(this)
                pageState.removeDevice(serial)
            }
        }
    }
}
