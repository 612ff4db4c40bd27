/*
 * Checks easing curves, an entrance animation and a pull-to-refresh state by feeding them
 * positions and time by hand. Tests that involve running animations install virtual time first,
 * then advance it past a duration and read the settled values. A pull goes through pointer down,
 * moves and up: a move more than 10 beyond the down point engages it, and later moves set the
 * distance at half the pointer's travel from there. Letting go at 120 or more starts a refresh
 * held at 100, and less lets the distance run back to 0.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/common/controls/curves.h"
#include "app/common/controls/entrance_animation.h"
#include "app/common/controls/pull_to_refresh_state.h"
#include "app/common/time/clock.h"
#include "app/common/ui/theme.h"

namespace velmora::common {
namespace {

TEST(CurvesTest, CubicCurvesAndIntervals) {
  const auto& out = CubicCurve::easeOut();
  EXPECT_DOUBLE_EQ(out.transform(0), 0);
  EXPECT_DOUBLE_EQ(out.transform(1), 1);
  // The accepted range is 0.65 to 0.75, so a linear curve with 0.5 would fail.
  EXPECT_NEAR(out.transform(0.5), 0.5 * 0 + 0.7, 0.05);  // ease-out is ahead of linear
  EXPECT_GT(CubicCurve::easeOutCubic().transform(0.5), 0.85);
  // Outside the interval the result is held at the curve's ends: 0.1 lies before the start at 0.2,
  // and 0.9 lies after the end at 0.8.
  EXPECT_DOUBLE_EQ(intervalCurve(0.1, 0.2, 0.8, out), 0);
  EXPECT_DOUBLE_EQ(intervalCurve(0.9, 0.2, 0.8, out), 1);
  // Inside, the position is rescaled before the curve is applied: (0.5 - 0.2) / (0.8 - 0.2) = 0.5.
  // The tolerance allows for rounding in that division.
  EXPECT_NEAR(intervalCurve(0.5, 0.2, 0.8, CubicCurve::easeOutCubic()),
              CubicCurve::easeOutCubic().transform(0.5), 1e-12);
}

TEST(EntranceAnimationTest, FadeAndSlideIntervals) {
  using K = EntranceAnimation;
  EXPECT_EQ(K::durationFor(K::Standard), 500);
  EXPECT_EQ(K::durationFor(K::Long), 800);
  EXPECT_EQ(K::durationFor(K::Step), 600);
  // Standard: the fade is complete at 60 %; the slide has not begun before 20 % and ends at 80 %.
  EXPECT_DOUBLE_EQ(K::fadeAt(K::Standard, 0), 0);
  EXPECT_LT(K::fadeAt(K::Standard, 0.59), 1);
  EXPECT_DOUBLE_EQ(K::fadeAt(K::Standard, 0.6), 1);
  EXPECT_DOUBLE_EQ(K::slideYAt(K::Standard, 0), 0.2);
  EXPECT_DOUBLE_EQ(K::slideYAt(K::Standard, 0.2), 0.2);
  EXPECT_LT(K::slideYAt(K::Standard, 0.21), 0.2);
  EXPECT_GT(K::slideYAt(K::Standard, 0.79), 0);
  EXPECT_DOUBLE_EQ(K::slideYAt(K::Standard, 0.8), 0);
  EXPECT_DOUBLE_EQ(K::slideXAt(K::Standard, 0.5), 0);
  // Long: fade only.
  EXPECT_DOUBLE_EQ(K::fadeAt(K::Long, 0.6), 1);
  EXPECT_DOUBLE_EQ(K::slideYAt(K::Long, 0), 0);
  // Step: fade over the whole run, slide in from one width to the right.
  EXPECT_LT(K::fadeAt(K::Step, 0.9), 1);
  EXPECT_DOUBLE_EQ(K::slideXAt(K::Step, 0), 1);
  EXPECT_DOUBLE_EQ(K::slideXAt(K::Step, 1), 0);
}

TEST(EntranceAnimationTest, RunsForwardAndBackInVirtualTime) {
  VirtualTime time;
  time.install();
  EntranceAnimation a;
  QSignalSpy finished(&a, &EntranceAnimation::finished);
  a.forward();
  time.advanceMillis(288);  // 57.6 %
  EXPECT_LT(a.fade(), 1);
  time.advanceMillis(32);  // 320 ms: 64 % > 60 %
  EXPECT_DOUBLE_EQ(a.fade(), 1);
  // This makes 520 ms in all, beyond the 500 ms of the standard kind, so the value has to stop at
  // exactly 1.
  time.advanceMillis(200);
  EXPECT_DOUBLE_EQ(a.value(), 1);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_FALSE(a.running());

  // The kind changes while the animation rests at 1. The way back then takes the 600 ms of the
  // step kind, which 608 ms covers, and ends one width to the right.
  a.setKind(EntranceAnimation::Step);
  a.reverse();
  time.advanceMillis(608);
  EXPECT_DOUBLE_EQ(a.value(), 0);
  EXPECT_DOUBLE_EQ(a.slideX(), 1);
  // The signal is emitted at the end of a backward run too, hence the second count.
  EXPECT_EQ(finished.count(), 2);
}

class PullToRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override { time_.install(); }
  // Down at y0, then moves through the given positions.
  void drag(int pointer, qreal y0, std::initializer_list<qreal> moves) {
    s_.pointerDown(pointer, y0);
    for (qreal y : moves) s_.pointerMove(pointer, y);
  }
  // Members are destroyed in reverse order, so the clock declared first is still there when the
  // state goes away.
  VirtualTime time_;
  PullToRefreshState s_;
};

TEST_F(PullToRefreshTest, EngagesOnlyBeyondTenAndFollowsAtHalfSpeedUpTo160) {
  drag(0, 100, {105, 110});  // 10 below: not yet
  EXPECT_FALSE(s_.engaged());
  EXPECT_EQ(s_.pullDistance(), 0);
  s_.pointerMove(0, 110.5);  // engages here; the pull starts from this point
  EXPECT_TRUE(s_.engaged());
  EXPECT_EQ(s_.dragStartY(), 110.5);
  EXPECT_EQ(s_.pullDistance(), 0);
  // Half of the travel since the engage point: (210.5 - 110.5) / 2 = 50.
  s_.pointerMove(0, 210.5);
  EXPECT_DOUBLE_EQ(s_.pullDistance(), 50);
  s_.pointerMove(0, 510.5);
  EXPECT_DOUBLE_EQ(s_.pullDistance(), 160);  // 200 capped
  s_.pointerMove(0, 90);                     // above the engage point: the distance stays
  EXPECT_DOUBLE_EQ(s_.pullDistance(), 160);
}

TEST_F(PullToRefreshTest, NoPullWhileScrolledDownUntilTheTopIsReported) {
  // With the content scrolled to 40, moves of 50 and 100 do not engage, although both are well
  // beyond 10.
  s_.scrollStarted(40);
  drag(0, 100, {150, 200});
  EXPECT_FALSE(s_.engaged());
  s_.scrollUpdated(0);
  s_.pointerMove(0, 205);  // 105 below the down point: engages at once
  EXPECT_TRUE(s_.engaged());
  // The pull counts from 205, where it engaged, and not from the down point at 100: (245 - 205) /
  // 2 = 20.
  s_.pointerMove(0, 245);
  EXPECT_DOUBLE_EQ(s_.pullDistance(), 20);
  // NaN compares false with every number, so an offset that is not a number has to count as not
  // being at the top.
  s_.scrollUpdated(std::nan(""));
  EXPECT_FALSE(s_.atTop());
}

struct ReleaseRow {
  qreal pull;  // pointer travel beyond the engage point, halved
  bool refreshes;
};

TEST_F(PullToRefreshTest, ReleaseAt120RefreshesBelowSettlesBack) {
  // The limit of 120 is inclusive: 119.9 settles back.
  const ReleaseRow rows[] = {{120, true}, {119.9, false}, {160, true}, {1, false}};
  for (const auto& row : rows) {
    PullToRefreshState s;
    QSignalSpy requested(&s, &PullToRefreshState::refreshRequested);
    s.pointerDown(0, 0);
    s.pointerMove(0, 11);
    // The pull engages at 11, so twice the wanted distance is added to it. A pull of 120 needs the
    // pointer at 251.
    s.pointerMove(0, 11 + 2 * row.pull);
    ASSERT_DOUBLE_EQ(s.pullDistance(), row.pull);
    s.pointerUp(0);
    EXPECT_EQ(s.refreshing(), row.refreshes) << row.pull;
    EXPECT_EQ(requested.count(), row.refreshes ? 1 : 0) << row.pull;
    // 400 ms is enough for either way, up or down to the held 100 or back to 0. Each row has a
    // fresh state but shares the clock.
    time_.advanceMillis(400);
    EXPECT_DOUBLE_EQ(s.pullDistance(), row.refreshes ? 100 : 0) << row.pull;
  }
}

TEST_F(PullToRefreshTest, ARefreshSpinsHoldsAt100ThenComesBackAndIgnoresPointers) {
  QSignalSpy failed(&s_, &PullToRefreshState::refreshFailed);
  // The pull is 280 / 2 = 140, above both the release limit and the held distance, so the strip
  // can be watched on its way down to 100.
  drag(0, 0, {11, 11 + 280});
  s_.pointerUp(0);
  ASSERT_TRUE(s_.refreshing());
  EXPECT_TRUE(s_.isSpinning());
  EXPECT_EQ(s_.labelText(), "Refreshing...");
  time_.advanceMillis(200);
  EXPECT_GT(s_.pullDistance(), 100);
  EXPECT_LT(s_.pullDistance(), 140);
  time_.advanceMillis(400);
  EXPECT_DOUBLE_EQ(s_.pullDistance(), 100);
  EXPECT_GT(s_.spinValue(), 0);

  drag(1, 0, {50, 300});  // ignored while refreshing
  EXPECT_EQ(s_.trackedPointer(), PullToRefreshState::kNoPointer);
  EXPECT_DOUBLE_EQ(s_.pullDistance(), 100);

  s_.finishRefresh(false, QStringLiteral("offline"));
  EXPECT_FALSE(s_.isSpinning());
  EXPECT_EQ(s_.spinValue(), 0);
  EXPECT_TRUE(s_.refreshing());  // still refreshing while the strip settles back
  // The failure is held back until the strip has settled, so that a listener finds the state no
  // longer refreshing.
  EXPECT_EQ(failed.count(), 0);
  time_.advanceMillis(416);
  EXPECT_DOUBLE_EQ(s_.pullDistance(), 0);
  EXPECT_FALSE(s_.refreshing());
  ASSERT_EQ(failed.count(), 1);  // passed on after the clean-up
  EXPECT_EQ(failed.at(0).at(0).toString(), "offline");
  s_.finishRefresh(true);  // a second answer changes nothing
  EXPECT_FALSE(s_.refreshing());
}

TEST_F(PullToRefreshTest, ASecondPointerTakesOverAndCancelSettles) {
  drag(0, 0, {11, 111});
  EXPECT_DOUBLE_EQ(s_.pullDistance(), 50);
  // The new pointer has to engage on its own, but the distance reached so far stays at 50.
  s_.pointerDown(1, 300);
  EXPECT_FALSE(s_.engaged());
  s_.pointerMove(0, 400);  // the first pointer no longer counts
  // Lifting the replaced pointer must not count as a release, which would start the strip settling
  // under the second finger.
  s_.pointerUp(0);
  EXPECT_DOUBLE_EQ(s_.pullDistance(), 50);
  EXPECT_EQ(s_.trackedPointer(), 1);
  s_.pointerCancel(1);
  EXPECT_EQ(s_.trackedPointer(), PullToRefreshState::kNoPointer);
  time_.advanceMillis(400);
  EXPECT_DOUBLE_EQ(s_.pullDistance(), 0);
}

TEST_F(PullToRefreshTest, IndicatorShowsLogoAndLabelByDistance) {
  s_.setLogoThreshold(56);
  struct Row {
    qreal pull;
    bool content, logo, label;
    const char* text;
  } rows[] = {
      {29, false, false, false, "Pull to refresh"},  {30, true, false, false, "Pull to refresh"},
      {55.9, true, false, false, "Pull to refresh"}, {56, true, true, false, "Pull to refresh"},
      {79.9, true, true, false, "Pull to refresh"},  {80, true, true, true, "Pull to refresh"},
      {120, true, true, true, "Release to refresh"},
  };
  // All limits are inclusive. With the logo threshold at 56 the label appears at 80, which is 24
  // further on.
  for (const auto& row : rows) {
    PullToRefreshState s;
    s.setLogoThreshold(56);
    s.pointerDown(0, 0);
    s.pointerMove(0, 11);
    s.pointerMove(0, 11 + 2 * row.pull);
    EXPECT_EQ(s.contentVisible(), row.content) << row.pull;
    EXPECT_EQ(s.logoVisible(), row.logo) << row.pull;
    EXPECT_EQ(s.labelVisible(), row.label) << row.pull;
    EXPECT_EQ(s.labelText(), row.text) << row.pull;
  }
  // A large desktop window: the logo threshold beyond 76 hides "Refreshing..." at the held 100.
  PullToRefreshState big;
  // With a threshold of 80 the label would need 104, more than the 100 at which a refresh is held,
  // while the logo still fits.
  big.setLogoThreshold(80);
  big.pointerDown(0, 0);
  big.pointerMove(0, 11);
  big.pointerMove(0, 11 + 240);
  big.pointerUp(0);
  time_.advanceMillis(400);
  EXPECT_TRUE(big.logoVisible());
  EXPECT_FALSE(big.labelVisible());
}

TEST_F(PullToRefreshTest, LookFollowsProgress) {
  // The pull is 120 / 2 = 60, half of the 120 at which a release refreshes. Progress is measured
  // against that limit and not against the cap of 160.
  drag(0, 0, {11, 11 + 120});  // p = 0.5
  EXPECT_DOUBLE_EQ(s_.progress(), 0.5);
  EXPECT_DOUBLE_EQ(s_.logoScale(), 0.75);
  EXPECT_DOUBLE_EQ(s_.logoOpacity(), 0.7);
  EXPECT_DOUBLE_EQ(s_.logoRotation(), 0.25);
  EXPECT_NEAR(s_.labelOpacity(), 0.45, 1e-12);
  EXPECT_EQ(s_.glows().size(), 1);  // the second glow starts above 0.5
  s_.pointerMove(0, 11 + 240);      // p = 1
  EXPECT_EQ(s_.glows().size(), 3);
  EXPECT_EQ(s_.labelColour(), s_.accent());
  EXPECT_EQ(s_.accent(), ThemeColors::light().tertiary);
  s_.setDark(true);
  EXPECT_EQ(s_.stripTop(), QColor(0x0D, 0x0D, 0x0D));
}

TEST_F(PullToRefreshTest, DestroyingDuringARefreshLeavesNoTimerRunning) {
  {
    PullToRefreshState s;
    s.pointerDown(0, 0);
    s.pointerMove(0, 11);
    s.pointerMove(0, 300);
    s.pointerUp(0);
    ASSERT_TRUE(s.refreshing());
  }
  // A timer left over here would later fire into the destroyed state.
  EXPECT_EQ(time_.activeTimers(), 0);
  time_.advanceMillis(2000);  // nothing left to fire
}

}  // namespace
}  // namespace velmora::common
