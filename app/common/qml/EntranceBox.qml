import QtQuick
import Velmora.Common

// Shows its content through an entrance animation: faded by `animation.fade` and moved by
// `animation.slideX` widths and `animation.slideY` heights.
Item {
    id: root

    property EntranceAnimation animation
    default property alias content: inner.data

    implicitWidth: inner.childrenRect.width
    implicitHeight: inner.childrenRect.height

    Item {
        id: inner
        width: root.width
        height: root.height
        opacity: root.animation ? root.animation.fade : 1
        transform: Translate {
            x: root.animation ? root.animation.slideX * inner.width : 0
            y: root.animation ? root.animation.slideY * inner.height : 0
        }
    }
}
