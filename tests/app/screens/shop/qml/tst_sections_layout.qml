import QtQuick
import QtTest
import Velmora.Common
import Velmora.Shop

Item {
    id: stage
    width: 1280
    height: 900

TestCase {
    id: test
    name: "ShopSectionsLayout"
    when: windowShown

    function initTestCase() {
        ScreenMetrics.update(stage)
        tryCompare(ScreenMetrics, "width", stage.Window.width)
    }

    Component {
        id: shopComponent
        ShopSectionsLayout {
            products: Rectangle { objectName: "products"; height: 300 }
            membership: Rectangle { objectName: "membership"; height: 80 }
            bonuses: Rectangle { objectName: "bonuses"; height: 50 }
        }
    }

    function test_shopSectionsSevenToFourFrom900() {
        const shop = createTemporaryObject(shopComponent, stage, { width: 900 })
        compare(shop.products.width, 560)  // (900 - 20) * 7 / 11
        compare(shop.rightView.x, 580)
        compare(shop.membership.y, 0)
        compare(shop.bonuses.y, 100)  // 80 + 20
        shop.width = 899
        compare(shop.rightView.y, 316)  // stacked: 300 + 16
    }
}
}
