import QtQuick
import Velmora.Common
import Velmora.L10n
import Velmora.Account

// The two boxes of the "Settings" section, equal in width and height: the theme switch with its
// two labels, and the language box that opens the picker.
Item {
    id: root

    required property ProfilePageState state
    readonly property real gap: ScreenMetrics.scaledSize(12)
    readonly property real boxWidth: (width - gap) / 2
    readonly property real boxHeight: Math.max(themeInner.implicitHeight, languageInner.implicitHeight)
                                      + 2 * ScreenMetrics.scaledSize(10)
    readonly property bool dark: state.isDark
    // Right to left the theme box is on the right, and the switch's light side too.
    readonly property bool mirrored: LayoutMirroring.enabled

    signal languageRequested()

    function s(x) { return ScreenMetrics.scaledSize(x) }

    implicitHeight: boxHeight

    Rectangle {
        id: themeBox
        objectName: "profile-theme-switch"
        x: root.mirrored ? root.boxWidth + root.gap : 0
        width: root.boxWidth
        height: root.boxHeight
        radius: ScreenMetrics.scaledRadiusAll(12)
        color: Theme.surface
        border.width: 1
        border.color: Theme.outlineVariant

        Item {
            id: themeInner
            x: root.s(12)
            width: parent.width - 2 * root.s(12)
            height: parent.height
            implicitHeight: track.height

            Text {
                id: lightLabel
                objectName: "profile_theme_light"
                anchors.left: parent.left
                anchors.right: track.left
                anchors.rightMargin: root.s(8)
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                text: L10n.light
                textFormat: Text.PlainText
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                font.pixelSize: ScreenMetrics.bodyFontSize()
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
                height: root.s(28)
                radius: root.s(20)
                color: root.dark ? Theme.withAlpha(Theme.primary, 0.3) : Theme.surfaceContainerHighest
                Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                Rectangle {
                    id: thumb
                    objectName: "profile_theme_thumb"
                    y: root.s(2)
                    x: root.dark !== root.mirrored ? root.s(26) : root.s(2)
                    width: root.s(24)
                    height: width
                    radius: width / 2
                    color: root.dark ? Theme.primary : Theme.secondaryText
                    Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                    Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                    AppIcon {
                        anchors.centerIn: parent
                        glyph: root.dark ? Icons.solid(0xf186) : Icons.solid(0xf185)
                        size: ScreenMetrics.scaledIconSize(14) * 0.85
                        color: "white"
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
                anchors.leftMargin: root.s(8)
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignLeft
                text: L10n.dark
                textFormat: Text.PlainText
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                font.pixelSize: ScreenMetrics.bodyFontSize()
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
        radius: ScreenMetrics.scaledRadiusAll(12)
        color: Theme.surface
        border.width: 1
        border.color: Theme.outlineVariant

        Column {
            id: languageInner
            x: root.s(12)
            y: root.s(10)
            width: parent.width - 2 * root.s(12)
            Row {
                anchors.left: parent.left
                spacing: root.s(6)
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: Icons.solid(0xf1ab)
                    size: ScreenMetrics.scaledIconSize(16) * 0.85
                    color: Theme.primary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.language
                    textFormat: Text.PlainText
                    color: Theme.secondaryText
                    font.pixelSize: ScreenMetrics.scaledFontSize(12)
                }
            }
            Item {
                width: parent.width
                height: root.s(48)
                Text {
                    objectName: "profile_language_current"
                    anchors.left: parent.left
                    anchors.right: chevron.left
                    anchors.rightMargin: root.s(4)
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignLeft
                    text: root.state.currentLanguageName
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: ScreenMetrics.bodyFontSize()
                }
                AppIcon {
                    id: chevron
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: Icons.chevronDown
                    size: ScreenMetrics.scaledIconSize(18) * 0.85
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
