import QtQuick
import QtTest
import Velmora.Common

Item {
    id: host
    width: 400
    height: 300

    Component {
        id: buttonComponent
        Item {
            width: 320
            height: 120
            property alias button: button
            property int taps: 0
            PrimaryButton {
                id: button
                label: "Sign In"
                onClicked: parent.taps++
            }
        }
    }

    TestCase {
        name: "PrimaryButton"
        when: windowShown

        function init() { failOnWarning(/.+/) }
        function initTestCase() {
            ScreenMetrics.updateSize(390, 844)
        }

        function make(props) {
            const holder = createTemporaryObject(buttonComponent, host)
            for (const k in props)
                holder.button[k] = props[k]
            return holder
        }

        function test_loadingShowsOnlyTheSpinnerAndIgnoresTaps() {
            const holder = make({ isLoading: true })
            const b = holder.button
            verify(findChild(b, "primary_button_spinner").visible)
            verify(!findChild(b, "primary_button_label").visible)
            compare(findChild(b, "primary_button_fill").color.a, 0.5, "fill at half opacity")
            mouseClick(b)
            b.forceActiveFocus()
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            compare(holder.taps, 0)
        }

        function test_withoutIconOnlyTheLabelIsCentred() {
            const holder = make({})
            const b = holder.button
            const label = findChild(b, "primary_button_label")
            verify(label.visible)
            verify(!findChild(b, "primary_button_icon").visible)
            verify(!findChild(b, "primary_button_spinner").visible)
            const centre = label.mapToItem(b, label.width / 2, 0).x
            fuzzyCompare(centre, b.width / 2, 1)
            mouseClick(b)
            compare(holder.taps, 1)
            keyClick(Qt.Key_Space)
            compare(holder.taps, 2)
        }

        function test_heightIsTheScaledDesignLengthAndWidthFillsTheParent() {
            const holder = make({ designHeight: 52, icon: Icons.user })
            const b = holder.button
            verify(ScreenMetrics.metrics.scaledSize(52) > 40)
            compare(b.height, ScreenMetrics.metrics.scaledSize(52))
            compare(b.width, holder.width)
            verify(findChild(b, "primary_button_icon").visible)
        }
    }
}
