import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.State
import Velmora.Account

// The profile tab: the account card (or the sign-in prompt), the settings, the legal documents
// and support, the about section with the speed rating and the homepage, and the logout.
Item {
    id: root

    property bool showLoginGuide: false
    property alias pageState: pageState
    property string legalTitle
    property iconGlyph legalIcon
    property string legalBody
    // False while another tab is shown: the shell keeps the page, hidden.
    property bool tabShown: true


    function section(title) { return title }

    function openSpeedRating() {
        // Owned by the page (shown in the overlay): it goes with the page, before the window's
        // overlay is taken down.
        const sheet = speedRatingComponent.createObject(root, { context: root }) as SpeedRatingSheet
        sheet.open()
    }

    // The sheets' bodies are made here, with what they show, and go with their sheet.
    function openLanguagePicker() {
        const body = languagePickerComponent.createObject(null, {pageState: pageState})
        Sheets.showAppBottomSheet(root, {
            title: L10n.selectLanguage,
            icon: Icons.language,
            content: body,
            action: closeActionComponent
        }).then(() => body.destroy())
    }

    objectName: "profile_page"

    // Shown again by the shell (its login-guide flag set for the new location): the page starts
    // over as a new one would.
    function shown() {
        root.tabShown = true
        ScreenMetrics.update(root)
        page.scrollToTop()
        pageState.shown()
        pageState.showLoginGuide = Qt.binding(() => root.showLoginGuide)
    }
    // Another tab is shown: what the page has open goes, and its work ends, as with the page.
    function hidden() {
        root.tabShown = false
        logoutDialog.close()
        pageState.hidden()
    }

    Component.onCompleted: {
        ScreenMetrics.update(root)
        pageState.showLoginGuide = Qt.binding(() => root.showLoginGuide)
        pageState.attachLater()
    }

    ProfilePageState {
        id: pageState
        api: Providers.api
        store: Providers.settings
        onLogoutConfirmRequested: guest => {
            logoutDialog.guest = guest
            logoutDialog.open()
        }
        onLegalDocumentReady: (document, body) => {
            root.legalTitle = document === ProfilePageState.Terms ? L10n.termsOfUse : L10n.privacyPolicy
            root.legalIcon = document === ProfilePageState.Terms ? Icons.fileLines : Icons.shieldHalved
            root.legalBody = body.length > 0 ? body : L10n.serviceUnavailable
            const content = legalContentComponent.createObject(null, {body: root.legalBody})
            Sheets.showAppBottomSheet(root, {
                title: root.legalTitle,
                icon: root.legalIcon,
                content: content,
                action: closeActionComponent
            }).then(() => content.destroy())
        }
        onLanguagePickerDone: Sheets.closeAction(null)
        onSnackRequested: message => snack.show(message)
        onLoggedOut: page.scrollToTop()
    }

    PageScaffold {
        anchors.fill: parent
        visible: !pageState.hasApi
        Text {
            anchors.centerIn: parent
            text: L10n.serviceUnavailable
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: Sizes.font16
        }
    }

    RefreshablePage {
        id: page
        objectName: "profile_refreshable"
        anchors.fill: parent
        visible: pageState.hasApi
        refreshHandler: () => pageState.refresh()

        Column {
            spacing: Sizes.space20

            PageHeader {
                width: parent.width
                title: L10n.profile
                // Kept with the page; it rests while another tab is shown.
                NoticeBellSlot {
                    objectName: "profile_notice_bell"
                    anchors.verticalCenter: parent.verticalCenter
                    resting: !root.tabShown
                }
                IconActionButton {
                    objectName: "profile_refresh_button"
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: Icons.rotate
                    text: L10n.refresh
                    onTap: page.refresh()
                }
            }

            ProfileSectionsLayout {
                id: sections
                width: parent.width
                height: implicitHeight
                    leftFirst: Column {
                        id: accountSlot
                        objectName: "profile_account_slot"
                        spacing: Sizes.space16
                        ProfileAccountCard {
                            width: parent.width
                            height: implicitHeight
                            state: pageState
                        }
                        Column {
                            visible: !pageState.loggedIn
                            width: parent.width
                            spacing: Sizes.space12
                            SectionTitle { title: L10n.accountInformation }
                            ProfileEntriesLoader {
                                width: parent.width
                                active: !pageState.loggedIn
                                pageState: pageState
                                sourceComponent: ProfileEntries {
                                    width: parent ? parent.width : 0
                                    height: implicitHeight
                                    state: (parent as ProfileEntriesLoader).pageState
                                }
                            }
                        }
                    }
                    leftSecond: Column {
                        id: aboutSlot
                        objectName: "profile_about_slot"
                        spacing: Sizes.space12
                        SectionTitle { title: L10n.aboutEntry }
                        ProfileMenuTile {
                            objectName: "profile-rate-speed-entry"
                            visible: pageState.loggedIn
                            width: parent.width
                            icon: Icons.gaugeHigh
                            title: L10n.rateTheSpeed
                            onTap: root.openSpeedRating()
                        }
                        ProfileMenuTile {
                            objectName: "profile-homepage-entry"
                            width: parent.width
                            icon: Icons.globe
                            title: L10n.homepageEntry
                            onTap: pageState.openHomepage()
                        }
                        ExpandableTile {
                            objectName: "profile-about-entry"
                            width: parent.width
                            height: implicitHeight
                            icon: Icons.shieldHalved
                            boxedIcon: true
                            iconBoxKey: "profile-about-icon-box"
                            title: L10n.messages.aboutApp(L10n.appName)
                            expanded: pageState.aboutExpanded
                            content: aboutContent
                            onTap: pageState.onAboutTap()
                        }
                    }
                    card: Item {
                        id: logoutSlot
                        objectName: "profile_logout_slot"
                        height: pageState.loggedIn ? logoutTile.height : 0
                        ProfileMenuTile {
                            id: logoutTile
                            objectName: "profile_logout_entry"
                            visible: pageState.loggedIn
                            width: parent.width
                            icon: Icons.rightFromBracket
                            title: L10n.logout
                            iconColour: Theme.withAlpha(Theme.danger, 0.8)
                            titleColour: Theme.withAlpha(Theme.danger, 0.8)
                            onTap: pageState.requestLogout()
                        }
                    }
                    rightFirst: Column {
                        id: settingsSlot
                        objectName: "profile_settings_slot"
                        spacing: Sizes.space12
                        SectionTitle { title: L10n.settings }
                        ProfileSettingsRow {
                            width: parent.width
                            height: implicitHeight
                            state: pageState
                            onLanguageRequested: root.openLanguagePicker()
                        }
                    }
                    rightSecond: Column {
                        id: legalSlot
                        objectName: "profile_legal_slot"
                        spacing: Sizes.space12
                        SectionTitle { title: L10n.privacyAndSupport }
                        ProfileMenuTile {
                            objectName: "profile-terms-entry"
                            width: parent.width
                            icon: Icons.book
                            title: L10n.termsOfUse
                            onTap: pageState.openDocument(ProfilePageState.Terms)
                        }
                        ProfileMenuTile {
                            objectName: "profile-privacy-entry"
                            width: parent.width
                            icon: Icons.shieldHalved
                            title: L10n.privacyPolicy
                            onTap: pageState.openDocument(ProfilePageState.Privacy)
                        }
                        ProfileMenuTile {
                            objectName: "profile_support_entry"
                            width: parent.width
                            icon: Icons.headset
                            title: L10n.support
                            trailing: pageState.supportBadge ? badgeRow : null
                            onTap: pageState.openSupport()
                        }
                    }
            }
        }
    }

    Row {
        id: badgeRow
        spacing: Sizes.space8
        visible: pageState.supportBadge
        Rectangle {
            objectName: "profile_support_badge"
            anchors.verticalCenter: parent.verticalCenter
            width: Sizes.space8
            height: width
            radius: width / 2
            color: Theme.error
        }
        AppIcon {
            id: badgeChevron
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.chevronRight
            size: Sizes.icon16
            color: Theme.withAlpha(Theme.onSurface, 0.3)
            transform: Scale {
                origin.x: badgeChevron.width / 2
                xScale: badgeChevron.LayoutMirroring.enabled ? -1 : 1
            }
        }
    }

    Column {
        id: aboutContent
        Item { width: 1; height: Sizes.space16 }
        Row {
            anchors.left: parent.left
            spacing: Sizes.space12
            RoundedImage {
                width: ScreenMetrics.metrics.scaledSize(40)
                height: width
                radius: Sizes.radius12
                source: AppAssets.url("logo.png")
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: L10n.appName
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    font.pixelSize: Theme.titleMediumSize
                    font.weight: 600
                }
                Text {
                    objectName: "profile_about_version"
                    visible: pageState.appVersion.length > 0
                    text: L10n.versionTitle + " " + pageState.appVersion
                    textFormat: Text.PlainText
                    color: Theme.secondaryText
                    font.pixelSize: Sizes.font12
                }
            }
        }
        Item { width: 1; height: Sizes.space16 }
        Text {
            width: aboutContent.width
            horizontalAlignment: Text.AlignLeft
            text: L10n.messages.aboutAppDescription(L10n.appName)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.5
            color: Theme.secondaryText
            font.pixelSize: Sizes.font14
        }
    }

    // ---- dialogs, sheets and the snack bar ----
    ConfirmDialog {
        id: logoutDialog
        property bool guest: false
        origin: root
        objectName: "profile_logout_dialog"
        icon: Icons.rightFromBracket
        title: L10n.logout
        message: guest ? L10n.dataStoredOnDeviceOnly : L10n.logoutConfirm
        confirmLabel: L10n.logout
        onConfirmed: {
            if (pageState.confirmLogout(guest))
                close()
        }
    }

    Component {
        id: closeActionComponent
        SheetActionButton {
            objectName: "sheet_close_button"
            label: L10n.close
            closesSheet: true
        }
    }
    Component {
        id: legalContentComponent
        Flickable {
            id: legalScroll
            required property string body
            objectName: "legal_document_scroll"
            contentHeight: legalCard.height + 2 * Sizes.space16
            clip: true
            SectionCard {
                id: legalCard
                x: Sizes.space16
                y: Sizes.space16
                width: parent.width - 2 * Sizes.space16
                Text {
                    objectName: "legal_document_body"
                    width: legalCard.width - 2 * Sizes.space16
                    // The document's own direction decides its alignment, whatever the app's.
                    text: legalScroll.body
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.5
                    color: Theme.onSurface
                    font.pixelSize: Sizes.font14
                }
            }
        }
    }
    Component {
        id: languagePickerComponent
        LanguagePicker {}
    }
    Component {
        id: speedRatingComponent
        SpeedRatingSheet {
            onClosed: destroy()
        }
    }

    SnackBar {
        id: snack
        objectName: "profile_snack_bar"
    }
}
