import QtQuick
import QtQuick.Controls
import Velmora.Common

// A single-line text field inside a dialog: the rounded FieldBox instead of the style's
// underline, the text inside the box's padding.
TextField {
    id: root

    leftPadding: Sizes.space14
    rightPadding: Sizes.space14
    topPadding: Sizes.space12
    bottomPadding: Sizes.space12
    color: Theme.onSurface
    placeholderTextColor: Theme.withAlpha(Theme.onSurface, 0.45)
    font.pixelSize: Sizes.font15
    background: FieldBox { control: root }
}
