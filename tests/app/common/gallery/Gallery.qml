import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Common

// Every shared control on one page, for a look at them under Xvfb (see render.sh). The runner
// shows it once per theme mode and puts the pictures side by side.
PageScaffold {
    id: page

    width: 1280
    height: 1180

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    Material.primary: Theme.primary
    Material.foreground: Theme.onSurface
    Material.background: Theme.scaffoldBackground

    Component.onCompleted: {
        pull.state.pointerDown(0, 0)
        pull.state.pointerMove(0, 11)
        pull.state.pointerMove(0, 11 + 2 * 110)
        QrkMessenger.showInfoMessage(page, "Your membership ends in 3 days", 600000,
                                     { label: "Renew", callback: function() {} })
    }

    Row {
        x: 24
        y: 24
        spacing: 24

        // Column 1: page frame controls.
        SpacedColumn {
            width: 400
            spacing: 16

            PageHeader {
                title: "Velmora"
                ToolButton {
                    contentItem: AppIcon { glyph: Icons.bell; size: 20; color: Theme.onHeader }
                }
                ToolButton {
                    contentItem: AppIcon { glyph: Icons.rotate; size: 20; color: Theme.onHeader }
                }
            }
            PageHeader {}
            SectionTitle { title: "Section title" }
            ContentCard {
                tappable: true
                height: 76
                Text {
                    text: "Content card (tappable)\nSecond line of text"
                    color: Theme.onSurface
                    font.pixelSize: Theme.bodySize
                }
            }
            ExpandableTile {
                icon: Icons.terminal
                title: "Service log (collapsed)"
            }
            ExpandableTile {
                icon: Icons.terminal
                title: "Service log (expanded, trailing)"
                expanded: true
                trailing: AppIcon { glyph: Icons.copy; size: 16; color: Theme.primary }
                content: Text {
                    text: "[12:00:01] tunnel STARTED\n[12:00:02] route mode: split"
                    color: Theme.onSurface
                    font.family: "monospace"
                    font.pixelSize: 12
                }
            }
            ExpandableTile {
                icon: Icons.shieldHalved
                title: "About (boxed icon)"
                boxedIcon: true
                iconBoxKey: "profile-about-icon-box"
            }
            Row {
                spacing: 16
                IconActionButton { text: "Back" }
                IconActionButton { text: "Close"; glyph: Icons.xmark }
            }
            SplitColumns {
                breakpoint: 300
                leftFlex: 2
                rightFlex: 1
                leftView: Rectangle { height: 40; radius: 8; color: Theme.primaryContainer
                    Text { anchors.centerIn: parent; text: "left 2"; color: Theme.onPrimaryContainer } }
                rightView: Rectangle { height: 60; radius: 8; color: Theme.secondaryContainer
                    Text { anchors.centerIn: parent; text: "right 1"; color: Theme.onSecondaryContainer } }
            }
        }

        // Column 2: sheets' parts, spinners, animations.
        SpacedColumn {
            width: 380
            spacing: 16

            SectionCard {
                title: "Order details"
                icon: Icons.wallet
                InfoRow { label: "Order"; value: "#20240310-0042" }
                InfoRow { label: "Amount"; value: "A$ 12.90" }
                InfoRow {
                    label: "Serial"
                    valueView: Row {
                        layoutDirection: Qt.RightToLeft
                        width: parent ? parent.width : 100
                        spacing: 6
                        AppIcon { glyph: Icons.copy; size: 14; color: Theme.primary }
                        Text { text: "a41f…9c2e"; color: Theme.onSurface; font.pixelSize: 14 }
                    }
                }
            }
            SectionCard {
                title: "Without icon"
                InfoRow { label: "A long label that wraps over lines"; value: "value" }
            }
            SheetActionButton { label: "Continue" }
            SheetActionButton { label: "Bonus colour"; colour: Theme.success }
            Row {
                spacing: 24
                AppSpinner {}
                AppSpinner { size: 16; strokeWidth: 2 }
                AppSpinner { size: 48; strokeWidth: 3.5 }
                AppSpinner { colour: Theme.danger }
                AppSpinner { progress: 0.65; size: 32 }
            }
            Row {
                spacing: 24
                Item {
                    width: ScreenMetrics.metrics.scaledSize(56)
                    height: width
                    Rectangle {
                        anchors.centerIn: parent
                        width: ScreenMetrics.metrics.scaledSize(48)
                        height: width
                        radius: width / 2
                        color: Theme.primaryContainer
                        AppIcon {
                            anchors.centerIn: parent
                            glyph: Icons.user
                            size: 22
                            color: Theme.onPrimaryContainer
                        }
                    }
                }
                EntranceAnimation { id: entrance; value: 0.45 }
                EntranceBox {
                    width: 200
                    height: 56
                    animation: entrance
                    Rectangle {
                        width: 200; height: 56; radius: 12; color: Theme.secondaryContainer
                        Text {
                            anchors.centerIn: parent
                            text: "Entrance at 45 %"
                            color: Theme.onSecondaryContainer
                        }
                    }
                }
            }
            Rectangle {
                height: 150
                color: "transparent"
                border.color: Theme.divider
                radius: 8
                clip: true
                AppListBuilder {
                    anchors.fill: parent
                    listInsets: ScreenMetrics.metrics.scaledInsetsAll(8)
                    itemCount: 4
                    itemBuilder: Text {
                        required property int index
                        text: "List row " + (index + 1)
                        color: Theme.onSurface
                        font.pixelSize: Theme.bodySize
                        height: 32
                    }
                }
            }
        }

        // Column 3: pull-to-refresh and the refreshable page.
        SpacedColumn {
            width: 400
            spacing: 16

            Rectangle {
                height: 320
                radius: 12
                clip: true
                color: Theme.surface
                border.color: Theme.divider
                PullToRefresh {
                    id: pull
                    anchors.fill: parent
                    AppListView {
                        listInsets: Sizes.insets12
                        physics: ScrollPhysics.AlwaysScrollable
                        ContentCard { width: 360; height: 64
                            Text { text: "Pulled 110: logo and label"; color: Theme.onSurface } }
                        ContentCard { width: 360; height: 64
                            Text { text: "Second card"; color: Theme.onSurface } }
                    }
                }
            }
            Rectangle {
                height: 260
                radius: 12
                clip: true
                border.color: Theme.divider
                RefreshablePage {
                    anchors.fill: parent
                    anchors.margins: 1
                    SpacedColumn {
                        spacing: 12
                        SectionTitle { title: "Refreshable page" }
                        ContentCard { height: 60
                            Text { text: "Insets 16 below 760 wide"; color: Theme.onSurface } }
                        ContentCard { height: 60
                            Text { text: "Pull down to refresh"; color: Theme.onSurface } }
                    }
                }
            }
        }
    }

    MessageBarHost {
        anchors.fill: undefined
        x: 24
        y: page.height - 120
        width: 820
        height: 100
    }
}
