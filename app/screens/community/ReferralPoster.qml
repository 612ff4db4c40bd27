import QtQuick
import QtQuick.Layouts
import Velmora.Common
import Velmora.Community
import Velmora.L10n

// The referral poster: the product name, the code, the bonus days and a QR code of the link on
// white, inside a green-bordered frame. `capture` is the part that becomes the PNG.
Rectangle {
    id: frame

    property string code
    property string link
    property int days: 1
    readonly property alias capture: captureBox
    readonly property real w: width
    readonly property color green: Theme.earningsDeep

    signal saveRequested()

    implicitHeight: captureBox.height
    // A long press saves it; from the keyboard or a screen reader it is a button that does.
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: L10n.yourReferralPoster
    Accessible.description: L10n.saveImage
    Accessible.onPressAction: frame.saveRequested()
    Keys.onSpacePressed: frame.saveRequested()
    Keys.onReturnPressed: frame.saveRequested()
    Keys.onEnterPressed: frame.saveRequested()
    radius: 16
    clip: true
    border.width: 2
    border.color: Theme.withAlpha(Theme.earningsDeep, 0.2)
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: Theme.posterSurface }
        GradientStop { position: 1; color: Theme.withAlpha(Theme.earningsTint, 0.03) }
    }

    Rectangle {
        id: captureBox
        objectName: "referral-poster-capture"
        width: frame.w
        height: column.implicitHeight + frame.w * 0.1
        color: Theme.posterSurface
        radius: 16

        ColumnLayout {
            id: column
            x: frame.w * 0.05
            y: frame.w * 0.05
            width: frame.w * 0.9
            spacing: 0
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: L10n.appName
                textFormat: Text.PlainText
                color: frame.green
                font.pixelSize: Sizes.font22
                font.weight: 900
                font.letterSpacing: 1.5
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: frame.w * 0.005
                text: "Private by design, steady by choice"
                textFormat: Text.PlainText
                color: Theme.posterMuted
                font.pixelSize: Sizes.font10
                font.weight: 600
                font.letterSpacing: 0.8
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: frame.w * 0.02
                Layout.leftMargin: frame.w * 0.05
                Layout.rightMargin: frame.w * 0.05
                implicitHeight: 1
                color: Theme.withAlpha(Theme.earningsDeep, 0.2)
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: frame.w * 0.02
                Text {
                    anchors.baseline: codeText.baseline
                    text: L10n.referralCodeLabel + " "
                    textFormat: Text.PlainText
                    color: Theme.posterText
                    font.pixelSize: Sizes.font13
                    font.weight: 600
                }
                Text {
                    id: codeText
                    objectName: "referral-poster-code"
                    text: frame.code
                    textFormat: Text.PlainText
                    color: frame.green
                    font.family: "monospace"
                    font.pixelSize: Sizes.font15
                    font.weight: 900
                    font.letterSpacing: 1.5
                }
            }
            Text {
                objectName: "referral-poster-days"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: frame.w * 0.008
                text: L10n.usingCodeForExtra + " " + frame.days + " " + L10n.daysFree
                textFormat: Text.PlainText
                color: Theme.posterMuted
                font.pixelSize: Sizes.font11
                font.weight: 600
            }
            Item {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: frame.w * 0.025
                implicitWidth: frame.w * 0.55
                implicitHeight: frame.w * 0.55
                QrCode {
                    objectName: "referral-poster-qr"
                    anchors.fill: parent
                    text: frame.link
                    colour: frame.green
                    dots: true
                    quietZone: 0
                    errorCorrection: QrCode.High
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: frame.w * 0.1 + frame.w * 0.03
                    height: width
                    radius: 8
                    color: Theme.posterSurface
                    Image {
                        anchors.centerIn: parent
                        width: frame.w * 0.1
                        height: width
                        fillMode: Image.PreserveAspectFit
                        sourceSize.width: 512; sourceSize.height: 512
                        source: AppAssets.url("logo.png")
                    }
                }
            }
        }
    }

    TapHandler {
        // A long press on the poster saves it (the copy and share icons use plain taps).
        onLongPressed: frame.saveRequested()
    }
    // Inside the frame, which clips what lies outside it.
    FocusRing {
        controlRadius: frame.radius
        inside: true
    }
}
