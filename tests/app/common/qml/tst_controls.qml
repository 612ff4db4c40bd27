import QtQuick
import QtTest
import Velmora.Common

Item {
    id: stage
    width: 1280
    height: 900

TestCase {
    id: test
    name: "PageFrameControls"
    when: windowShown

    function initTestCase() {
        ScreenMetrics.update(stage)
        tryCompare(ScreenMetrics, "width", stage.Window.width)
    }

    Component {
        id: splitComponent
        SplitColumns {
            leftFlex: 1
            rightFlex: 1
            breakpoint: 800
            leftView: Rectangle { height: 40 }
            rightView: Rectangle { height: 60 }
        }
    }

    function test_splitColumnsAtAndBelowTheBreakpoint() {
        const split = createTemporaryObject(splitComponent, stage, { width: 800 })
        compare(split.sideBySide, true)
        compare(split.rightView.x, 410)
        compare(split.rightView.y, 0)
        compare(split.leftView.width, 390)
        compare(split.height, 60)
        split.width = 799
        compare(split.sideBySide, false)
        compare(split.rightView.x, 0)
        compare(split.rightView.y, 56)  // 40 + 16
        compare(split.rightView.width, 799)
        compare(split.height, 116)
    }

    Component {
        id: cardComponent
        Rectangle { height: 90 }
    }

    Component {
        id: columnComponent
        SpacedColumn {
            spacing: 12
            Rectangle { height: 30 }
        }
    }

    function test_spacedColumnStretchesAndOnlySpacesBetween() {
        const column = createTemporaryObject(columnComponent, stage, { width: 300 })
        compare(column.height, 30)
        compare(column.children[0].width, 300)
        const extra = cardComponent.createObject(column)
        tryCompare(column, "height", 30 + 12 + 90)
        compare(extra.width, 300)
    }

    Component {
        id: slotsComponent
        SpacedColumn {
            spacing: 10
            Rectangle { objectName: "first"; height: 20 }
            Item { objectName: "emptySlot"; height: 0 }
            Rectangle { objectName: "hidden"; height: 500; visible: false }
            Rectangle { objectName: "last"; height: 30 }
        }
    }

    function test_spacedColumnKeepsEmptySlotsAndLeavesHiddenChildrenOut() {
        const column = createTemporaryObject(slotsComponent, stage, { width: 200 })
        compare(column.height, 20 + 10 + 0 + 10 + 30)
        compare(findChild(column, "last").y, 40)
        findChild(column, "hidden").visible = true
        compare(column.height, 20 + 10 + 0 + 10 + 500 + 10 + 30)
        compare(findChild(column, "last").y, 20 + 10 + 10 + 500 + 10)
        column.spacing = 0
        compare(column.height, 20 + 500 + 30)
        findChild(column, "first").height = 5
        compare(findChild(column, "last").y, 5 + 500)
        column.width = 120
        compare(findChild(column, "last").width, 120)
    }

    Component {
        id: pageComponent
        RefreshablePage {
            SpacedColumn {
                Rectangle { height: 40 }
            }
        }
    }

    function test_refreshablePageInsetsAndMaximumWidth() {
        const page = createTemporaryObject(pageComponent, stage, { width: 759, height: 600 })
        const content = findChild(page, "refreshable_page_content")
        compare(content.x, 16)
        compare(content.width, 727)
        compare(content.y, 16)
        page.width = 760
        compare(content.x, 28)
        compare(content.width, 704)
        page.width = 1600
        compare(content.width, 1180)
        compare(content.x, 210)  // centred
        compare(content.children[0].width, 1180)
    }

    function test_refreshablePagePullsOnShortContentAndWaitsForThePromise() {
        let resolveRefresh = null
        let calls = 0
        const page = createTemporaryObject(pageComponent, stage, {
            width: 600, height: 600,
            refreshHandler: function() {
                calls++
                return new Promise(function(resolve) { resolveRefresh = resolve })
            }
        })
        const scroll = findChild(page, "refreshable_page_scroll")
        mousePress(scroll, 300, 100)
        for (let y = 110; y <= 500; y += 10)
            mouseMove(scroll, 300, y, 5, Qt.LeftButton)
        mouseRelease(scroll, 300, 500, Qt.LeftButton)
        tryCompare(page, "refreshing", true)
        compare(calls, 1)
        verify(findChild(page, "refresh_indicator").visible)
        resolveRefresh()
        tryCompare(page, "refreshing", false)
    }

    Component {
        id: headerComponent
        PageHeader {
            Rectangle { objectName: "action"; width: 24; height: 24 }
        }
    }

    function test_pageHeaderWithoutTitleShowsLogoAndActions() {
        const header = createTemporaryObject(headerComponent, stage, { width: 500 })
        verify(!findChild(header, "page_header_title").visible)
        verify(findChild(header, "page_header_logo").visible)
        compare(findChild(header, "page_header_logo").width, 34)
        verify(findChild(header, "action").visible)
        header.title = "Shop"
        verify(findChild(header, "page_header_title").visible)
    }

    Component {
        id: mirroredTitles
        Item {
            property alias header: header
            property alias section: section
            width: 500
            height: 200
            LayoutMirroring.childrenInherit: true
            PageHeader { id: header; width: 500; title: "Velmora" }
            SectionTitle { id: section; y: 100; title: "Velmora" }
        }
    }

    // A title stands on the page's reading side, whatever the script of its text: a Latin name
    // on a right-to-left page starts at the right, an Arabic one on a left-to-right page at the
    // left.
    function test_titlesTakeThePagesReadingSide() {
        const cases = [
            { mirrored: false, text: "Velmora", side: Text.AlignLeft },
            { mirrored: true, text: "Velmora", side: Text.AlignRight },
            { mirrored: true, text: "\u0641\u0631\u0648\u0634\u06AF\u0627\u0647", side: Text.AlignRight },
            { mirrored: false, text: "\u0641\u0631\u0648\u0634\u06AF\u0627\u0647", side: Text.AlignLeft }
        ]
        const page = createTemporaryObject(mirroredTitles, stage)
        for (const c of cases) {
            page.LayoutMirroring.enabled = c.mirrored
            page.header.title = c.text
            page.section.title = c.text
            const titles = [findChild(page.header, "page_header_title"),
                            findChild(page.section, "section_title_text")]
            for (const title of titles)
                compare(title.effectiveHorizontalAlignment, c.side,
                        title.objectName + " " + c.text + (c.mirrored ? " mirrored" : ""))
        }
    }

    Component {
        id: tileComponent
        ExpandableTile {
            icon: Icons.terminal
            title: "Service log"
            trailing: Rectangle { objectName: "trailing"; width: 20; height: 20 }
            content: Rectangle { objectName: "log"; height: 120 }
        }
    }

    function test_expandableTileChevronTrailingAndTaps() {
        const tile = createTemporaryObject(tileComponent, stage, { width: 400 })
        const chevron = findChild(tile, "expandable_tile_chevron")
        verify(chevron.visible)
        compare(chevron.rotation, 0)
        compare(tile.trailing.parent, null)  // collapsed: the chevron, not the trailing item
        compare(findChild(tile, "expandable_tile_body").visible, false)

        const spy = createTemporaryObject(spyComponent, stage, { target: tile, signalName: "tap" })
        mouseClick(tile, 20, 20)
        compare(spy.count, 1)
        compare(tile.expanded, false)  // the caller owns the state

        tile.expanded = true
        verify(!chevron.visible)
        verify(tile.trailing.parent !== null)
        verify(tile.trailing.parent.visible)
        verify(findChild(tile, "expandable_tile_body").visible)
        tryCompare(findChild(tile, "expandable_tile_body"), "height", 120)
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    Component {
        id: cardBoxComponent
        ContentCard {
            Text { text: "card" }
        }
    }

    function test_contentCardReactsOnlyWhenTappable() {
        const card = createTemporaryObject(cardBoxComponent, stage, { width: 300, height: 80 })
        const spy = createTemporaryObject(spyComponent, stage, { target: card, signalName: "tap" })
        mouseClick(card, 150, 40)
        compare(spy.count, 0)
        compare(findChild(card, "content_card_tap").enabled, false)
        card.tappable = true
        mouseClick(card, 150, 40)
        compare(spy.count, 1)
        compare(findChild(card, "content_card_box").radius, Sizes.radius12)
    }

    Component {
        id: backComponent
        IconActionButton { text: "Back" }
    }

    function test_iconActionButtonTapsAndSizesFromTheMetrics() {
        const back = createTemporaryObject(backComponent, stage)
        const spy = createTemporaryObject(spyComponent, stage, { target: back, signalName: "tap" })
        mouseClick(back)
        compare(spy.count, 1)
        compare(back.glyph.codePoint, 0xF060)
        const inset = Sizes.insets12.left
        fuzzyCompare(back.width, 2 * inset + Sizes.icon15, 1e-6)
    }

    Component {
        id: spinnerComponent
        AppSpinner {}
    }

    function test_spinnerDefaultsAndFixedSize() {
        const spinner = createTemporaryObject(spinnerComponent, stage)
        compare(spinner.width, 24)
        compare(spinner.strokeWidth, 2.5)
        compare(spinner.colour, Theme.primary)
        ScreenMetrics.updateSize(390, 844)
        compare(spinner.width, 24)  // not scaled
        ScreenMetrics.update(stage)
    }

    Component {
        id: infoComponent
        Item {
            width: 400
            property alias row: row
            InfoRow {
                id: row
                label: "Serial"
                value: "hidden"
            }
        }
    }
    Component {
        id: valueViewComponent
        Rectangle { objectName: "custom_value"; width: 60; height: 30 }
    }

    function test_infoRowValueViewTakesThePlaceOfTheValue() {
        const row = createTemporaryObject(infoComponent, stage).row
        compare(row.width, 400)
        verify(findChild(row, "info_row_value").visible)
        row.valueView = valueViewComponent.createObject(row)
        verify(!findChild(row, "info_row_value").visible)
        compare(row.valueView.parent.x, (400 - Sizes.space16) * 2 / 5
                + Sizes.space16)
    }
}
}
