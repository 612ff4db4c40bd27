import QtQuick
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n

// The server card: the automatic choice with the page's best latency, or the chosen country's
// flag and name. A tap opens the server picker.
ContentCard {
    id: root

    property bool smart: true
    property string nodeLabel
    property int total: -1
    property int done: 0
    property real best: -1

    objectName: "dashboard-node-card"
    tappable: true
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: L10n.server + ": " + name.text
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                || event.key === Qt.Key_Enter) {
            event.accepted = true
            root.tap()
        }
    }

    Item {
        width: root.width - root.padding.left - root.padding.right
        height: Math.max(leading.height, column.height)

        // Anchored throughout, so that a right-to-left layout mirrors the card.
        Item {
            id: leading
            width: Sizes.space32
            height: width
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            AppIcon {
                anchors.centerIn: parent
                visible: root.smart
                glyph: Icons.wandMagicSparkles
                size: 22
                color: Theme.primary
            }
            Text {
                anchors.centerIn: parent
                visible: !root.smart
                text: CountryHelper.flagEmoji(root.nodeLabel)
                textFormat: Text.PlainText
                font.pixelSize: 24
            }
        }
        Column {
            id: column
            anchors.left: leading.right
            anchors.leftMargin: 12
            width: parent.width - leading.width - 12 - arrow.width - 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                width: parent.width
                text: L10n.server
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: Sizes.font12
            }
            Text {
                id: name
                objectName: "dashboard-node-name"
                width: parent.width
                text: root.smart ? L10n.smartSelection
                                 : CountryHelper.localizedName(root.nodeLabel,
                                                               L10n.localeName.replace("_", "-"))
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurface
                font.weight: 600
                font.pixelSize: Sizes.font14
            }
            LatencyBadge {
                anchors.left: parent.left
                visible: root.smart
                total: root.total
                done: root.done
                best: root.best
            }
        }
        AppIcon {
            id: arrow
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.chevronDown
            size: 18
            color: Theme.onSurfaceVariant
        }
    }
}
