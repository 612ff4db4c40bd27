import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common

// One labelled text field of the withdrawal form with its message under it.
ColumnLayout {
    id: field

    property string label
    property string hint
    property string error
    property alias text: input.text

    // The text changed (typed, pasted or set).
    signal edited()

    Layout.fillWidth: true
    spacing: 4
    Text { text: field.label; textFormat: Text.PlainText; color: Theme.onSurface; font.weight: 600; font.pixelSize: Sizes.font13 }
    TextField {
        id: input
        objectName: field.objectName + "-input"
        Layout.fillWidth: true
        placeholderText: field.hint
        onTextChanged: field.edited()
    }
    Text { visible: field.error.length > 0; text: field.error; textFormat: Text.PlainText; color: Theme.error; font.pixelSize: Sizes.font12 }
}
