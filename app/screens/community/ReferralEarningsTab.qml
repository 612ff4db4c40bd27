import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.Community
import Velmora.L10n

// The earnings tab: this month's or all earnings with the period menu, and the latest entries
// of the commission history.
ColumnLayout {
    id: tab

    required property ReferralPageState referral

    spacing: 20

    Rectangle {
        objectName: "referral-earnings-card"
        Layout.fillWidth: true
        implicitHeight: earnColumn.implicitHeight + 40
        radius: 16
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.earnings }
            GradientStop { position: 1; color: Theme.earningsDeep }
        }
        ColumnLayout {
            id: earnColumn
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 16
            RowLayout {
                Layout.fillWidth: true
                Text { Layout.fillWidth: true; text: L10n.totalEarnings; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onVivid, 0.9); font.weight: 600 }
                AbstractButton {
                    id: period
                    objectName: "referral-earnings-period"
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.ComboBox
                    Accessible.name: tab.referral.periodName(tab.referral.earningsPeriod)
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 5
                    bottomPadding: 5
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                    implicitHeight: implicitContentHeight + topPadding + bottomPadding
                    onClicked: periodMenu.open()
                    Keys.onReturnPressed: periodMenu.open()
                    background: Rectangle {
                        radius: 20
                        color: Theme.withAlpha(Theme.onVivid, 0.2)
                        border.width: period.visualFocus ? 2 : 0
                        border.color: Theme.onVivid
                    }
                    contentItem: Row {
                        spacing: 6
                        Text {
                            text: tab.referral.periodName(tab.referral.earningsPeriod)
                            textFormat: Text.PlainText
                            color: Theme.onVivid
                            font.pixelSize: Sizes.font12
                        }
                        AppIcon { glyph: Icons.chevronDown; size: 12; color: Theme.onVivid }
                    }
                    Menu {
                        id: periodMenu
                        y: period.height
                        MenuItem {
                            objectName: "referral-earnings-period-month"
                            text: tab.referral.periodName("month")
                            onTriggered: tab.referral.earningsPeriod = "month"
                        }
                        MenuItem {
                            objectName: "referral-earnings-period-year"
                            text: tab.referral.periodName("year")
                            onTriggered: tab.referral.earningsPeriod = "year"
                        }
                    }
                }
            }
            Text {
                objectName: "referral-earnings-amount"
                text: tab.referral.earningsAmount
                textFormat: Text.PlainText
                color: Theme.onVivid
                font.pixelSize: Sizes.font36
                font.weight: 700
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 2
                Text {
                    Layout.alignment: Qt.AlignRight
                    text: tab.referral.earningsPeriod === "month" ? L10n.thisMonth : L10n.totalEarnings
                    textFormat: Text.PlainText
                    color: Theme.withAlpha(Theme.onVivid, 0.8)
                }
                Text {
                    Layout.alignment: Qt.AlignRight
                    text: tab.referral.earningsAmount
                    textFormat: Text.PlainText
                    color: Theme.onVivid
                    font.weight: 700
                }
            }
        }
    }

    Rectangle {
        objectName: "referral-history-card"
        Layout.fillWidth: true
        implicitHeight: historyColumn.implicitHeight + 32
        radius: 16
        color: Theme.surface
        border.width: 1
        border.color: Theme.withAlpha(Theme.outline, 0.10)
        ColumnLayout {
            id: historyColumn
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 10
            RowLayout {
                Layout.fillWidth: true
                Text { Layout.fillWidth: true; text: L10n.earningsHistory; textFormat: Text.PlainText; font.weight: 700; color: Theme.onSurface; font.pixelSize: Sizes.font15 }
                Rectangle {
                    implicitWidth: countLabel.implicitWidth + 16
                    implicitHeight: countLabel.implicitHeight + 6
                    radius: 12
                    color: Theme.withAlpha(Theme.success, 0.10)
                    Text { id: countLabel; objectName: "referral-history-count"; anchors.centerIn: parent; text: tab.referral.historyCount; textFormat: Text.PlainText; color: Theme.success; font.weight: 700 }
                }
            }
            Repeater {
                model: tab.referral.history
                delegate: Rectangle {
                    id: entry
                    required property var modelData
                    required property int index
                    objectName: "referral-history-row-" + index
                    Layout.fillWidth: true
                    implicitHeight: historyRow.implicitHeight + 20
                    radius: 12
                    color: Theme.cardColor
                    border.width: 1
                    border.color: Theme.withAlpha(Theme.outline, 0.10)
                    RowLayout {
                        id: historyRow
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 12
                        Rectangle {
                            implicitWidth: 40
                            implicitHeight: 40
                            radius: 20
                            color: Theme.withAlpha(entry.modelData.colour, 0.10)
                            Text { anchors.centerIn: parent; text: entry.modelData.label; textFormat: Text.PlainText; color: Theme.dark ? Qt.lighter(entry.modelData.colour, 1.8) : entry.modelData.colour; font.weight: 700 }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                            spacing: 2
                            Text { Layout.fillWidth: true; text: L10n.commission; textFormat: Text.PlainText; font.weight: 600; color: Theme.onSurface }
                            Text { Layout.fillWidth: true; text: entry.modelData.date; textFormat: Text.PlainText; color: Theme.withAlpha(Theme.onSurface, 0.5); font.pixelSize: Sizes.font12 }
                        }
                        Text { Layout.alignment: Qt.AlignRight | Qt.AlignVCenter; text: entry.modelData.amount; textFormat: Text.PlainText; color: Theme.success; font.weight: 700 }
                    }
                }
            }
            Text {
                visible: tab.referral.history.length === 0
                Layout.fillWidth: true
                Layout.margins: 20
                horizontalAlignment: Text.AlignHCenter
                text: L10n.noTransactionsFound
                textFormat: Text.PlainText
                color: Theme.withAlpha(Theme.onSurface, 0.5)
            }
        }
    }
}
