import QtQuick

// The landing's row of check icons: each icon reads its size and whether its check is done here.
Flow {
    property real iconSize
    // Ids of the checks that are done.
    property var doneChecks: []
}
