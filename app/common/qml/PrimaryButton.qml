import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Velmora.Common

// The full-width main action of the account screens (and of the support page): a label with an
// optional leading icon, or only a spinner while the action it started runs. While loading it
// ignores taps (and keys); otherwise a tap, Space or Enter emits `clicked`.
FocusScope {
    id: root

    property string label
    property bool isLoading: false
    property iconGlyph icon
    // Design length; scaled here.
    property real designHeight: 56
    readonly property real cornerRadius: Sizes.radius12

    signal clicked()

    function activate() {
        if (root.isLoading)
            return
        // Haptic feedback: none on a desktop.
        root.clicked()
    }

    width: parent ? parent.width : implicitWidth
    implicitWidth: row.implicitWidth + 2 * Sizes.space16
    implicitHeight: ScreenMetrics.metrics.scaledSize(designHeight)
    height: implicitHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.onPressAction: root.activate()
    Keys.onSpacePressed: root.activate()
    Keys.onReturnPressed: root.activate()
    Keys.onEnterPressed: root.activate()

    Rectangle {
        id: fill
        objectName: "primary_button_fill"
        anchors.fill: parent
        radius: root.cornerRadius
        color: root.isLoading ? Theme.withAlpha(Theme.primary, 0.5) : Theme.primary
    }
    FocusRing {
        controlRadius: root.cornerRadius
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: Sizes.space8
        visible: !root.isLoading

        AppIcon {
            id: leading
            objectName: "primary_button_icon"
            visible: !root.icon.isNull
            anchors.verticalCenter: parent.verticalCenter
            glyph: root.icon
            size: Sizes.icon15
            color: Theme.onPrimary
        }
        Text {
            id: caption
            objectName: "primary_button_label"
            anchors.verticalCenter: parent.verticalCenter
            // Sized from the button, not the row (the row's width follows its children).
            width: Math.min(implicitWidth, root.width - 2 * Sizes.space16
                            - (leading.visible ? leading.width + row.spacing : 0))
            text: root.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.onPrimary
            font.pixelSize: Sizes.font14
            font.weight: 600
        }
    }

    AppSpinner {
        objectName: "primary_button_spinner"
        anchors.centerIn: parent
        visible: root.isLoading
        size: Sizes.space20
        strokeWidth: 2
        colour: Theme.onPrimary
    }

    MouseArea {
        id: area
        objectName: "primary_button_tap"
        anchors.fill: parent
        enabled: !root.isLoading
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: {
            root.forceActiveFocus()
            root.activate()
        }
    }
    Ripple {
        anchors.fill: parent
        clipRadius: root.cornerRadius
        pressed: area.pressed
        anchor: area
        active: area.enabled && area.pressed
        color: Theme.withAlpha(Theme.onPrimary, 0.15)
    }
}
