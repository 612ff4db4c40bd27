import QtQuick

// Two parts side by side (top-aligned, `leftFlex` : `rightFlex` of the width, 20 apart) when the
// width given to it is at least `breakpoint`; stacked with 16 between them below it.
Item {
    id: root

    property Item left
    property Item right
    property int leftFlex: 1
    property int rightFlex: 1
    property real breakpoint: 800

    readonly property bool sideBySide: width >= breakpoint
    readonly property real gap: sideBySide ? 20 : 16
    readonly property real leftWidth: sideBySide ? (width - 20) * leftFlex / (leftFlex + rightFlex)
                                                 : width
    readonly property real rightWidth: sideBySide ? (width - 20) * rightFlex / (leftFlex + rightFlex)
                                                  : width

    function place() {
        if (left) {
            left.parent = root
            left.x = 0
            left.y = 0
            left.width = Qt.binding(() => root.leftWidth)
        }
        if (right) {
            right.parent = root
            right.x = Qt.binding(() => root.sideBySide ? root.leftWidth + 20 : 0)
            right.y = Qt.binding(() => root.sideBySide || !root.left ? 0 : root.left.height + 16)
            right.width = Qt.binding(() => root.rightWidth)
        }
    }

    implicitHeight: {
        const lh = left ? left.height : 0
        const rh = right ? right.height : 0
        return sideBySide ? Math.max(lh, rh) : lh + (left && right ? 16 : 0) + rh
    }

    onLeftChanged: place()
    onRightChanged: place()
    Component.onCompleted: place()
}
