import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.Community
import Velmora.L10n
import Velmora.State

// The user's support tickets: the list, a new ticket, and the chat of one ticket.
PageScaffold {
    id: page

    readonly property color orange: Theme.warning
    readonly property color red: Theme.danger

    function counterColour(field, length) {
        const level = support.counterLevel(field, length)
        return level === 2 ? red : level === 1 ? orange : Theme.withAlpha(Theme.onSurface, 0.5)
    }

    objectName: "support-page"

    opacity: 0
    Component.onCompleted: {
        fadeIn.start()
        support.reload()
    }
    NumberAnimation {
        id: fadeIn
        target: page
        property: "opacity"
        to: 1
        duration: 500
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
    }

    SupportPageState {
        id: support
        api: Providers.api
        settings: Providers.settings
        onTicketSubmitted: {
            subjectField.clear()
            contentField.clear()
        }
        onReplySent: replyField.clear()
        onScrollToEndRequested: {
            if (chatList.visible)
                chatScroll.start()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            // The refresh button stands clear of the corner emblem.
            Layout.rightMargin: page.emblemClearance - 20
            spacing: 8
            IconActionButton {
                objectName: "support-back-button"
                glyph: page.LayoutMirroring.enabled ? Icons.arrowRight : Icons.arrowLeft
                text: L10n.back
                onTap: support.back()
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "support-title"
                    Layout.fillWidth: true
                    text: support.hasOpenTicket ? "#" + support.openTicketNumber : L10n.support
                    horizontalAlignment: Text.AlignLeft
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    font.pixelSize: Sizes.font22
                    font.weight: 800
                }
                ServiceText {
                    Layout.fillWidth: true
                    visible: support.hasOpenTicket && support.openTicketSubject.length > 0
                    serviceText: support.openTicketSubject
                    color: Theme.withAlpha(Theme.onSurface, 0.6)
                    font.pixelSize: Sizes.font13
                }
            }
            IconActionButton {
                objectName: "support-refresh-button"
                glyph: Icons.rotate
                text: L10n.refresh
                busy: support.isRefreshing
                onTap: support.refreshButton()
            }
        }

        // ---- list mode ----
        TabBar {
            id: tabs
            objectName: "support-tabs"
            Layout.fillWidth: true
            visible: !support.hasOpenTicket
            currentIndex: support.currentTab
            onCurrentIndexChanged: support.currentTab = currentIndex
            background: null
            TabButton {
                objectName: "support-tab-tickets"
                text: L10n.myTickets
            }
            TabButton {
                objectName: "support-tab-new"
                text: L10n.newTicket
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !support.hasOpenTicket
            currentIndex: support.currentTab

            Item {
                AppSpinner {
                    anchors.centerIn: parent
                    visible: support.isLoading
                }
                PullToRefresh {
                    anchors.fill: parent
                    visible: !support.isLoading && support.tickets.count > 0
                    refreshHandler: () => support.reload()
                    SupportList {
                        objectName: "support-ticket-list"
                        anchors.fill: parent
                        spacing: 10
                        clip: true
                        boundsBehavior: Flickable.DragOverBounds
                        model: support.tickets
                        pageState: support
                        delegate: TicketCard {
                            required property int index
                            pageState: (ListView.view as SupportList).pageState
                            width: ListView.view.width
                            onClicked: pageState.open(index)
                        }
                    }
                }
                ColumnLayout {
                    objectName: "support-empty-state"
                    anchors.centerIn: parent
                    width: Math.min(parent.width, 360)
                    visible: !support.isLoading && support.tickets.count === 0
                    spacing: 8
                    AppIcon {
                        Layout.alignment: Qt.AlignHCenter
                        glyph: Icons.headset
                        size: 64
                        color: Theme.withAlpha(Theme.onSurface, 0.3)
                    }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: L10n.noTicketsYet
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.pixelSize: Sizes.font17
                        font.weight: 700
                    }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: L10n.createTicketToGetHelp
                        textFormat: Text.PlainText
                        color: Theme.withAlpha(Theme.onSurface, 0.6)
                        font.pixelSize: Sizes.font14
                    }
                    Button {
                        objectName: "support-empty-new-ticket"
                        Layout.alignment: Qt.AlignHCenter
                        flat: true
                        text: L10n.newTicket
                        onClicked: support.currentTab = 1
                    }
                }
            }

            Flickable {
                objectName: "support-new-ticket-form"
                contentHeight: form.implicitHeight + 24
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ColumnLayout {
                    id: form
                    width: parent.width
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        Text {
                            Layout.fillWidth: true
                            text: L10n.subjectLabel
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            color: Theme.onSurface
                            font.pixelSize: Sizes.font14
                            font.weight: 600
                        }
                        Text {
                            objectName: "support-subject-counter"
                            text: subjectField.length + "/100"
                            textFormat: Text.PlainText
                            color: page.counterColour("subject", subjectField.length)
                            font.pixelSize: Sizes.font12
                        }
                    }
                    TextField {
                        id: subjectField
                        objectName: "support-subject-field"
                        Layout.fillWidth: true
                        placeholderText: L10n.enterSubject
                        Accessible.name: L10n.subjectLabel
                        maximumLength: 100
                        horizontalAlignment: TextInput.AlignLeft
                        // Room for the envelope at the leading edge (the right one right to left).
                        leftPadding: subjectField.LayoutMirroring.enabled ? undefined : 40
                        rightPadding: subjectField.LayoutMirroring.enabled ? 40 : undefined
                        Keys.onReturnPressed: contentField.forceActiveFocus()
                        AppIcon {
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: Icons.envelopeRegular
                            size: 16
                            color: Theme.withAlpha(Theme.onSurface, 0.5)
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        Text {
                            Layout.fillWidth: true
                            text: L10n.messageLabel
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            color: Theme.onSurface
                            font.pixelSize: Sizes.font14
                            font.weight: 600
                        }
                        Text {
                            objectName: "support-message-counter"
                            text: contentField.length + "/1000"
                            textFormat: Text.PlainText
                            color: page.counterColour("message", contentField.length)
                            font.pixelSize: Sizes.font12
                        }
                    }
                    MultiLineField {
                        id: contentField
                        objectName: "support-message-field"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 120
                        Layout.maximumHeight: 190
                        placeholderText: L10n.describeIssueHint
                        Accessible.name: L10n.messageLabel
                        maximumLength: 1000
                    }
                    PrimaryButton {
                        objectName: "support-submit-button"
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        designHeight: 52
                        label: L10n.submitTicket
                        icon: Icons.paperPlane
                        isLoading: support.isSubmitting
                        onClicked: support.submit(subjectField.text, contentField.text)
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        implicitHeight: infoRow.implicitHeight + 28
                        radius: 12
                        color: Theme.withAlpha(Theme.primary, 0.06)
                        border.width: 1
                        border.color: Theme.withAlpha(Theme.primary, 0.16)
                        RowLayout {
                            id: infoRow
                            anchors.fill: parent
                            anchors.margins: 14
                            spacing: 12
                            AppIcon {
                                Layout.alignment: Qt.AlignTop
                                glyph: Icons.circleInfo
                                size: 18
                                color: Theme.primary
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    text: L10n.responseTime
                                    textFormat: Text.PlainText
                                    color: Theme.onSurface
                                    font.pixelSize: Sizes.font14
                                    font.weight: 700
                                }
                                Text {
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    text: L10n.typicalResponseTime
                                    horizontalAlignment: Text.AlignLeft
                                    textFormat: Text.PlainText
                                    color: Theme.withAlpha(Theme.onSurface, 0.65)
                                    font.pixelSize: Sizes.font13
                                }
                            }
                        }
                    }
                }
            }
        }

        // ---- chat mode ----
        ColumnLayout {
            objectName: "support-chat"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: support.hasOpenTicket
            spacing: 10

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: stripRow.implicitHeight + 20
                radius: 12
                color: Theme.withAlpha(Theme.primary, 0.05)
                border.width: 1
                border.color: Theme.withAlpha(Theme.primary, 0.20)
                RowLayout {
                    id: stripRow
                    anchors.fill: parent
                    anchors.margins: 10
                    StatusChip {
                        objectName: "support-chat-status"
                        label: support.statusLabel(support.openTicketStatus)
                        colour: support.statusColour(support.openTicketStatus)
                        icon: support.statusIcon(support.openTicketStatus)
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        text: support.openTicketTime
                        textFormat: Text.PlainText
                        color: Theme.withAlpha(Theme.onSurface, 0.5)
                        font.pixelSize: Sizes.font12
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                AppSpinner {
                    anchors.centerIn: parent
                    visible: support.isLoadingDetail
                }
                SupportList {
                    id: chatList
                    objectName: "support-message-list"
                    anchors.fill: parent
                    visible: !support.isLoadingDetail
                    spacing: 12
                    clip: true
                    model: support.messages
                    pageState: support
                    delegate: ChatBubble {
                        readonly property SupportList list: ListView.view as SupportList
                        listWidth: ListView.view.width
                        timeText: list ? list.pageState.chatTime(record.time) : ""
                    }
                    NumberAnimation {
                        id: chatScroll
                        target: chatList
                        property: "contentY"
                        to: Math.max(chatList.contentHeight - chatList.height + chatList.originY,
                                     chatList.originY)
                        duration: 300
                        easing.type: Easing.Bezier
                        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                    }
                }
            }

            Text {
                objectName: "support-reply-counter"
                Layout.alignment: Qt.AlignRight
                visible: replyField.length > 0
                text: replyField.length + "/500"
                textFormat: Text.PlainText
                color: page.counterColour("reply", replyField.length)
                font.pixelSize: Sizes.font12
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                MultiLineField {
                    id: replyField
                    objectName: "support-reply-field"
                    Layout.fillWidth: true
                    Layout.maximumHeight: 96
                    placeholderText: L10n.typeYourMessage
                    Accessible.name: L10n.messageLabel
                    maximumLength: 500
                    Keys.onReturnPressed: event => {
                        if (event.modifiers & Qt.ShiftModifier) {
                            event.accepted = false
                            return
                        }
                        support.reply(text)
                    }
                    Keys.onEnterPressed: support.reply(text)
                }
                AbstractButton {
                    id: sendButton
                    readonly property real iconSize: 18
                    objectName: "support-send-button"
                    implicitWidth: 48
                    implicitHeight: 48
                    enabled: !support.isSendingReply
                    focusPolicy: Qt.StrongFocus
                    // The icon is all it shows: the text is its name for a screen reader.
                    text: L10n.send
                    Accessible.role: Accessible.Button
                    Accessible.name: sendButton.text
                    onClicked: support.reply(replyField.text)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: Rectangle {
                        radius: 12
                        color: support.isSendingReply ? Theme.disabled : Theme.primary
                        FocusRing {
                            control: sendButton
                            controlRadius: 12
                        }
                    }
                    contentItem: Item {
                        AppIcon {
                            anchors.centerIn: parent
                            visible: !support.isSendingReply
                            glyph: Icons.paperPlane
                            size: sendButton.iconSize
                            color: Theme.onVivid
                            // The plane flies towards the trailing side.
                            transform: Scale {
                                origin.x: sendButton.iconSize / 2
                                xScale: sendButton.LayoutMirroring.enabled ? -1 : 1
                            }
                        }
                        AppSpinner {
                            anchors.centerIn: parent
                            visible: support.isSendingReply
                            size: 16
                            strokeWidth: 2
                            colour: Theme.onVivid
                        }
                    }
                }
            }
        }
    }
}
