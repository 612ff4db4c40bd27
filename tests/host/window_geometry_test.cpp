// The main window's arithmetic: first placement, minimum size and the golden aspect while
// resizing, with the figures the window must meet on common monitors.
#include "host/window_geometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace velmora::host {
namespace {

PixelEdges Edges(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

MonitorInfo Monitor(int width, int height, int workWidth, int workHeight) {
  return {Edges(0, 0, width, height), Edges(0, 0, workWidth, workHeight)};
}

struct PlacementCase {
  const char* name;
  std::optional<MonitorInfo> monitor;  // missing: the monitor cannot be measured
  double dpi;
  PixelRect window;
  PixelSize minimum;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, WindowAndMinimumSize) {
  const PlacementCase& c = GetParam();
  const MonitorInfo* monitor = c.monitor ? &*c.monitor : nullptr;
  const double scale = c.dpi / 96.0;
  EXPECT_EQ(InitialWindowRect(monitor, scale, {10, 10}, {1165, 720}), c.window);
  EXPECT_EQ(MinimumTrackingSize(monitor, scale), c.minimum);
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, PlacementTest,
    ::testing::Values(
        // The area rule (1058 x 654) beats the golden size of the work area (960 x 593).
        PlacementCase{
            "FullHd", Monitor(1920, 1080, 1920, 1040), 96, {431, 193, 1058, 654}, {960, 593}},
        // The area rule (705 x 436) loses to the golden size at the minimum width.
        PlacementCase{"Hd", Monitor(1280, 720, 1280, 680), 96, {280, 117, 720, 445}, {720, 445}},
        PlacementCase{
            "Qhd144Dpi", Monitor(2560, 1440, 2560, 1400), 144, {575, 264, 1409, 871}, {1280, 791}},
        // The area rule is not limited to the work area; the window starts at the work area's top.
        PlacementCase{
            "WideAndLow", Monitor(3000, 440, 3000, 400), 96, {1078, 0, 843, 521}, {647, 400}},
        // A work area that does not start at the origin (a panel on the left and at the top).
        PlacementCase{"OffsetWorkArea",
                      MonitorInfo{Edges(0, 0, 1920, 1080), Edges(64, 32, 1856, 1048)},
                      96,
                      {463, 229, 1058, 654},
                      {928, 574}},
        PlacementCase{"Unmeasured96Dpi", std::nullopt, 96, {10, 10, 1165, 720}, {720, 445}},
        PlacementCase{"Unmeasured144Dpi", std::nullopt, 144, {15, 15, 1747, 1080}, {1080, 667}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GoldenWindowSize, WorkAreaNarrowerThanMinimumWidth) {
  const MonitorInfo monitor = Monitor(600, 1000, 600, 1000);
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_TRUE(GoldenWindowSize(&monitor, 720, &width, &height));
  EXPECT_EQ(width, 600);
  EXPECT_EQ(height, 371);  // 600 / PHI
}

TEST(GoldenWindowSize, WideAndLowWorkAreaLimitsTheHeight) {
  const MonitorInfo monitor = Monitor(3000, 400, 3000, 400);
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_TRUE(GoldenWindowSize(&monitor, 720, &width, &height));
  EXPECT_EQ(width, 647);
  EXPECT_EQ(height, 400);
}

TEST(GoldenWindowSize, FailsWithoutAMonitorOrAWorkAreaAndLeavesTheOutputs) {
  const MonitorInfo empty = Monitor(1920, 1080, 0, 1040);
  int32_t width = -1;
  int32_t height = -1;
  EXPECT_FALSE(GoldenWindowSize(nullptr, 720, &width, &height));
  EXPECT_FALSE(GoldenWindowSize(&empty, 720, &width, &height));
  EXPECT_FALSE(GoldenWindowSize(&empty, 720, nullptr, &height));
  EXPECT_EQ(width, -1);
  EXPECT_EQ(height, -1);
}

struct SizingCase {
  const char* name;
  SizingEdge edge;
  PixelEdges dragged;
  PixelEdges adjusted;
};

class SizingTest : public ::testing::TestWithParam<SizingCase> {};

TEST_P(SizingTest, KeepsTheGoldenAspect) {
  EXPECT_EQ(AdjustSizingRect(GetParam().edge, GetParam().dragged), GetParam().adjusted);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, SizingTest,
    ::testing::Values(
        SizingCase{"RightEdge", SizingEdge::Right, {100, 100, 1100, 500}, {100, 100, 1100, 718}},
        SizingCase{"LeftEdge", SizingEdge::Left, {100, 100, 1100, 500}, {100, 100, 1100, 718}},
        SizingCase{"TopEdge", SizingEdge::Top, {100, 100, 900, 700}, {100, 100, 1071, 700}},
        SizingCase{"BottomEdge", SizingEdge::Bottom, {100, 100, 900, 700}, {100, 100, 1071, 700}},
        // A top corner moves the top edge, never the bottom.
        SizingCase{"TopLeft", SizingEdge::TopLeft, {100, 100, 1100, 900}, {100, 282, 1100, 900}},
        SizingCase{"TopRight", SizingEdge::TopRight, {100, 100, 1100, 900}, {100, 282, 1100, 900}},
        SizingCase{
            "BottomLeft", SizingEdge::BottomLeft, {100, 100, 1100, 900}, {100, 100, 1100, 718}},
        SizingCase{
            "BottomRight", SizingEdge::BottomRight, {100, 100, 1100, 900}, {100, 100, 1100, 718}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FitCase {
  const char* name;
  SizingEdge edge;
  PixelEdges dragged;
  PixelEdges work;
  PixelEdges corrected;
};

class FitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTest, NeverGrowsPastTheWorkArea) {
  const FitCase& c = GetParam();
  const PixelEdges r = CorrectSizingRect(c.edge, c.dragged, c.work);
  EXPECT_EQ(r, c.corrected);
  if (c.work.width() > 0) {
    EXPECT_LE(r.width(), c.work.width());
    EXPECT_LE(r.height(), c.work.height());
  }
}

const PixelEdges kFullHd = Edges(0, 0, 1920, 1080);

INSTANTIATE_TEST_SUITE_P(
    WorkAreas, FitTest,
    ::testing::Values(
        // 1800 x 1000 asked for: 1800 / PHI = 1112 is taller than the screen, so the height stops
        // at the work area and the width follows it.
        FitCase{"WiderThanTheScreenIsTall", SizingEdge::BottomRight, Edges(0, 0, 1800, 1000),
                kFullHd, Edges(0, 0, 1747, 1080)},
        // A panel of 40 at the bottom: the window ends above it.
        FitCase{"PanelAtTheBottom", SizingEdge::Right, Edges(60, 0, 1800, 1000),
                Edges(0, 0, 1920, 1040), Edges(60, 0, 1683, 1040)},
        // A left drag keeps the right edge where it was.
        FitCase{"LeftDragKeepsTheRightEdge",
                SizingEdge::Left,
                Edges(100, 0, 1800, 1000),
                kFullHd,
                {153, 0, 1900, 1080}},
        // The height fits but the correction ran past the bottom: the window moves up.
        FitCase{"MovedBackAboveTheBottom", SizingEdge::Right, Edges(100, 500, 1000, 500), kFullHd,
                Edges(100, 462, 1000, 618)},
        // A top or bottom drag widens the window: it stops at the work area's width.
        FitCase{"TallerThanTheScreenIsWide", SizingEdge::Bottom, Edges(0, 0, 1200, 1300),
                Edges(0, 0, 1920, 1400), Edges(0, 0, 1920, 1187)},
        // Within the work area nothing changes the plain aspect rule.
        FitCase{"FitsAlready",
                SizingEdge::Right,
                {100, 100, 1100, 500},
                kFullHd,
                {100, 100, 1100, 718}},
        // A window the user put partly below the screen stays there; only the growth is undone.
        FitCase{"UserPlacedBelowStaysBelow", SizingEdge::Right, Edges(100, 700, 800, 494), kFullHd,
                Edges(100, 700, 800, 494)},
        // Work area unknown: the plain aspect rule.
        FitCase{"NoWorkArea", SizingEdge::Right, Edges(0, 0, 1800, 1000), PixelEdges{},
                Edges(0, 0, 1800, 1112)}),
    [](const auto& info) { return std::string(info.param.name); });

struct InferCase {
  const char* name;
  PixelEdges before;
  PixelEdges after;
  SizingEdge edge;
};

class InferTest : public ::testing::TestWithParam<InferCase> {};

TEST_P(InferTest, ReadsTheDraggedEdgeFromWhatMoved) {
  EXPECT_EQ(InferSizingEdge(GetParam().before, GetParam().after), GetParam().edge);
}

const PixelEdges kStart{100, 100, 1100, 718};

INSTANTIATE_TEST_SUITE_P(
    Resizes, InferTest,
    ::testing::Values(InferCase{"Right", kStart, {100, 100, 1200, 718}, SizingEdge::Right},
                      InferCase{"Left", kStart, {0, 100, 1100, 718}, SizingEdge::Left},
                      InferCase{"Top", kStart, {100, 50, 1100, 718}, SizingEdge::Top},
                      InferCase{"Bottom", kStart, {100, 100, 1100, 800}, SizingEdge::Bottom},
                      InferCase{"TopLeft", kStart, {50, 50, 1100, 718}, SizingEdge::TopLeft},
                      InferCase{"TopRight", kStart, {100, 50, 1150, 718}, SizingEdge::TopRight},
                      InferCase{"BottomLeft", kStart, {50, 100, 1100, 800}, SizingEdge::BottomLeft},
                      InferCase{
                          "BottomRight", kStart, {100, 100, 1150, 800}, SizingEdge::BottomRight}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::host
