import QtQuick

// Two parts, leftView and rightView, side by side (top-aligned, `leftFlex` : `rightFlex` of the
// width, 20 apart) when the width given to it is at least `breakpoint`; stacked with 16 between
// them below it. Right to left (LayoutMirroring) the left part takes the right-hand column.
Item {
    id: root

    property Item leftView
    property Item rightView
    property int leftFlex: 1
    property int rightFlex: 1
    property real breakpoint: 800

    readonly property bool sideBySide: width >= breakpoint
    readonly property bool mirrored: LayoutMirroring.enabled
    readonly property real gap: sideBySide ? 20 : 16
    readonly property real leftWidth: sideBySide ? (width - 20) * leftFlex / (leftFlex + rightFlex)
                                                 : width
    readonly property real rightWidth: sideBySide ? (width - 20) * rightFlex / (leftFlex + rightFlex)
                                                  : width

    function place() {
        if (leftView) {
            leftView.parent = root
            leftView.x = Qt.binding(() => root.sideBySide && root.mirrored
                                    ? root.width - root.leftWidth : 0)
            leftView.y = 0
            leftView.width = Qt.binding(() => root.leftWidth)
        }
        if (rightView) {
            rightView.parent = root
            rightView.x = Qt.binding(() => !root.sideBySide ? 0
                                           : root.mirrored ? 0 : root.leftWidth + 20)
            rightView.y = Qt.binding(() => root.sideBySide || !root.leftView ? 0 : root.leftView.height + 16)
            rightView.width = Qt.binding(() => root.rightWidth)
        }
    }

    implicitHeight: {
        const lh = leftView ? leftView.height : 0
        const rh = rightView ? rightView.height : 0
        return sideBySide ? Math.max(lh, rh) : lh + (leftView && rightView ? 16 : 0) + rh
    }

    onLeftViewChanged: place()
    onRightViewChanged: place()
    Component.onCompleted: place()
}
