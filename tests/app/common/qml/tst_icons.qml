import QtQuick
import QtTest
import Velmora.Common

TestCase {
    id: test
    name: "Icons"

    Component {
        id: iconComponent
        AppIcon {}
    }

    function test_fontLoadedAndGlyphsAddressedByCodePoint() {
        verify(Icons.loaded)
        compare(Icons.freeFamily, "Font Awesome 6 Free")
        compare(Icons.brandsFamily, "Font Awesome 6 Brands")
        const icon = createTemporaryObject(iconComponent, test, { glyph: Icons.circleExclamation })
        compare(icon.text, String.fromCodePoint(0xF06A))
        compare(icon.font.family, "Font Awesome 6 Free")
        compare(icon.font.styleName, "Solid")
        const regular = createTemporaryObject(iconComponent, test, { glyph: Icons.circleCheck })
        compare(regular.font.styleName, "Regular")
        compare(Icons.circleCheck.style, 1)
        const brand = createTemporaryObject(iconComponent, test, { glyph: Icons.telegram })
        compare(brand.font.family, "Font Awesome 6 Brands")
        // The glyph is drawn from the font, not as a replacement box: its advance is the icon's.
        verify(icon.contentWidth > 0)
    }
}
