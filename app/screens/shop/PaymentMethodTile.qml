import QtQuick
import Velmora.Common
import Velmora.Shop

// One payment method of the checkout: icon square, title and subtitle (or the card brands), and
// a radio circle. A disabled tile ignores taps.
FocusScope {
    id: root

    property string methodId
    property bool enabledTile: true
    property bool selected: false
    property string title
    property string subtitle
    property bool subtitleIsError: false
    // The subtitle's figure is still loading: a small spinner stands in its place.
    property bool loading: false
    property bool showBrands: false
    property var glyph
    property string letter
    property color accent: Theme.primary

    signal tap()

    objectName: "payment-method-" + root.methodId
    implicitHeight: 76
    // A method that cannot be used reads as unavailable and is no Tab stop.
    enabled: root.enabledTile
    activeFocusOnTab: root.enabledTile
    Accessible.role: Accessible.RadioButton
    Accessible.name: root.title
    Accessible.checked: root.selected
    Keys.onSpacePressed: if (root.enabledTile) root.tap()
    Keys.onReturnPressed: if (root.enabledTile) root.tap()

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: root.selected ? Theme.withAlpha(Theme.primary, 0.06) : Theme.surface
        border.width: root.selected || root.activeFocus ? 2 : 1
        border.color: root.selected || root.activeFocus ? Theme.primary : Theme.withAlpha(Theme.outline, 0.2)
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.OutCubic } }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.enabledTile
        cursorShape: root.enabledTile ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tap()
    }
    Rectangle {
        id: iconBox
        // Anchored, not placed by x, so that the tile mirrors with a right-to-left sheet.
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 48; height: 48; radius: 12
        color: root.selected ? Theme.withAlpha(Theme.primary, 0.15) : Theme.withAlpha(root.accent, 0.08)
        opacity: root.enabledTile ? 1 : 0.3
        AppIcon {
            visible: root.letter === ""
            anchors.centerIn: parent
            glyph: root.glyph
            size: 26
            color: root.accent
        }
        Text {
            visible: root.letter !== ""
            anchors.centerIn: parent
            text: root.letter
            color: root.accent
            font.pixelSize: 24
            font.weight: 800
        }
    }
    Column {
        anchors.left: iconBox.right
        anchors.leftMargin: 14
        anchors.right: radio.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            // The reading side of the sheet, whatever the script of the name.
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            color: Theme.onSurface
            opacity: root.enabledTile ? 1 : 0.5
            font.weight: 600
            font.pixelSize: Sizes.font15
        }
        Text {
            objectName: "payment-method-subtitle"
            visible: !root.showBrands && !root.loading && root.subtitle !== ""
            width: parent.width
            text: root.subtitle
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            color: root.subtitleIsError ? Theme.error : Theme.withAlpha(Theme.onSurface, 0.6)
            font.pixelSize: Sizes.font12
        }
        AppSpinner {
            objectName: "payment-method-loading"
            visible: root.loading
            size: 14
            strokeWidth: 2
        }
        Row {
            visible: root.showBrands
            spacing: 6
            Repeater {
                model: [[Icons.ccVisa, Theme.brandVisa], [Icons.ccMastercard, Theme.brandMastercard], [Icons.ccAmex, Theme.brandAmex]]
                AppIcon {
                    required property var modelData
                    glyph: modelData[0]
                    size: 20
                    color: modelData[1]
                }
            }
        }
    }
    Rectangle {
        id: radio
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 24; height: 24; radius: 12
        color: root.selected ? Theme.primary : "transparent"
        border.width: root.selected ? 0 : 2
        border.color: Theme.withAlpha(Theme.outline, 0.5)
        AppIcon {
            visible: root.selected
            anchors.centerIn: parent
            glyph: Icons.check
            size: 12
            color: Theme.onPrimary
        }
    }
}
