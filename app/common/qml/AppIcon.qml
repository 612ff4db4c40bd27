import QtQuick
import QtQuick.Controls.Material
import Velmora.Common

// One glyph of the icon font at a size, in the surrounding foreground colour unless given one.
Text {
    id: root

    property iconGlyph glyph
    property real size: 16

    width: size
    height: size
    text: glyph.text
    textFormat: Text.PlainText
    color: Material.foreground
    font.family: Icons.loaded ? Icons.familyFor(glyph.style) : ""
    font.styleName: Icons.styleNameFor(glyph.style)
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
