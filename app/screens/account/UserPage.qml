import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.State
import Velmora.Account

// The user page: the avatar (marked for an active membership), the account's details with
// copy actions, and the entry that deletes the account. In delete mode the deletion flow
// (DeleteAccountView) takes the page's place.
Item {
    id: root

    property alias pageState: pageState
    readonly property var activeStyle: AccountRules.membershipStatusStyle("active")
    // The ring follows the membership as the profile card names it: a trial has its own colours.
    readonly property var ringStyle: AccountRules.membershipStatusStyle(pageState.membershipKind)

    function s(x) { return ScreenMetrics.metrics.scaledSize(x) }

    objectName: "user_page"

    Component.onCompleted: {
        ScreenMetrics.update(root)
        pageState.attachLater()
    }

    UserPageState {
        id: pageState
        api: Providers.api
        store: Providers.settings
        onGuestDeleteConfirmRequested: guestDialog.open()
    }

    PageScaffold {
        anchors.fill: parent
        visible: !pageState.hasApi
        Text {
            anchors.centerIn: parent
            text: L10n.serviceUnavailable
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: Sizes.font14
        }
    }

    PageScaffold {
        anchors.fill: parent
        visible: pageState.hasApi && pageState.loggedIn && !pageState.deleteMode

        Flickable {
            id: flick
            objectName: "user_scroll"
            anchors.fill: parent
            contentHeight: column.height + root.s(40)
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: column
                x: Math.max(Sizes.space16, (flick.width - width) / 2)
                y: Sizes.space16
                width: Math.min(720, flick.width - 2 * Sizes.space16)
                spacing: Sizes.space24

                Item {
                    width: parent.width
                    height: back.height
                    IconActionButton {
                        id: back
                        objectName: "user_back"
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
                        text: L10n.userInfo
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.pixelSize: Sizes.font20
                        font.weight: 600
                    }
                }

                // Avatar.
                Column {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: Sizes.space12
                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: root.s(100)
                        height: width
                        SoftShadow {
                            target: avatar
                            colour: root.ringStyle.shadow_color
                            offsetY: Sizes.space4
                            blur: Sizes.space16
                            radius: avatar.radius
                        }
                        Rectangle {
                            id: avatar
                            objectName: "user_avatar"
                            anchors.fill: parent
                            radius: width / 2
                            color: Theme.surfaceContainerHigh
                            border.width: root.s(3)
                            border.color: root.ringStyle.border_color
                            AppIcon {
                                anchors.centerIn: parent
                                visible: pageState.isGuest
                                glyph: Icons.user
                                size: root.s(48) * 0.8
                                color: Theme.secondaryText
                            }
                            Text {
                                objectName: "user_avatar_letter"
                                anchors.centerIn: parent
                                visible: !pageState.isGuest
                                text: pageState.avatarLetter
                                textFormat: Text.PlainText
                                color: Theme.onSurface
                                font.pixelSize: root.s(40)
                                font.weight: 700
                            }
                        }
                        Rectangle {
                            objectName: "user_member_badge"
                            visible: pageState.active && !pageState.isGuest
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            width: Sizes.space28
                            height: width
                            radius: width / 2
                            color: root.activeStyle.primary
                            border.width: root.s(3)
                            border.color: Theme.surface
                            AppIcon {
                                anchors.centerIn: parent
                                glyph: Icons.star
                                size: Sizes.space12
                                color: Theme.onVivid
                            }
                        }
                    }
                    ServiceText {
                        objectName: "user_name"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, parent.width)
                        serviceText: pageState.name
                        color: Theme.onSurface
                        font.pixelSize: Sizes.font20
                        font.weight: 700
                    }
                }

                // Account card.
                Column {
                    width: parent.width
                    spacing: Sizes.space12
                    SectionTitle { title: L10n.accountInformation }
                    ContentCard {
                        width: parent.width
                        height: implicitHeight
                        Column {
                            id: rows
                            width: parent.width
                            UserInfoRow {
                                objectName: "user-row-name"
                                icon: Icons.user
                                label: L10n.name
                                value: pageState.name
                            }
                            Rectangle { width: rows.width; height: 1; color: Theme.withAlpha(Theme.outline, 0.12) }
                            UserInfoRow {
                                objectName: "user-row-account"
                                icon: pageState.hasUsername ? Icons.user : Icons.envelope
                                label: pageState.hasUsername ? L10n.username : L10n.email
                                value: pageState.accountText
                            }
                            Rectangle { width: rows.width; height: 1; color: Theme.withAlpha(Theme.outline, 0.12) }
                            UserInfoRow {
                                objectName: "user-row-uid"
                                icon: Icons.key
                                label: L10n.userId
                                value: pageState.shownId
                                copyable: true
                                onCopy: pageState.copyUserId()
                            }
                            Rectangle { width: rows.width; height: 1; color: Theme.withAlpha(Theme.outline, 0.12) }
                            UserInfoRow {
                                objectName: "user-row-registered"
                                icon: Icons.calendarDays
                                label: L10n.registered
                                value: pageState.dateText.length > 0 ? pageState.dateText : "-"
                            }
                            Rectangle {
                                visible: pageState.referralCode.length > 0
                                width: rows.width; height: 1; color: Theme.withAlpha(Theme.outline, 0.12)
                            }
                            UserInfoRow {
                                objectName: "user-row-referral"
                                visible: pageState.referralCode.length > 0
                                icon: Icons.users
                                label: L10n.yourReferralCode
                                value: pageState.referralCode
                                valueColour: Theme.primary
                                copyable: true
                                onCopy: pageState.copyReferralCode()
                            }
                            Rectangle { width: rows.width; height: 1; color: Theme.withAlpha(Theme.outline, 0.12) }
                            UserInfoRow {
                                objectName: "user-row-membership"
                                icon: Icons.circleCheck
                                label: L10n.membershipStatus
                                value: pageState.membershipKind === "active" ? L10n.active
                                       : pageState.membershipKind === "trial" ? L10n.trialStatus
                                       : L10n.expired
                                valueColour: pageState.membershipKind === "active" ? Theme.primary
                                             : pageState.membershipKind === "trial"
                                               ? root.ringStyle.primary
                                               : Theme.withAlpha(Theme.onSurface, 0.48)
                            }
                        }
                    }
                }

                // Delete entry.
                Rectangle {
                    objectName: "user_delete_account"
                    width: parent.width
                    height: deleteRow.height + 2 * Sizes.space16
                    radius: Sizes.radius12
                    color: Theme.withAlpha(Theme.error, 0.1)
                    border.width: 1
                    border.color: Theme.withAlpha(Theme.error, 0.3)
                    Row {
                        id: deleteRow
                        anchors.centerIn: parent
                        spacing: Sizes.space10
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: Icons.trashCan
                            size: Sizes.icon16
                            color: Theme.error
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: L10n.deleteAccount
                            textFormat: Text.PlainText
                            color: Theme.error
                            font.pixelSize: Sizes.font14
                            font.weight: 600
                        }
                    }
                    TapSurface {
                        objectName: "user_delete_account_tap"
                        anchors.fill: parent
                        radius: parent.radius
                        rippleColour: Theme.withAlpha(Theme.error, 0.12)
                        accessibleName: L10n.deleteAccount
                        onTap: pageState.startDeleteAccount()
                    }
                }
            }
        }
    }

    DeleteAccountView {
        anchors.fill: parent
        visible: pageState.hasApi && pageState.loggedIn && pageState.deleteMode
        state: pageState
    }

    ConfirmDialog {
        id: guestDialog
        objectName: "user_guest_delete_dialog"
        origin: root
        icon: Icons.trashCan
        title: L10n.deleteAccount
        message: L10n.dataStoredOnDeviceOnly
        confirmLabel: L10n.deleteAccount
        onConfirmed: {
            close()
            pageState.confirmGuestDelete()
        }
    }
}
