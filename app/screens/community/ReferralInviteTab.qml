import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.Community
import Velmora.L10n

// The invite tab: the code card with the tier badge and the links, and the poster card.
GridLayout {
    id: tab

    required property ReferralPageState referral
    readonly property bool sideBySide: width >= 720

    signal shareLink(string link)

    columns: sideBySide ? 2 : 1
    columnSpacing: 16
    rowSpacing: 16

    Rectangle {
        objectName: "referral-code-card"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        implicitHeight: codeColumn.implicitHeight + 40
        radius: 16
        color: Theme.surface
        border.width: 1
        border.color: Theme.withAlpha(Theme.outline, 0.12)

        ColumnLayout {
            id: codeColumn
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                spacing: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        text: L10n.yourReferralCode
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.pixelSize: Sizes.font15
                        font.weight: 700
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: codeRow.implicitHeight + 16
                        radius: 12
                        color: Theme.withAlpha(Theme.earningsLine, 0.05)
                        border.width: 1
                        border.color: Theme.withAlpha(Theme.earningsLine, 0.25)
                        RowLayout {
                            id: codeRow
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 4
                            Text {
                                objectName: "referral-code-text"
                                Layout.fillWidth: true
                                text: tab.referral.code
                                textFormat: Text.PlainText
                                maximumLineCount: 2
                                wrapMode: Text.WrapAnywhere
                                elide: Text.ElideRight
                                color: Theme.earningsText
                                font.family: "monospace"
                                font.pixelSize: Sizes.font20
                                font.weight: 700
                                font.letterSpacing: 3
                            }
                            ToolButton {
                                objectName: "referral-code-copy"
                                Accessible.name: L10n.codeCopied
                                contentItem: AppIcon { glyph: Icons.copy; size: 16; color: Theme.primary }
                                onClicked: tab.referral.copyCode()
                            }
                        }
                    }
                }
                Rectangle {
                    objectName: "referral-tier-badge"
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 80
                    implicitHeight: 80
                    radius: 40
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: tab.referral.tierFrom }
                        GradientStop { position: 1; color: tab.referral.tierTo }
                    }
                    Column {
                        anchors.centerIn: parent
                        spacing: 2
                        AppIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            glyph: Icons.solid(tab.referral.tierIcon)
                            size: 24
                            color: Theme.onVivid
                        }
                        ServiceText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            // Inside the round badge.
                            width: Math.min(implicitWidth, 68)
                            serviceText: tab.referral.tierName
                            color: Theme.onVivid
                            font.pixelSize: Sizes.font12
                            font.weight: 700
                        }
                    }
                }
            }
            ReferralLinkBox {
                objectName: "referral-short-link-box"
                Layout.fillWidth: true
                Layout.topMargin: 20
                visible: tab.referral.shortLink.length > 0
                title: L10n.blockingResistantShortLinkTitle
                subtitle: L10n.spareDomainLinkNote
                link: tab.referral.shortLink
                onCopy: tab.referral.copyLink(link)
                onShare: tab.shareLink(link)
            }
            ReferralLinkBox {
                objectName: "referral-web-link-box"
                Layout.fillWidth: true
                Layout.topMargin: 20
                visible: tab.referral.codeReady
                title: L10n.yourReferralLink
                subtitle: L10n.permanentWebsiteLinkNote
                link: tab.referral.webLink
                onCopy: tab.referral.copyLink(link)
                onShare: tab.shareLink(link)
            }
        }
    }

    Rectangle {
        objectName: "referral-invite-card"
        visible: tab.referral.posterShown
        Layout.fillWidth: !tab.sideBySide
        Layout.preferredWidth: tab.sideBySide ? 360 : -1
        // Beside the code card at most 360 wide; above it as wide as the code card up to 480.
        Layout.maximumWidth: tab.sideBySide ? 360 : 480
        Layout.alignment: Qt.AlignTop | Qt.AlignHCenter
        implicitHeight: inviteColumn.implicitHeight + 40
        radius: 16
        color: Theme.withAlpha(Theme.earningsTint, 0.08)
        border.width: 1
        border.color: Theme.withAlpha(Theme.earningsDeep, 0.18)

        ColumnLayout {
            id: inviteColumn
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 20
            Text {
                text: L10n.yourReferralPoster
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: Sizes.font15
                font.weight: 700
            }
            ReferralPoster {
                id: poster
                objectName: "referral-poster"
                Layout.fillWidth: true
                code: tab.referral.code
                link: tab.referral.posterLink
                days: tab.referral.posterDays
                onSaveRequested: tab.referral.saveQrCardToGallery(poster.capture)
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                DialogButton {
                    objectName: "referral-poster-share"
                    Layout.fillWidth: true
                    glyph: Icons.shareNodes
                    text: L10n.share
                    onClicked: tab.referral.shareQrCard(poster.capture)
                }
                DialogButton {
                    objectName: "referral-poster-save"
                    Layout.fillWidth: true
                    filled: true
                    glyph: Icons.download
                    text: L10n.saveImage
                    onClicked: tab.referral.saveQrCardToGallery(poster.capture)
                }
            }
            Text {
                Layout.fillWidth: true
                text: L10n.shareQrCodeHint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.withAlpha(Theme.onSurface, 0.6)
                font.pixelSize: Sizes.font12
            }
        }
    }
}
