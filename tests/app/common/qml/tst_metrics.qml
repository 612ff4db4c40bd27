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
                height: Sizes.font14
                property bool desktop: ScreenMetrics.isDesktop
                property real inset: ScreenMetrics.metrics.scaledInsetsSymmetric(24, 0).left
            }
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
}
