/*
 * Computes window rectangles from monitor edges, DPI scale and drag positions, keeping no state
 * between calls. The first rectangle and the minimum size both build on the golden size of the
 * work area, with fallbacks when that cannot be worked out. During a resize the dragged rectangle
 * is first given the golden aspect, then limited to the work area, then moved back where the
 * correction pushed it out. Fractions become pixels by adding 0.5 and truncating.
 */
#include "host/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::host {

// NaN becomes 0 and values out of range stop at the integer limits, because casting either
// directly is undefined behaviour. -2.7 gives -2.
int32_t TruncToInt32(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(std::trunc(value), kMin, kMax));
}

bool GoldenWindowSize(const MonitorInfo* monitor, int32_t minimumWidth, int32_t* width,
                      int32_t* height) {
  if (monitor == nullptr || width == nullptr || height == nullptr) return false;
  const double ww = monitor->workArea.width();
  const double wh = monitor->workArea.height();
  if (ww <= 0 || wh <= 0) return false;

  // Takes the larger of half the work width and the golden width for half the work height. For
  // 1920 x 1040 that is max(960, 841.4), so the result is 960 x 593.
  double w = std::max(ww * 0.5, wh * 0.5 * kPhi);
  if (minimumWidth > 0) w = std::max(static_cast<double>(minimumWidth), w);
  if (w > ww) w = ww;
  double h = w / kPhi;
  // The work area wins over the minimum: 1000 x 400 with a minimum of 720 would need a height of
  // 445, so the result is 647 x 400.
  if (h > wh) {
    w = wh * kPhi;
    h = wh;
  }
  *width = TruncToInt32(w + 0.5);
  *height = TruncToInt32(h + 0.5);
  return true;
}

PixelRect InitialWindowRect(const MonitorInfo* monitor, double dpiScale, PixelPoint origin,
                            PixelSize size) {
  if (monitor == nullptr) {
    return {TruncToInt32(origin.x * dpiScale), TruncToInt32(origin.y * dpiScale),
            TruncToInt32(size.width * dpiScale), TruncToInt32(size.height * dpiScale)};
  }
  // Area rule on the full monitor: the golden rectangle with a third of the monitor's area.
  const double monitorArea = static_cast<double>(monitor->monitor.width()) *
                             static_cast<double>(monitor->monitor.height());
  // With width = height * kPhi, an area of A / 3 gives height = sqrt(A / 3 / kPhi). A 1920 x 1080
  // monitor gives 654, and the width taken from that rounded height is 1058.
  const int32_t areaHeight = TruncToInt32(std::sqrt(monitorArea / 3.0 / kPhi) + 0.5);
  const int32_t areaWidth = TruncToInt32(areaHeight * kPhi + 0.5);

  const int32_t minimumWidth = TruncToInt32(dpiScale * kMinimumWidth);
  int32_t width = 0;
  int32_t height = 0;
  // The monitor is known here, so failure means an empty work area.
  if (!GoldenWindowSize(monitor, minimumWidth, &width, &height)) {
    width = minimumWidth;
    height = TruncToInt32(minimumWidth / kPhi + 0.5);
  }
  if (areaWidth >= width) {
    width = areaWidth;
    height = areaHeight;
  }

  const PixelEdges& work = monitor->workArea;
  // Integer division toward zero, as C++ divides.
  int32_t x = work.left + (work.width() - width) / 2;
  int32_t y = work.top + (work.height() - height) / 2;
  // A window larger than the work area gets a negative offset; it is pinned to the left and top
  // edges and overhangs at the right and bottom.
  x = std::max(x, work.left);
  y = std::max(y, work.top);
  return {x, y, width, height};
}

PixelSize MinimumTrackingSize(const MonitorInfo* monitor, double dpiScale) {
  const int32_t minimumWidth = TruncToInt32(dpiScale * kMinimumWidth + 0.5);
  int32_t width = 0;
  int32_t height = 0;
  if (GoldenWindowSize(monitor, minimumWidth, &width, &height)) return {width, height};
  // At scale 1 this is 720 x 445.
  return {minimumWidth, TruncToInt32(dpiScale * kMinimumGoldenHeight + 0.5)};
}

PixelEdges AdjustSizingRect(SizingEdge edge, PixelEdges rect) {
  switch (edge) {
    case SizingEdge::Top:
    case SizingEdge::Bottom:
      rect.right = rect.left + TruncToInt32(rect.height() * kPhi + 0.5);
      break;
    case SizingEdge::TopLeft:
    case SizingEdge::TopRight:
      // The bottom edge is the anchor: a width of 1000 puts the top 618 pixels above it.
      rect.top = rect.bottom - TruncToInt32(rect.width() / kPhi + 0.5);
      break;
    default:
      rect.bottom = rect.top + TruncToInt32(rect.width() / kPhi + 0.5);
      break;
  }
  return rect;
}

PixelEdges CorrectSizingRect(SizingEdge edge, const PixelEdges& dragged,
                             const PixelEdges& workArea) {
  PixelEdges rect = AdjustSizingRect(edge, dragged);
  const int32_t maxWidth = workArea.width();
  const int32_t maxHeight = workArea.height();
  if (maxWidth <= 0 || maxHeight <= 0) return rect;
  int32_t width = rect.width();
  int32_t height = rect.height();
  if (height > maxHeight) {
    height = maxHeight;
    width = TruncToInt32(height * kPhi + 0.5);
  }
  // Runs after the height limit, because the width derived there can still be too large. In a 700
  // x 500 work area, 809 x 500 becomes 700 x 433.
  if (width > maxWidth) {
    width = maxWidth;
    height = TruncToInt32(width / kPhi + 0.5);
  }
  const bool leftDragged =
      edge == SizingEdge::Left || edge == SizingEdge::TopLeft || edge == SizingEdge::BottomLeft;
  const bool topDragged =
      edge == SizingEdge::Top || edge == SizingEdge::TopLeft || edge == SizingEdge::TopRight;
  if (leftDragged) {
    rect.left = rect.right - width;
  } else {
    rect.right = rect.left + width;
  }
  if (topDragged) {
    rect.top = rect.bottom - height;
  } else {
    rect.bottom = rect.top + height;
  }
  // Only what the correction itself moved out is brought back: a window the user placed partly
  // off the screen stays where it was put.
  const auto shift = [](int32_t& low, int32_t& high, int32_t by) {
    low += by;
    high += by;
  };
  // The smaller difference is the part that the correction itself added. With the work area ending
  // at 1000, a bottom moved from 1030 to 1050 goes back by 20, not 50. The room above limits the
  // shift, so the top is not pushed out in turn.
  if (int32_t out = std::min(rect.bottom - workArea.bottom, rect.bottom - dragged.bottom); out > 0)
    shift(rect.top, rect.bottom, -std::min(out, std::max(0, rect.top - workArea.top)));
  if (int32_t out = std::max(rect.top - workArea.top, rect.top - dragged.top); out < 0)
    shift(rect.top, rect.bottom, std::min(-out, std::max(0, workArea.bottom - rect.bottom)));
  if (int32_t out = std::min(rect.right - workArea.right, rect.right - dragged.right); out > 0)
    shift(rect.left, rect.right, -std::min(out, std::max(0, rect.left - workArea.left)));
  if (int32_t out = std::max(rect.left - workArea.left, rect.left - dragged.left); out < 0)
    shift(rect.left, rect.right, std::min(-out, std::max(0, workArea.right - rect.right)));
  return rect;
}

SizingEdge InferSizingEdge(const PixelEdges& before, const PixelEdges& after) {
  const bool leftMoved = after.left != before.left;
  const bool rightMoved = after.right != before.right;
  const bool topMoved = after.top != before.top;
  const bool bottomMoved = after.bottom != before.bottom;
  const bool horizontal = leftMoved != rightMoved;  // one side only: a drag, not a move
  const bool vertical = topMoved != bottomMoved;
  if (vertical && !horizontal) return topMoved ? SizingEdge::Top : SizingEdge::Bottom;
  if (vertical && topMoved) return leftMoved ? SizingEdge::TopLeft : SizingEdge::TopRight;
  if (vertical) return leftMoved ? SizingEdge::BottomLeft : SizingEdge::BottomRight;
  // Reached when the height did not change, or when top and bottom both moved; an unchanged
  // rectangle reads as Right.
  return leftMoved ? SizingEdge::Left : SizingEdge::Right;
}

}  // namespace velmora::host
