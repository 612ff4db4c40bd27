import QtQuick
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.Shop

// The orders' status filter: one chip per status with its count, filled while it is the filter
// in force. A chip emits `picked` with its status.
Row {
    id: root

    // What each chip shows: value, label, count, selected.
    property var chips: []

    signal picked(string value)

    spacing: 8

    Repeater {
        model: root.chips
        delegate: AbstractButton {
            id: chip
            required property var modelData
            readonly property OrderFilterRow row: parent as OrderFilterRow
            objectName: "orders-filter-" + chip.modelData.value
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: chip.modelData.label
            implicitWidth: chipRow.implicitWidth + 28
            implicitHeight: 34
            onClicked: chip.row.picked(chip.modelData.value)
            Keys.onReturnPressed: clicked()
            background: Rectangle {
                radius: 20
                color: chip.modelData.selected ? Theme.primary : "transparent"
                border.width: chip.visualFocus ? 2 : 1
                border.color: chip.modelData.selected ? Theme.primary : Theme.withAlpha(Theme.outline, 0.25)
                Behavior on color { ColorAnimation { duration: 200 } }
            }
            contentItem: Item {}
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 6
                Text { text: chip.modelData.label; textFormat: Text.PlainText; color: chip.modelData.selected ? Theme.onPrimary : Theme.withAlpha(Theme.onSurface, 0.7); font.weight: chip.modelData.selected ? 700 : 500 }
                Rectangle {
                    visible: chip.modelData.count > 0
                    implicitWidth: countText.implicitWidth + 10
                    implicitHeight: countText.implicitHeight + 2
                    radius: 8
                    color: chip.modelData.selected ? Theme.withAlpha(Theme.onPrimary, 0.2) : Theme.withAlpha(Theme.primary, 0.1)
                    Text { id: countText; anchors.centerIn: parent; text: chip.modelData.count; textFormat: Text.PlainText; color: chip.modelData.selected ? Theme.onPrimary : Theme.primary; font.pixelSize: Sizes.font11 }
                }
            }
        }
    }
}
