import QtQuick
import Velmora.Common
import Velmora.L10n
import Velmora.Shop

// One bonus of the shop: icon tile, title and the "+1d FREE" chip, with a status tag in the
// top-right corner. Signed in, only an available bonus reacts; signed out, every card leads to
// the registration.
FocusScope {
    id: root

    property var bonus: ({})
    property bool signedIn: false
    readonly property color accent: Qt.rgba(((bonus.accent >>> 16) & 255) / 255,
                                            ((bonus.accent >>> 8) & 255) / 255,
                                            (bonus.accent & 255) / 255, 1)
    readonly property bool available: root.bonus.kind === "available"
    readonly property bool claimed: root.bonus.kind === "claimed"
    readonly property bool tappable: !root.signedIn || root.available
    readonly property real fade: root.signedIn ? (root.available ? 1 : (root.claimed ? 0.7 : 0.5)) : 1
    readonly property real tintFrom: root.signedIn ? (root.available ? 0.15 : (root.claimed ? 0.08 : 0.06)) : 0.15
    readonly property real tintTo: root.signedIn ? (root.available ? 0.045 : (root.claimed ? 0.024 : 0.018)) : 0.05
    readonly property real borderAlpha: root.signedIn ? (root.available ? 0.5 : (root.claimed ? 0.3 : 0.2)) : 0.54
    readonly property real pad: Sizes.space16
    readonly property string tagText: {
        if (!root.signedIn)
            return root.bonus.isWelcome ? L10n.instantOnSignup : L10n.share
        if (root.available)
            return root.bonus.isShare ? L10n.share : L10n.claimNow
        return root.claimed ? L10n.claimed : L10n.notAvailable
    }

    signal tap()

    objectName: "bonus-card-" + (root.bonus.name || "")
    implicitHeight: body.implicitHeight + 2 * pad
    // A bonus that takes no tap (claimed, not yet due) reads as unavailable and is no Tab stop.
    enabled: root.tappable
    activeFocusOnTab: root.tappable
    Accessible.role: Accessible.Button
    Accessible.name: root.bonus.title || ""
    Keys.onSpacePressed: if (root.tappable) root.tap()
    Keys.onReturnPressed: if (root.tappable) root.tap()

    CornerBox {
        anchors.fill: parent
        topLeft: 16; bottomRight: 16; topRight: 16 * 0.72; bottomLeft: 16 * 0.72
        fillFrom: Theme.blend(root.accent, root.tintFrom, Theme.surface)
        fillTo: Theme.blend(root.accent, root.tintTo, Theme.surface)
        borderColour: Theme.withAlpha(Theme.blend(Theme.outline, 0.38, root.accent), root.borderAlpha)
        borderWidth: root.activeFocus ? 2 : 1.25
    }
    CornerBox {
        objectName: "bonus-card-tag"
        anchors.right: parent.right
        anchors.top: parent.top
        width: tagRow.implicitWidth + 16
        height: tagRow.implicitHeight + 6
        topRight: 15 * 0.72; bottomLeft: 8
        fillFrom: Theme.withAlpha(root.accent, root.signedIn ? (root.available ? 1 : (root.claimed ? 0.7 : 0.5)) : 1)
        Row {
            id: tagRow
            anchors.centerIn: parent
            spacing: 4
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 12
                color: Theme.onVivid
                glyph: !root.signedIn ? (root.bonus.isWelcome ? Icons.wandMagicSparkles : Icons.shareNodes)
                       : root.available ? (root.bonus.isShare ? Icons.shareNodes : Icons.gift)
                       : root.claimed ? Icons.check : Icons.lock
            }
            Text {
                text: root.tagText
                textFormat: Text.PlainText
                color: Theme.onVivid
                font.weight: 700
                font.pixelSize: Sizes.font11
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.tappable
        cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tap()
    }

    Column {
        id: body
        x: root.pad
        y: root.pad
        width: root.width - 2 * root.pad
        spacing: 12
        opacity: root.fade
        Row {
            width: parent.width
            spacing: 12
            Rectangle {
                id: iconTile
                width: 48; height: 48; radius: 24
                color: Theme.withAlpha(root.accent, 0.2)
                AppIcon {
                    anchors.centerIn: parent
                    size: 22
                    color: root.accent
                    glyph: root.signedIn && root.claimed ? Icons.check
                           : root.bonus.isWelcome ? Icons.spa
                           : root.bonus.isShare ? Icons.shareNodes : Icons.seedling
                }
            }
            Column {
                width: parent.width - iconTile.width - 12 - (arrow.visible ? arrow.width + 8 : 0)
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    width: parent.width - ScreenMetrics.metrics.scaledSize(60)
                    text: root.bonus.title || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.weight: 700
                    font.pixelSize: Sizes.font15
                }
                Rectangle {
                    width: chip.implicitWidth + 16
                    height: chip.implicitHeight + 6
                    radius: height / 2
                    color: Theme.withAlpha(root.accent, 0.15)
                    Text {
                        id: chip
                        anchors.centerIn: parent
                        text: root.bonus.chip || ""
                        textFormat: Text.PlainText
                        color: root.accent
                        font.weight: 700
                        font.pixelSize: Sizes.font12
                    }
                }
            }
            AppIcon {
                id: arrow
                visible: root.signedIn && root.available
                anchors.verticalCenter: parent.verticalCenter
                size: 18
                color: root.accent
                glyph: root.bonus.isShare ? Icons.shareNodes : Icons.arrowRight
            }
        }
        Text {
            visible: !root.signedIn
            width: parent.width
            text: root.bonus.isShare ? L10n.signUpAndShareToClaimBonus : L10n.signUpNowForBonus
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.withAlpha(Theme.onSurface, 0.7)
            font.pixelSize: Sizes.font13
        }
        Rectangle {
            visible: !root.signedIn
            width: parent.width
            height: ScreenMetrics.metrics.scaledSize(44)
            radius: 12
            color: root.accent
            Row {
                anchors.centerIn: parent
                spacing: 8
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 18; color: Theme.onVivid
                    glyph: root.bonus.isShare ? Icons.shareNodes : Icons.arrowRight
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.getStartedFree
                    textFormat: Text.PlainText
                    color: Theme.onVivid
                    font.weight: 700
                }
            }
        }
    }
}
