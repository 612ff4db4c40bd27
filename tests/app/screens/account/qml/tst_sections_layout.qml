import QtQuick
import QtTest
import Velmora.Common
import Velmora.Account

Item {
    id: stage
    width: 1280
    height: 900

TestCase {
    id: test
    name: "ProfileSectionsLayout"
    when: windowShown

    function initTestCase() {
        ScreenMetrics.update(stage)
        tryCompare(ScreenMetrics, "width", stage.Window.width)
    }

    Component {
        id: profileComponent
        ProfileSectionsLayout {
            leftFirst: SpacedColumn { Rectangle { height: 100 } }
            leftSecond: SpacedColumn { Rectangle { height: 50 } }
            rightFirst: SpacedColumn { Rectangle { height: 70 } }
            rightSecond: SpacedColumn { Rectangle { height: 30 } }
        }
    }

    function test_profileSectionsKeepTheGapBeforeAnEmptyCardSlot() {
        const profile = createTemporaryObject(profileComponent, stage, { width: 800 })
        tryCompare(profile.leftView, "height", 100 + 22 + 50 + 22 + 0)
        tryCompare(profile.rightView, "height", 70 + 22 + 30)
        compare(profile.leftView.width, (800 - 20) * 6 / 11)
        const withCard = createTemporaryObject(profileComponent, stage,
                                               { width: 1200, card: cardComponent.createObject(null) })
        compare(withCard.card.width, 340)
        tryCompare(withCard.leftView, "height", 100 + 22 + 50 + 22 + 90)
    }
    Component {
        id: cardComponent
        Rectangle { height: 90 }
    }
}
}
