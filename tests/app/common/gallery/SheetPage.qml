import QtQuick
import QtQuick.Controls.Material
import Velmora.Common

// A phone-sized page with a bottom sheet open over it (see render.sh).
PageScaffold {
    id: page

    width: 390
    height: 844
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    Material.foreground: Theme.onSurface

    Text {
        x: 24
        y: 40
        text: "Page under the sheet"
        color: Theme.onSurface
        font.pixelSize: 20
    }

    Component {
        id: details
        Flickable {
            contentHeight: cards.height + 32
            clip: true
            SpacedColumn {
                id: cards
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12
                SectionCard {
                    title: "Device"
                    icon: Icons.gear
                    InfoRow { label: "Name"; value: "Ada's Laptop" }
                    InfoRow { label: "System"; value: "linux debian 12" }
                }
                SectionCard {
                    title: "Last seen"
                    InfoRow { label: "Time"; value: "5 min ago" }
                }
            }
        }
    }
    Component {
        id: close
        SheetActionButton { label: "Close"; closesSheet: true }
    }

    function openSheet() {
        return Sheets.showAppBottomSheet(page, {
            title: "Device details with a title long enough to be cut at the end",
            icon: Icons.gear,
            content: details,
            action: close
        })
    }
}
