import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.Community
import Velmora.L10n
import Velmora.State

// The operator's notices: read them, mark them read, and (for an administrator) publish one to
// every user. The list is the provider's; pulling reloads it.
PageScaffold {
    id: page

    readonly property ApiProvider api: Providers.api
    readonly property int unread: api ? api.unreadNoticeCount : 0
    readonly property bool loading: api ? api.isLoadingNotices : false

    objectName: "notices-page"

    function openCompose() {
        // Owned by the page, so that it goes with it; drawn over the window.
        const d = composeComponent.createObject(page, {
            parent: page.Overlay.overlay,
            rightToLeft: page.LayoutMirroring.enabled,
            pageState: pageState
        }) as NoticeComposeDialog
        if (d)
            d.open()
    }

    NoticesPageState {
        id: pageState
        api: page.api
    }

    Component.onCompleted: pageState.loadSoon()

    Text {
        objectName: "notice-no-provider"
        visible: !page.api
        anchors.centerIn: parent
        text: L10n.serviceUnavailable
        textFormat: Text.PlainText
        color: Theme.onSurface
    }

    PullToRefresh {
        anchors.fill: parent
        visible: !!page.api
        refreshHandler: () => pageState.reload(true)

        NoticeList {
            id: list
            objectName: "notice-list"
            anchors.fill: parent
            topMargin: 24
            bottomMargin: 24
            boundsBehavior: Flickable.DragOverBounds
            model: page.api ? page.api.notices : null
            spacing: 12
            clip: true
            pageState: pageState
            emblemClearance: page.emblemClearance
            isAdmin: page.api ? page.api.isAdmin : false
            unread: page.unread
            loading: page.loading
            onComposeRequested: page.openCompose()

            header: ColumnLayout {
                id: header
                readonly property NoticeList list: ListView.view as NoticeList
                width: header.list ? header.list.width : 0
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    // The actions stand clear of the corner emblem.
                    Layout.rightMargin: header.list ? header.list.emblemClearance : 0
                    spacing: 4
                    IconActionButton {
                        objectName: "notice-back-button"
                        Layout.alignment: Qt.AlignTop
                        // The arrow points back, to the right in a right-to-left layout.
                        glyph: LayoutMirroring.enabled ? Icons.arrowRight : Icons.arrowLeft
                        text: L10n.back
                        onTap: Navigation.pop()
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 8
                        spacing: 6
                        Text {
                            objectName: "notice-title"
                            Layout.fillWidth: true
                            text: L10n.notice
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            color: Theme.onSurface
                            font.pixelSize: Sizes.font26
                            font.weight: 800
                            font.letterSpacing: -0.45
                        }
                        Rectangle {
                            implicitWidth: 34
                            implicitHeight: 3
                            radius: 1.5
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: Theme.primary }
                                GradientStop { position: 1; color: Theme.secondary }
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: L10n.announcementsFromVelmora
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.withAlpha(Theme.onSurface, 0.6)
                            font.pixelSize: Sizes.font14
                        }
                    }
                    ToolButton {
                        objectName: "notice-compose-button"
                        visible: header.list ? header.list.isAdmin : false
                        Layout.alignment: Qt.AlignTop
                        contentItem: AppIcon {
                            glyph: Icons.bellSolid
                            size: 20
                            color: Theme.primary
                        }
                        ToolTip.visible: hovered
                        ToolTip.text: L10n.newNotice
                        Accessible.name: L10n.newNotice
                        onClicked: header.list.composeRequested()
                    }
                    ToolButton {
                        objectName: "notice-mark-all-read"
                        visible: header.list ? header.list.unread > 0 : false
                        Layout.alignment: Qt.AlignTop
                        contentItem: AppIcon {
                            glyph: Icons.checkDouble
                            size: 20
                            color: Theme.primary
                        }
                        ToolTip.visible: hovered
                        ToolTip.text: L10n.markAllAsRead
                        Accessible.name: L10n.markAllAsRead
                        onClicked: header.list.pageState.markAll()
                    }
                }
                Item { implicitHeight: Sizes.space24 }
                AppSpinner {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 80
                    Layout.bottomMargin: 80
                    visible: header.list ? header.list.loading && header.list.count === 0 : false
                }
                Rectangle {
                    objectName: "notice-empty-state"
                    visible: header.list ? !header.list.loading && header.list.count === 0 : false
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    implicitHeight: emptyColumn.implicitHeight + 96
                    radius: 18
                    color: Theme.withAlpha(Theme.surface, 0.78)
                    border.width: 1
                    border.color: Theme.withAlpha(Theme.primary, 0.12)
                    ColumnLayout {
                        id: emptyColumn
                        anchors.centerIn: parent
                        width: parent.width - 48
                        spacing: 0
                        Rectangle {
                            Layout.alignment: Qt.AlignHCenter
                            implicitWidth: 52
                            implicitHeight: 52
                            radius: 26
                            color: Theme.withAlpha(Theme.primary, 0.08)
                            AppIcon {
                                anchors.centerIn: parent
                                glyph: Icons.bell
                                size: 22
                                color: Theme.withAlpha(Theme.primary, 0.72)
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            Layout.topMargin: 14
                            horizontalAlignment: Text.AlignHCenter
                            text: L10n.noNotices
                            textFormat: Text.PlainText
                            color: Theme.onSurface
                            font.pixelSize: Sizes.font16
                            font.weight: 700
                        }
                        Text {
                            Layout.fillWidth: true
                            Layout.topMargin: 6
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: L10n.newAnnouncementsAppearHere
                            textFormat: Text.PlainText
                            color: Theme.withAlpha(Theme.onSurface, 0.58)
                            font.pixelSize: Sizes.font14
                        }
                    }
                }
            }

            delegate: NoticeCard {
                readonly property NoticeList list: ListView.view as NoticeList
                x: 20
                width: ListView.view.width - 40
                timeText: list ? list.pageState.timeLine(record.created_at) : ""
                unreadText: L10n.unreadLabel
                onClicked: list.pageState.open(record.id, !!record.is_read)
            }
        }
    }

    Component {
        id: composeComponent
        NoticeComposeDialog {}
    }
}
