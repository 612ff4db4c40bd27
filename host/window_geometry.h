// The arithmetic of the main window, in device pixels: its first size and place on a monitor
// (a golden rectangle of one third of the monitor's area, never smaller than the golden size of
// the work area, centred in the work area), its minimum size, and the golden aspect kept while
// the user drags an edge. Pure functions; the window code feeds them what the screen reports.
#pragma once

#include <cstdint>

namespace velmora::host {

// The aspect width : height.
inline constexpr double kPhi = 1.61803398875;
// The smallest width, and its golden height (720 / kPhi), in 96-DPI units.
inline constexpr double kMinimumWidth = 720.0;
inline constexpr double kMinimumGoldenHeight = 444.98447189989537;

struct PixelPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PixelPoint&) const = default;
};

struct PixelSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// Left, top, right and bottom edges; right and bottom are exclusive.
struct PixelEdges {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool operator==(const PixelEdges&) const = default;
};

struct PixelRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const PixelRect&) const = default;
};

// What is known of one monitor: its full rectangle and its work area (without panels and docks).
struct MonitorInfo {
  PixelEdges monitor;
  PixelEdges workArea;
};

// A double to a 32-bit integer, toward zero.
int32_t TruncToInt32(double value);

// The golden size for the monitor's work area, at least `minimumWidth` wide (when positive) and
// never larger than the work area. False, with the outputs untouched, when the monitor is unknown
// (null), an output is null, or the work area is empty.
bool GoldenWindowSize(const MonitorInfo* monitor, int32_t minimumWidth, int32_t* width,
                      int32_t* height);

// The first rectangle of the window. `monitor` is null when the monitor cannot be measured; then
// `origin` and `size` (96-DPI units) are scaled and used as they are.
PixelRect InitialWindowRect(const MonitorInfo* monitor, double dpiScale, PixelPoint origin,
                            PixelSize size);

// The smallest size the user may shrink the window to.
PixelSize MinimumTrackingSize(const MonitorInfo* monitor, double dpiScale);

// The edge or corner being dragged, numbered as the classic window systems number them.
enum class SizingEdge : int {
  Left = 1,
  Right = 2,
  Top = 3,
  TopLeft = 4,
  TopRight = 5,
  Bottom = 6,
  BottomLeft = 7,
  BottomRight = 8,
};

// The dragged rectangle adjusted to the golden aspect: a top or bottom drag sets the width from
// the height; a top corner moves the top edge; every other drag sets the bottom from the width.
PixelEdges AdjustSizingRect(SizingEdge edge, PixelEdges rect);

// The dragged rectangle adjusted to the golden aspect (as AdjustSizingRect) without growing past
// the work area: a correction that would make the window taller (or wider) than the work area
// keeps the work area's height (or width) and takes the other side from the aspect, so the window
// narrows instead; the edges the user did not drag stay, and an edge the correction moved past the
// work area is brought back inside, the window moving with it. An empty work area is ignored.
PixelEdges CorrectSizingRect(SizingEdge edge, const PixelEdges& dragged,
                             const PixelEdges& workArea);

// Which edge a resize from `before` to `after` most likely dragged: the window systems that tell
// us only the new rectangle leave this to be read from which edges moved.
SizingEdge InferSizingEdge(const PixelEdges& before, const PixelEdges& after);

}  // namespace velmora::host
