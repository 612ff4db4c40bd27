import QtQuick

// A column whose children take its full width, with `spacing` between each two neighbours and
// none before the first or after the last. Unlike Column it keeps the gap before a child of zero
// height (an empty slot still counts as a neighbour); hidden children are left out.
Item {
    id: root

    property real spacing: 0
    property real layoutHeight: 0
    property var watched: []

    function relayout() {
        const list = root ? root.children : null
        if (!list)
            return  // called by a child's signal while this column is being destroyed
        let y = 0
        let first = true
        for (let i = 0; i < list.length; ++i) {
            const child = list[i]
            if (!child.visible && root.visible)
                continue
            if (!first)
                y += root.spacing
            child.x = 0
            child.y = y
            child.width = root.width
            y += child.height
            first = false
        }
        root.layoutHeight = y
    }

    function watch() {
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (watched.indexOf(child) >= 0)
                continue
            watched.push(child)
            child.heightChanged.connect(root.relayout)
            child.visibleChanged.connect(root.relayout)
        }
        relayout()
    }

    height: layoutHeight
    implicitHeight: layoutHeight

    onChildrenChanged: watch()
    onWidthChanged: relayout()
    onSpacingChanged: relayout()
    onVisibleChanged: relayout()
    Component.onCompleted: watch()
}
