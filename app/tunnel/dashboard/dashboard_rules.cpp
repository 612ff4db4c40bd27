/*
 * Lets QML call the dashboard's view rules with plain numbers. QML passes -1 where C++ has no
 * value, so the calls translate such numbers into infinities and optionals, and results back into
 * ints. The rules themselves stay in the logic functions.
 */
#include "app/tunnel/dashboard/dashboard_rules.h"

#include <cmath>
#include <limits>

#include "app/common/providers/view_helpers.h"
#include "app/tunnel/dashboard/dashboard_logic.h"

namespace velmora::dashboard {

namespace {

// The size rule tests for finiteness, so -1 becomes infinity and falls back to the screen's size,
// while 0 remains a real limit.
double bounded(double v) {
  return (std::isfinite(v) && v >= 0) ? v : std::numeric_limits<double>::infinity();
}

std::optional<LatencyTally> tallyOf(int total, int done, double best) {
  LatencyTally t{total, done, std::nullopt};
  // Zero is a valid measurement; fractions of a millisecond are cut off.
  if (best >= 0) t.best = static_cast<int64_t>(best);
  return t;
}

}  // namespace

double DashboardRules::controlBoxHeight(double screenHeight) {
  return dashboard::controlBoxHeight(screenHeight);
}

double DashboardRules::connectCardSize(double maxWidth, double maxHeight, double screenWidth,
                                       double screenHeight, bool desktop, double scaled56) {
  return dashboard::connectCardSize(bounded(maxWidth), bounded(maxHeight), screenWidth,
                                    screenHeight, common::isOutsideTestEnvironment(), desktop,
                                    scaled56);
}

int DashboardRules::poseCacheWidth(double maxWidth, double maxHeight, double ratio) {
  return dashboard::poseCacheWidth(maxWidth, maxHeight, ratio).value_or(0);
}

int DashboardRules::badgeKind(int total, int done, double best) {
  // QML compares this number with BadgeKindValue, so that enum and BadgeKind must keep the same
  // order.
  return int(badgeFor(tallyOf(total, done, best)).kind);
}

QString DashboardRules::badgeText(int total, int done, double best) {
  return badgeFor(tallyOf(total, done, best)).text;
}

}  // namespace velmora::dashboard
