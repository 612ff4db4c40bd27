import QtQuick
import Velmora.Common
import Velmora.Shop

Item {
    id: root
    objectName: "shop_page"
    ShopPageState { id: pageState; view: root }
}
