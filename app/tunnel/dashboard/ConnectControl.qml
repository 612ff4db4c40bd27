import QtQuick
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.Dashboard

// The large tappable card at the centre of the dashboard: the arch-shaped frame in the colours of
// the visual state, the connection visual inside it and the caption pill near its foot. It pulses
// gently while a connection is being made or torn down, and glows when connected. The card sizes
// itself within the space it is given and stays centred in it.
Item {
    id: root

    property string status: "STOPPED"
    property bool busy: false
    property bool active: false
    property string caption
    property string label
    property string visualState: "disconnected"
    property real pulse

    readonly property var palette: ({
        "disconnected": [Theme.connectIdleGlow, Theme.brand, Theme.brandDeep, Theme.brandDeep],
        "connecting": [Theme.brandGold, Theme.connectingGlow, Theme.brand, Theme.brandGold],
        "connected": [Theme.connectedGlow, Theme.connected, Theme.brand, Theme.connected],
        "disconnecting": [Theme.disconnectingGlow, Theme.disconnecting, Theme.brand, Theme.disconnecting]
    })
    readonly property var colours: palette[visualState] || palette["disconnected"]
    readonly property color accent: colours[3]
    readonly property bool pulsing: visualState === "connecting" || visualState === "disconnecting"
    readonly property real size: DashboardRules.connectCardSize(width, height, ScreenMetrics.width,
                                                                ScreenMetrics.height,
                                                                ScreenMetrics.metrics.isDesktop,
                                                                ScreenMetrics.metrics.scaledSize(56))
    readonly property real padding: ScreenMetrics.metrics.scaledSize(5)

    signal activated()

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: caption + ". " + label
    Accessible.onPressAction: if (root.active) root.activated()
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (root.active)
                root.activated()
        }
    }

    // A caption of the pill: one line, its type shrunk by up to a fifth where the pill at its
    // widest is too narrow; beyond that two lines broken between words, then an ellipsis.
    component Caption: Text {
        id: caption
        property real baseSize
        // The widest line the pill can give.
        property real room
        readonly property real naturalWidth: metrics.advanceWidth
        TextMetrics {
            id: metrics
            font.family: caption.font.family
            font.weight: 800
            font.pixelSize: caption.baseSize
            font.letterSpacing: -0.2
            text: caption.text
        }
        Behavior on opacity { NumberAnimation { duration: 260 } }
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.weight: 800
        font.pixelSize: naturalWidth > room ? Math.max(baseSize * 0.8, baseSize * room / naturalWidth)
                                            : baseSize
        font.letterSpacing: -0.2
    }

    SequentialAnimation on pulse {
        running: root.pulsing && root.visible
        loops: Animation.Infinite
        NumberAnimation { to: 1; duration: 1050; easing.type: Easing.InOutCubic }
        NumberAnimation { to: 0; duration: 1050; easing.type: Easing.InOutCubic }
    }
    onPulsingChanged: if (!pulsing) pulse = 0

    Item {
        id: card
        objectName: "connect-card"
        width: root.size
        height: root.size
        anchors.centerIn: parent
        scale: 0.987 + 0.026 * root.pulse

        // The frame as a stack of painted layers, so that a change of state draws only the
        // layer that changes: the shadow; the glow, faded in and out; the gradient, a new one
        // faded in over the one shown before (on an opaque fill the same as animating its
        // colours); the surface with the scene and the focus ring.
        Item {
            id: frame
            readonly property real room: ScreenMetrics.metrics.scaledSize(48)
            readonly property real topRadius: 120
            readonly property real bottomRadius: 18
            // Room outside the arch for the focus ring.
            readonly property real ringRoom: 6
            anchors.fill: parent

            ConnectCardPainter {
                layers: ConnectCardPainter.Shadow
                x: -frame.room
                y: -frame.room
                width: card.width + 2 * frame.room
                height: card.height + 2 * frame.room
                margin: frame.room
                topRadius: frame.topRadius
                bottomRadius: frame.bottomRadius
                shadowColor: Theme.withAlpha(Theme.brandDeep, Theme.dark ? 0.42 : 0.16)
                shadowBlur: ScreenMetrics.metrics.scaledSize(30)
                shadowSpread: ScreenMetrics.metrics.scaledSize(1)
                shadowOffset: Sizes.space12
            }
            ConnectCardPainter {
                objectName: "connect-card-glow"
                layers: ConnectCardPainter.Glow
                x: -frame.room
                y: -frame.room
                width: card.width + 2 * frame.room
                height: card.height + 2 * frame.room
                margin: frame.room
                topRadius: frame.topRadius
                bottomRadius: frame.bottomRadius
                glowColor: Theme.withAlpha(Theme.brandGold, 0.25)
                glowBlur: ScreenMetrics.metrics.scaledSize(38)
                glowSpread: ScreenMetrics.metrics.scaledSize(5)
                opacity: root.visualState === "connected" ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 350 } }
            }

            // The two gradient layers take turns: the upper one fades the new colours in; once
            // it is fully shown it becomes the lower one as it is, without being drawn again.
            Item {
                id: gradients
                anchors.fill: parent
                property var target: [root.colours[0], root.colours[1], root.colours[2]]
                property bool firstOnTop: true
                property real fade: 1
                readonly property ConnectCardPainter upper: firstOnTop ? gradientA : gradientB
                readonly property ConnectCardPainter lower: firstOnTop ? gradientB : gradientA

                function mixed(a, b, t) {
                    return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t,
                                   a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
                }
                function paintStops(layer, stops) {
                    layer.stop0 = stops[0]
                    layer.stop1 = stops[1]
                    layer.stop2 = stops[2]
                }
                function stopsOf(layer) {
                    return [layer.stop0, layer.stop1, layer.stop2]
                }
                function same(a, b) {
                    return Qt.colorEqual(a[0], b[0]) && Qt.colorEqual(a[1], b[1])
                            && Qt.colorEqual(a[2], b[2])
                }
                onTargetChanged: {
                    if (same(target, stopsOf(upper)))
                        return
                    if (fade >= 1) {
                        // The upper layer shows what is on screen: it goes below as it is.
                        firstOnTop = !firstOnTop
                    } else {
                        // Mid-fade: the lower layer takes the colours on screen now.
                        const now = stopsOf(lower)
                        const next = stopsOf(upper)
                        paintStops(lower, [mixed(now[0], next[0], fade),
                                           mixed(now[1], next[1], fade),
                                           mixed(now[2], next[2], fade)])
                    }
                    paintStops(upper, target)
                    fade = 0
                    fadeIn.restart()
                }
                Component.onCompleted: {
                    paintStops(gradientA, target)
                    paintStops(gradientB, target)
                }

                NumberAnimation {
                    id: fadeIn
                    target: gradients
                    property: "fade"
                    from: 0
                    to: 1
                    duration: 350
                }

                ConnectCardPainter {
                    id: gradientA
                    layers: ConnectCardPainter.Gradient
                    anchors.fill: parent
                    topRadius: frame.topRadius
                    bottomRadius: frame.bottomRadius
                    z: gradients.firstOnTop ? 1 : 0
                    opacity: gradients.firstOnTop ? gradients.fade : 1
                }
                ConnectCardPainter {
                    id: gradientB
                    layers: ConnectCardPainter.Gradient
                    anchors.fill: parent
                    topRadius: frame.topRadius
                    bottomRadius: frame.bottomRadius
                    z: gradients.firstOnTop ? 0 : 1
                    opacity: gradients.firstOnTop ? 1 : gradients.fade
                }
            }

            ConnectCardPainter {
                objectName: "connect-card-frame"
                layers: ConnectCardPainter.Surface | ConnectCardPainter.Focus
                x: -frame.ringRoom
                y: -frame.ringRoom
                width: card.width + 2 * frame.ringRoom
                height: card.height + 2 * frame.ringRoom
                margin: frame.ringRoom
                padding: root.padding
                topRadius: frame.topRadius
                bottomRadius: frame.bottomRadius
                surface: Theme.surface
                scene: AppAssets.url("brand-scene.svg")
                // Only a keyboard user's focus is shown (a tap does not focus the card).
                focusColor: root.activeFocus ? Theme.primary : "transparent"
            }
        }

        ConnectionVisual {
            x: root.padding
            y: root.padding
            width: card.width - 2 * root.padding
            height: card.height - 2 * root.padding
            visualState: root.visualState
            accent: root.accent
            footInset: 30 + pill.extraHeight
        }

        Rectangle {
            id: pill
            objectName: "connect-caption-pill"

            readonly property real hPad: root.size * 0.045
            readonly property real vPad: root.size * 0.021
            // The pill keeps the card's proportions for a short caption and grows with a longer
            // one up to most of the card's width, so that it stays on one line where it can.
            readonly property real minWidth: root.size * 0.66
            readonly property real maxWidth: root.size * 0.9
            readonly property Caption incoming: showA ? captionA : captionB
            // What a caption taller than one line of the base type adds; the pose moves up by it,
            // so that the pill never covers the figure.
            readonly property real extraHeight: Math.max(0, incoming.implicitHeight
                                                            - baseLine.height)

            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: root.size * 0.055
            width: Math.min(maxWidth, Math.max(minWidth, incoming.naturalWidth + 2 * hPad))
            height: incoming.implicitHeight + 2 * vPad
            radius: Math.min(height / 2, root.size * 0.08)
            color: Theme.dark ? Qt.rgba(0x25 / 255, 0x14 / 255, 0x1E / 255, 0.86)
                              : Theme.withAlpha(Theme.onVivid, 0.82)
            border.width: 1
            border.color: Theme.withAlpha(root.accent, 0.35)
            Behavior on color { ColorAnimation { duration: 260 } }
            Behavior on border.color { ColorAnimation { duration: 260 } }

            // Cross-fade of the caption whenever the state or the text changes. It starts in the
            // same turn as the change, so the card never shows the old text in a frame where the
            // rest of the page already shows the new state; the state and the text change
            // together, and the second change of a turn only updates the incoming text.
            property string key: root.visualState + "-" + root.caption
            property string shownKey
            property bool showA: true
            property bool swappedThisTurn: false
            // The text that is fading in (or shown).
            readonly property string shownText: showA ? captionA.text : captionB.text
            function swap() {
                if (key === shownKey)
                    return
                shownKey = key
                if (!swappedThisTurn) {
                    showA = !showA
                    swappedThisTurn = true
                    turnEnd.restart()
                }
                (showA ? captionA : captionB).text = root.caption
            }
            Component.onCompleted: {
                shownKey = key
                captionA.text = root.caption
            }
            onKeyChanged: swap()
            // The turn ends when the event loop next runs.
            Timer {
                id: turnEnd
                interval: 0
                onTriggered: pill.swappedThisTurn = false
            }

            FontMetrics {
                id: baseLine
                font: captionA.font
            }

            Caption {
                id: captionA
                objectName: "connect-caption"
                anchors.centerIn: parent
                width: pill.width - 2 * pill.hPad
                baseSize: ScreenMetrics.metrics.scaledFontSizeClamped(18, 1.1)
                room: pill.maxWidth - 2 * pill.hPad
                opacity: pill.showA ? 1 : 0
                color: Theme.connectLabel
            }
            Caption {
                id: captionB
                anchors.centerIn: parent
                width: captionA.width
                baseSize: captionA.baseSize
                room: captionA.room
                opacity: pill.showA ? 0 : 1
                color: captionA.color
            }
        }

        MouseArea {
            objectName: "connect-tap-surface"
            anchors.fill: parent
            enabled: root.active
            cursorShape: root.active ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: root.activated()
        }
    }
}
