import QtQuick
import QtQuick.Window
import QtTest
import Velmora.Common

TestCase {
    id: test
    name: "ScreenMetrics"
    when: windowShown

    Component {
        id: windowComponent
        Window {
            property alias probe: probe
            width: 390
            height: 844
            visible: true
            Item {
                id: probe
                width: ScreenMetrics.metrics.scaledSize(100)
                height: ScreenMetrics.metrics.scaledFontSize(14)
                property bool desktop: ScreenMetrics.isDesktop
                property real inset: ScreenMetrics.metrics.scaledInsetsSymmetric(24, 0).left
            }
            // Bindings to the typed size tokens.
            Item {
                id: tokens
                objectName: "tokens"
                width: Sizes.space16
                height: Sizes.font14
                property real icon: Sizes.icon18
                property real corner: Sizes.radius12
                property real pad: Sizes.insets16.left
            }
            property alias tokens: tokens
        }
    }

    function test_bindingsFollowTheWindow() {
        const win = createTemporaryObject(windowComponent, test)
        ScreenMetrics.update(win.probe)
        compare(win.probe.width, 100)
        compare(win.probe.desktop, false)
        win.width = 300
        tryCompare(ScreenMetrics, "width", 300)
        compare(win.probe.width, 85)  // scale clamped to 0.85
        win.width = 1440
        win.height = 900
        tryCompare(win.probe, "desktop", true)
        compare(win.probe.width, 100)
        win.width = 2880
        tryCompare(win.probe, "width", 200)
        fuzzyCompare(win.probe.height, 16.8, 1e-9)
        win.width = 1200
        tryCompare(ScreenMetrics, "width", 1200)
        compare(win.probe.inset, 24)  // never below the design value on desktop
        compare(ScreenMetrics.screenSize, ScreenSize.XXLarge)
        compare(ScreenMetrics.deviceType, DeviceType.Desktop)
    }

    // A binding to a token takes the new value when the size changes, and a token is its design
    // value through the same function the one-off invokables use.
    function test_tokensFollowTheSize() {
        const win = createTemporaryObject(windowComponent, test)
        ScreenMetrics.updateSize(390, 844)
        const t = win.tokens
        compare(t.width, 16)
        compare(t.height, 14)
        compare(t.icon, ScreenMetrics.metrics.scaledIconSize(18))
        ScreenMetrics.updateSize(2880, 1800)
        compare(t.width, 32)
        compare(t.width, ScreenMetrics.metrics.scaledSize(16))
        fuzzyCompare(t.height, 14 * 1.2, 1e-9)
        compare(t.icon, 27)
        compare(t.corner, ScreenMetrics.metrics.scaledRadiusAll(12))
        compare(t.pad, ScreenMetrics.metrics.scaledInsetsAll(16).left)
        ScreenMetrics.updateSize(300, 844)
        compare(t.width, 16 * 0.85)
        compare(t.corner, 12 * 0.85)
    }
}
