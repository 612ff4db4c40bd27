import QtQuick
import QtTest
import Velmora.Common
import Velmora.Testing

TestCase {
    id: test
    name: "Entrance"
    width: 400
    height: 400

    Component {
        id: boxComponent
        EntranceBox {
            width: 200
            height: 100
            animation: EntranceAnimation {}
            Rectangle { objectName: "inside"; width: 200; height: 100 }
        }
    }

    function test_fadeAndSlideFollowTheController() {
        const box = createTemporaryObject(boxComponent, test)
        const inner = findChild(box, "inside").parent
        compare(inner.opacity, 0)
        compare(inner.transform[0].y, 20)  // a fifth of the height below
        box.animation.forward()
        TestClock.advance(320)
        compare(inner.opacity, 1)  // complete after 60 %
        verify(inner.transform[0].y > 0)
        TestClock.advance(200)
        compare(box.animation.value, 1)
        compare(inner.transform[0].y, 0)
    }
}
