import QtQuick
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.Account

// The account slot of the profile page: the membership card while signed in (guests too), the
// sign-in prompt otherwise, glowing while the page was opened with the login guide.
Item {
    id: root

    required property ProfilePageState state

    function s(x) { return ScreenMetrics.metrics.scaledSize(x) }

    implicitHeight: state.loggedIn ? card.height : prompt.height

    // ---- membership card ----
    Rectangle {
        id: card
        objectName: "profile-membership-card"
        visible: root.state.loggedIn
        width: root.width
        height: cardColumn.height + 2 * Sizes.space18
        radius: Sizes.radius12
        color: Theme.blend(Theme.primary, 0.055, Theme.surface)
        border.width: 1
        border.color: Theme.outlineVariant

        readonly property bool wide: width >= 420 * ScreenMetrics.textScale

        Column {
            id: cardColumn
            x: Sizes.space18
            y: Sizes.space18
            width: card.width - 2 * Sizes.space18
            spacing: Sizes.space16

            Column {
                width: parent.width
                spacing: Sizes.space14

                // Name and the "Account Information" button: side by side when wide enough.
                Item {
                    width: parent.width
                    height: card.wide ? Math.max(nameText.implicitHeight, infoButton.height)
                                      : nameText.implicitHeight + Sizes.space12 + infoButton.height
                    ServiceText {
                        id: nameText
                        objectName: "profile_card_name"
                        anchors.left: parent.left
                        width: card.wide ? parent.width - infoButton.width - Sizes.space12
                                         : parent.width
                        anchors.verticalCenter: card.wide ? parent.verticalCenter : undefined
                        serviceText: root.state.cardName
                        color: Theme.onSurface
                        font.pixelSize: Sizes.font22
                        font.weight: 700
                    }
                    Button {
                        id: infoButton
                        objectName: "profile_account_info_button"
                        flat: true
                        Accessible.name: L10n.accountInformation
                        anchors.left: card.wide ? undefined : parent.left
                        anchors.right: card.wide ? parent.right : undefined
                        y: card.wide ? (parent.height - height) / 2
                                     : nameText.implicitHeight + Sizes.space12
                        icon.width: Sizes.icon18
                        contentItem: Row {
                            spacing: Sizes.space6
                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                glyph: Icons.userGear
                                size: Sizes.icon18 * 0.8
                                color: Theme.primary
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: L10n.accountInformation
                                textFormat: Text.PlainText
                                color: Theme.primary
                                font.pixelSize: Sizes.font12
                                font.weight: 600
                            }
                        }
                        onClicked: root.state.push("/user")
                    }
                }
                Text {
                    objectName: "profile_card_account_line"
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: root.state.accountLabel + ": " + root.state.accountValue
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.secondaryText
                    font.pixelSize: Sizes.font12
                }
                Item {
                    objectName: "profile_card_uid"
                    width: parent.width
                    height: uidRow.height + 2 * Sizes.space6
                    Row {
                        id: uidRow
                        anchors.left: parent.left
                        y: Sizes.space6
                        spacing: Sizes.space8
                        Text {
                            id: uidText
                            objectName: "profile_card_uid_text"
                            width: Math.min(implicitWidth, cardColumn.width - copyIcon.width - Sizes.space8)
                            anchors.verticalCenter: parent.verticalCenter
                            text: L10n.userId + ": " + root.state.shownId
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.secondaryText
                            font.pixelSize: Sizes.font11
                        }
                        AppIcon {
                            id: copyIcon
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: Icons.copy
                            size: Sizes.icon15 * 0.85
                            color: Theme.secondaryText
                        }
                    }
                    TapSurface {
                        objectName: "profile_card_uid_tap"
                        anchors.left: parent.left
                        width: uidRow.width
                        height: parent.height
                        radius: Sizes.space6
                        accessibleName: L10n.userId
                        onTap: root.state.copyUserId()
                    }
                }
                Item {
                    width: parent.width
                    height: root.state.refreshingMembership ? Sizes.space4
                            : (root.state.badgeText.length > 0 ? pill.height : 0)
                    visible: height > 0
                    ProgressBar {
                        objectName: "profile_membership_progress"
                        visible: root.state.refreshingMembership
                        width: parent.width
                        indeterminate: true
                    }
                    Rectangle {
                        id: pill
                        objectName: "profile_membership_badge"
                        anchors.left: parent.left
                        visible: !root.state.refreshingMembership && root.state.badgeText.length > 0
                        width: badgeLabel.implicitWidth + 2 * Sizes.space12
                        height: badgeLabel.implicitHeight + 2 * Sizes.space6
                        radius: Sizes.space24
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: root.state.badgeColors[0] }
                            GradientStop { position: 1; color: root.state.badgeColors[1] }
                        }
                        Text {
                            id: badgeLabel
                            objectName: "profile_membership_badge_text"
                            anchors.centerIn: parent
                            text: root.state.badgeText.toUpperCase()
                            textFormat: Text.PlainText
                            color: Theme.onVivid
                            font.pixelSize: Sizes.font10
                            font.weight: 700
                            font.letterSpacing: 0.8
                        }
                    }
                }
                Text {
                    objectName: "profile_card_registered"
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: L10n.registered + ": " + root.state.dateText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.secondaryText
                    font.pixelSize: Sizes.font11
                }
            }
            Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }
            // Made only while the card shows, so that each entry's key is unique on the page.
            ProfileEntriesLoader {
                width: parent.width
                active: root.state.loggedIn
                pageState: root.state
                sourceComponent: ProfileEntries {
                    width: parent ? parent.width : 0
                    state: (parent as ProfileEntriesLoader).pageState
                    inCard: true
                }
            }
        }
    }

    // ---- sign-in prompt ----
    Item {
        id: prompt
        visible: !root.state.loggedIn
        width: root.width
        height: promptRow.height + 2 * Sizes.space16

        readonly property real glow: root.state.showLoginGuide ? root.state.guideValue : 0

        SoftShadow {
            target: promptBox
            visible: prompt.glow > 0
            colour: Theme.withAlpha(Theme.primary, 0.3 * prompt.glow)
            blur: Sizes.space20
            radius: promptBox.radius
        }
        Rectangle {
            id: promptBox
            objectName: "profile_login_prompt"
            anchors.fill: parent
            radius: Sizes.radius12
            color: Theme.surface
            border.width: 1
            border.color: Theme.withAlpha(Theme.outline, 0.1)
        }
        Row {
            id: promptRow
            x: Sizes.space16
            y: Sizes.space16
            width: parent.width - 2 * Sizes.space16
            spacing: Sizes.space12
            Item {
                width: root.s(56)
                height: root.s(56)
                anchors.verticalCenter: parent.verticalCenter
                LoginGuidePulse {
                    objectName: "profile_login_pulse"
                    anchors.fill: parent
                    visible: root.state.showLoginGuide
                    value: root.state.guideValue
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: root.s(48)
                    height: width
                    radius: width / 2
                    color: Theme.primaryContainer
                    AppIcon {
                        anchors.centerIn: parent
                        glyph: Icons.user
                        size: Sizes.icon24 * 0.85
                        color: Theme.onPrimaryContainer
                    }
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                // What the icon, the spacer, the chevron and the row's three gaps leave.
                width: promptRow.width - root.s(56) - 1 - promptChevron.width - 3 * promptRow.spacing
                spacing: Sizes.space2
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: L10n.guest
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: Theme.titleMediumSize
                    font.weight: 600
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: L10n.authRequiredForFullAccess
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.withAlpha(Theme.onSurface, 0.6)
                    font.pixelSize: Sizes.font12
                }
            }
            Item { width: 1; height: 1 }
            AppIcon {
                id: promptChevron
                anchors.verticalCenter: parent.verticalCenter
                glyph: Icons.chevronRight
                size: Sizes.icon16
                color: Theme.withAlpha(Theme.onSurface, 0.4)
                transform: Scale {
                    origin.x: promptChevron.width / 2
                    xScale: promptChevron.LayoutMirroring.enabled ? -1 : 1
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: promptBox.radius
            color: "transparent"
            visible: prompt.glow > 0
            border.width: 2
            border.color: Theme.withAlpha(Theme.primary, 0.5 * prompt.glow)
        }
        TapSurface {
            objectName: "profile_login_prompt_tap"
            anchors.fill: parent
            radius: promptBox.radius
            accessibleName: L10n.authRequiredForFullAccess
            onTap: root.state.openLogin()
        }
    }
}
