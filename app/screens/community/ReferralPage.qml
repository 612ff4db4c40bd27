import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.Community
import Velmora.L10n
import Velmora.State

// The referral programme: the invite tab (code, links, poster), the commission tiers, the best
// members of the downline, and the earnings.
PageScaffold {
    id: page

    readonly property ApiProvider api: Providers.api
    readonly property color green: Theme.earningsDeep
    readonly property color teal: Theme.earnings

    function openShare(text, targets) {
        const host = page.Window.window ? page.Window.window.contentItem : page
        const d = shareComponent.createObject(host, {shareText: text, targets: targets,
                                                     rightToLeft: page.LayoutMirroring.enabled})
                  as ShareDialog
        if (d)
            d.open()
    }

    objectName: "referral-page"

    // One tab of the strip; it shows and sets the page state's tab.
    component StripTab: AbstractButton {
        id: tab
        required property int tabIndex
        required property ReferralPageState pageState
        readonly property bool selected: pageState.currentTab === tabIndex
        objectName: "referral-tab-" + tabIndex
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.PageTab
        Accessible.name: text
        implicitWidth: implicitContentWidth + 32
        implicitHeight: implicitContentHeight + 16
        onClicked: pageState.currentTab = tabIndex
        Keys.onReturnPressed: clicked()
        background: Rectangle {
            radius: 8
            color: tab.selected ? Theme.primary : Theme.withAlpha(Theme.primary, 0)
            border.width: tab.visualFocus ? 2 : 0
            border.color: Theme.onSurface
        }
        contentItem: Text {
            text: tab.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: tab.selected ? Theme.onVivid : Theme.withAlpha(Theme.onSurface, 0.6)
            font.pixelSize: Sizes.font14
            font.weight: tab.selected ? 600 : 500
        }
    }

    ReferralPageState {
        id: referral
        api: page.api
        onShareRequested: (text, targets) => page.openShare(text, targets)
    }
    Component.onCompleted: referral.loadFirstTab()

    Component {
        id: shareComponent
        ShareDialog {}
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !!page.api
        spacing: 0

        // Header: back, title, refresh.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            Layout.bottomMargin: 12
            // The refresh stands clear of the corner emblem.
            Layout.rightMargin: page.emblemClearance
            spacing: 16
            IconActionButton {
                objectName: "referral-back-button"
                glyph: page.LayoutMirroring.enabled ? Icons.arrowRight : Icons.arrowLeft
                text: L10n.back
                onTap: Navigation.pop()
            }
            Text {
                Layout.fillWidth: true
                text: L10n.referral
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: Sizes.font26
                font.weight: 700
                font.letterSpacing: -0.5
            }
            IconActionButton {
                objectName: "referral-refresh-button"
                glyph: Icons.rotate
                text: L10n.refresh
                onTap: referral.reload()
            }
        }

        // Tab strip.
        Flickable {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            implicitHeight: tabRow.implicitHeight + 16
            contentWidth: tabRow.implicitWidth
            clip: true
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            Row {
                id: tabRow
                y: 8
                spacing: 4
                StripTab { tabIndex: 0; pageState: referral; text: L10n.overview }
                StripTab { tabIndex: 1; pageState: referral; text: L10n.rewards }
                StripTab { tabIndex: 2; pageState: referral; text: L10n.referrals }
                StripTab { tabIndex: 3; pageState: referral; text: L10n.earnings }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.withAlpha(Theme.outline, 0.10)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AppSpinner {
                anchors.centerIn: parent
                visible: referral.showSpinner
            }

            PullToRefresh {
                anchors.fill: parent
                visible: !referral.showSpinner
                refreshHandler: () => referral.reload()

                Flickable {
                    id: scroll
                    objectName: "referral-scroll"
                    anchors.fill: parent
                    contentHeight: tabContent.implicitHeight + 40
                    boundsBehavior: Flickable.DragOverBounds
                    clip: true

                    StackLayout {
                        id: tabContent
                        x: 20
                        y: 20
                        width: scroll.width - 40
                        currentIndex: referral.currentTab
                        implicitHeight: children[currentIndex] ? children[currentIndex].implicitHeight : 0

                        ReferralInviteTab {
                            referral: referral
                            onShareLink: link => referral.shareLinkText(link)
                        }
                        ReferralCommissionTab {
                            referral: referral
                        }
                        ReferralDownlineTab {
                            referral: referral
                        }
                        ReferralEarningsTab {
                            referral: referral
                        }
                    }
                }
            }
        }
    }

    Text {
        objectName: "referral-no-provider"
        anchors.centerIn: parent
        visible: !page.api
        text: L10n.somethingWentWrong
        textFormat: Text.PlainText
        color: Theme.withAlpha(Theme.onSurface, 0.5)
    }
}
