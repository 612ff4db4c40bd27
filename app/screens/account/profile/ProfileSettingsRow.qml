import QtQuick
import Velmora.Common
import Velmora.L10n
import Velmora.Account

// The two boxes of the "Settings" section, equal in width and height: the theme switch with its
// two labels, and the language box that opens the picker.
Item {
    id: root

    required property ProfilePageState state
    readonly property real gap: Sizes.space12
    readonly property real boxWidth: (width - gap) / 2
    readonly property real boxHeight: Math.max(themeInner.implicitHeight, languageInner.implicitHeight)
                                      + 2 * Sizes.space10
    readonly property bool dark: state.isDark
    // Right to left the theme box is on the right, and the switch's light side too.
    readonly property bool mirrored: LayoutMirroring.enabled

    signal languageRequested()

    function s(x) { return ScreenMetrics.metrics.scaledSize(x) }

    implicitHeight: boxHeight

    Rectangle {
        id: themeBox
        objectName: "profile-theme-switch"
        x: root.mirrored ? root.boxWidth + root.gap : 0
        width: root.boxWidth
        height: root.boxHeight
        radius: Sizes.radius12
        color: Theme.surface
        border.width: 1
        border.color: Theme.outlineVariant

        Item {
            id: themeInner
            x: Sizes.space12
            width: parent.width - 2 * Sizes.space12
            height: parent.height
            implicitHeight: track.height

            Text {
                id: lightLabel
                objectName: "profile_theme_light"
                anchors.left: parent.left
                anchors.right: track.left
                anchors.rightMargin: Sizes.space8
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                text: L10n.light
                textFormat: Text.PlainText
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                font.pixelSize: Sizes.font14
                font.weight: root.dark ? 400 : 600
                color: root.dark ? Theme.secondaryText : Theme.onSurface
                TapSurface {
                    anchors.fill: parent
                    enabled: root.dark && root.state.store !== null
                    accessibleName: L10n.light
                    onTap: root.state.toggleTheme()
                }
            }
            Rectangle {
                id: track
                objectName: "profile_theme_track"
                anchors.centerIn: parent
                width: root.s(52)
                height: Sizes.space28
                radius: Sizes.radius20
                color: root.dark ? Theme.withAlpha(Theme.primary, 0.3) : Theme.surfaceContainerHighest
                Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                Rectangle {
                    id: thumb
                    objectName: "profile_theme_thumb"
                    y: Sizes.space2
                    x: root.dark !== root.mirrored ? root.s(26) : Sizes.space2
                    width: Sizes.space24
                    height: width
                    radius: width / 2
                    color: root.dark ? Theme.primary : Theme.secondaryText
                    Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                    Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                    AppIcon {
                        anchors.centerIn: parent
                        glyph: root.dark ? Icons.moon : Icons.sun
                        size: Sizes.icon14 * 0.85
                        color: Theme.onVivid
                    }
                }
                TapSurface {
                    objectName: "profile_theme_toggle"
                    anchors.fill: parent
                    radius: parent.radius
                    enabled: root.state.store !== null
                    accessibleName: root.dark ? L10n.dark : L10n.light
                    onTap: root.state.toggleTheme()
                }
            }
            Text {
                id: darkLabel
                objectName: "profile_theme_dark"
                anchors.left: track.right
                anchors.leftMargin: Sizes.space8
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignLeft
                text: L10n.dark
                textFormat: Text.PlainText
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                font.pixelSize: Sizes.font14
                font.weight: root.dark ? 600 : 400
                color: root.dark ? Theme.onSurface : Theme.secondaryText
                TapSurface {
                    anchors.fill: parent
                    enabled: !root.dark && root.state.store !== null
                    accessibleName: L10n.dark
                    onTap: root.state.toggleTheme()
                }
            }
        }
    }

    Rectangle {
        id: languageBox
        objectName: "profile-language-entry"
        x: root.mirrored ? 0 : root.boxWidth + root.gap
        width: root.boxWidth
        height: root.boxHeight
        radius: Sizes.radius12
        color: Theme.surface
        border.width: 1
        border.color: Theme.outlineVariant

        Column {
            id: languageInner
            x: Sizes.space12
            y: Sizes.space10
            width: parent.width - 2 * Sizes.space12
            Row {
                anchors.left: parent.left
                spacing: Sizes.space6
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: Icons.language
                    size: Sizes.icon16 * 0.85
                    color: Theme.primary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.language
                    textFormat: Text.PlainText
                    color: Theme.secondaryText
                    font.pixelSize: Sizes.font12
                }
            }
            Item {
                width: parent.width
                height: root.s(48)
                Text {
                    objectName: "profile_language_current"
                    anchors.left: parent.left
                    anchors.right: chevron.left
                    anchors.rightMargin: Sizes.space4
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignLeft
                    text: root.state.currentLanguageName
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: Sizes.font14
                }
                AppIcon {
                    id: chevron
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: Icons.chevronDown
                    size: Sizes.icon18 * 0.85
                    color: Theme.secondaryText
                }
            }
        }
        TapSurface {
            objectName: "profile_language_tap"
            anchors.fill: parent
            radius: parent.radius
            accessibleName: L10n.language
            onTap: root.languageRequested()
        }
    }
}
