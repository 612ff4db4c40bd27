import QtQuick

// A column whose children take its full width, with `spacing` between neighbours only.
Column {
    id: root

    onChildrenChanged: {
        for (let i = 0; i < children.length; ++i)
            children[i].width = Qt.binding(() => root.width)
    }
}
