import QtQuick
import QtTest
import Velmora.Common
import Velmora.Testing

Item {
    id: stage
    width: 400
    height: 700

TestCase {
    id: test
    name: "PullToRefresh"
    when: windowShown

    Component {
        id: pullComponent
        PullToRefresh {
            width: 400
            height: 600
            AppListView {
                physics: ScrollPhysics.AlwaysScrollable
                Rectangle {
                    objectName: "row"
                    height: 80
                    property int clicks: 0
                    MouseArea { anchors.fill: parent; onClicked: parent.clicks++ }
                }
            }
        }
    }

    function initTestCase() { ScreenMetrics.update(stage) }

    function drag(item, fromY, toY) {
        mousePress(item, 200, fromY)
        for (let y = fromY + 5; y <= toY; y += 5)
            mouseMove(item, 200, y, 0, Qt.LeftButton)
    }

    function test_releasePastTheRefreshPointRefreshesThenSettles() {
        let resolveRefresh = null
        let calls = 0
        const pull = createTemporaryObject(pullComponent, stage, {
            refreshHandler: function() {
                calls++
                return new Promise(function(resolve) { resolveRefresh = resolve })
            }
        })
        drag(pull, 50, 50 + 15 + 260)
        verify(pull.state.engaged)
        verify(pull.state.pullDistance >= 120)
        verify(findChild(pull, "pull_logo").visible)
        mouseRelease(pull, 200, 325, Qt.LeftButton)
        verify(pull.state.refreshing)
        compare(calls, 1)
        TestClock.advance(400)
        compare(pull.state.pullDistance, 100)
        compare(findChild(pull, "pull_body").transform[0].y, 100)

        resolveRefresh()
        tryCompare(pull.state, "spinning", false)  // the promise settled
        compare(pull.state.spinValue, 0)
        verify(pull.state.refreshing)  // still refreshing while the strip settles back
        TestClock.advance(416)
        tryCompare(pull.state, "refreshing", false)
        compare(pull.state.pullDistance, 0)
    }

    function test_shortPullSettlesBackAndTapsStillReachTheList() {
        let calls = 0
        const pull = createTemporaryObject(pullComponent, stage, {
            refreshHandler: function() { calls++ }
        })
        drag(pull, 50, 50 + 15 + 100)
        verify(pull.state.pullDistance > 0 && pull.state.pullDistance < 120)
        mouseRelease(pull, 200, 165, Qt.LeftButton)
        TestClock.advance(400)
        compare(pull.state.pullDistance, 0)
        compare(calls, 0)

        const row = findChild(pull, "row")
        mouseClick(row)
        compare(row.clicks, 1)
    }
}
}
