import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.L10n
import Velmora.Shell

// The landing's text panel: logo and name, slogan, the check icons and the version.
Rectangle {
    id: panel

    // The checks' ids, icons and labels, and the version line, from the landing page.
    required property var checks
    required property string versionText
    required property LandingPageState landingState
    property real titleSize: 25

    implicitHeight: column.implicitHeight + 48
    radius: 12
    color: Qt.rgba(0x15 / 255, 0x1B / 255, 0x20 / 255, 0.96)
    border.width: 1
    border.color: Qt.alpha(Theme.primary, 0.4)

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        spacing: 16

        RowLayout {
            spacing: 12
            Image {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                source: AppAssets.url("logo.png")
                sourceSize.width: 80; sourceSize.height: 80
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
            }
            Label {
                objectName: "landing-title"
                Layout.fillWidth: true
                text: L10n.appName || "Velmora"
                textFormat: Text.PlainText
                font.pixelSize: panel.titleSize
                font.weight: Font.Bold
                color: Theme.landingPanel
                wrapMode: Text.WordWrap
            }
        }

        Label {
            objectName: "landing-subtitle"
            Layout.fillWidth: true
            text: L10n.slogan
            textFormat: Text.PlainText
            font.pixelSize: 13
            lineHeight: 1.6
            wrapMode: Text.WordWrap
            color: Qt.rgba(0xF8 / 255, 0xEE / 255, 0xE3 / 255, 0.82)
        }

        // The status panel: the four check icons, centred, wrapping when narrow.
        Rectangle {
            objectName: "landing-icon-status"
            Layout.fillWidth: true
            Layout.preferredHeight: flow.implicitHeight + 2 * Sizes.space14
            radius: Sizes.space28
            color: Theme.withAlpha(Theme.shadowSoft, 0.38)
            border.width: 1
            border.color: Theme.withAlpha(Theme.onVivid, 0.24)

            LandingCheckRow {
                id: flow
                iconSize: ScreenMetrics.metrics.scaledSize(42)
                doneChecks: panel.landingState.doneChecks
                readonly property int perRow: Math.max(1, Math.floor(
                    (parent.width - 24 + spacing) / (iconSize + spacing)))
                anchors.centerIn: parent
                width: Math.min(parent.width - 24,
                                Math.min(4, perRow) * (iconSize + spacing) - spacing)
                spacing: Sizes.space12

                Repeater {
                    model: panel.checks
                    delegate: LandingCheckIcon {
                        required property var modelData
                        objectName: "landing-check-" + modelData.id
                        size: (parent as LandingCheckRow).iconSize
                        glyph: modelData.glyph
                        label: modelData.label
                        ready: (parent as LandingCheckRow).doneChecks.indexOf(modelData.id) >= 0
                    }
                }
            }
        }

        Label {
            objectName: "landing-version"
            visible: panel.versionText !== ""
            text: panel.versionText
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Qt.rgba(0xF8 / 255, 0xEE / 255, 0xE3 / 255, 0.72)
        }
    }
}
