/*
 * The tests check the virtual clock that other tests rely on: timers created from it fire only
 * while time is advanced, in order of due time, and each callback sees the clock at its own due
 * time. Installing it replaces the process-wide time source for as long as the object lives.
 */
#include <gtest/gtest.h>

#include "app/common/time/clock.h"

namespace velmora::common {
namespace {

TEST(VirtualTime, FiresDueTimersInTimeOrderAtTheirOwnTime) {
  VirtualTime time(0);
  std::vector<std::pair<std::string, int64_t>> fired;
  auto a = time.createTimer();
  auto b = time.createTimer();
  auto r = time.createTimer();
  a->setSingleShot(true);
  b->setSingleShot(true);
  QObject::connect(a.get(), &Timer::timeout, [&] {
    fired.push_back({"a", time.monotonicMillis()});
  });
  QObject::connect(b.get(), &Timer::timeout, [&] {
    fired.push_back({"b", time.monotonicMillis()});
  });
  QObject::connect(r.get(), &Timer::timeout, [&] {
    fired.push_back({"r", time.monotonicMillis()});
  });
  a->start(300'000);
  b->start(15'000);
  r->start(60'000);
  // One long step covers several due times. It must stop at 15,000 and at each full minute up to
  // 240,000, not fire everything with the clock already at 299,999.
  time.advanceMillis(299'999);
  time.advanceMillis(1);
  std::vector<std::pair<std::string, int64_t>> expected = {
      {"b", 15'000},  {"r", 60'000},  {"r", 120'000}, {"r", 180'000},
      {"r", 240'000}, {"a", 300'000}, {"r", 300'000}};
  // a was started before r, so at the shared due time a fires first.
  EXPECT_EQ(fired, expected);
  EXPECT_FALSE(a->isActive());
  EXPECT_TRUE(r->isActive());
  EXPECT_EQ(time.nowMicros(), 300'000'000);
}

// The killer fires at 10 and destroys the victim, due at 20, in the middle of the same advance.
// The advance must drop it instead of calling a deleted timer.
TEST(VirtualTime, StopOrDeleteInsideATimeoutIsSafe) {
  VirtualTime time(0);
  auto killer = time.createTimer();
  auto victim = time.createTimer();
  int victimFired = 0;
  killer->setSingleShot(true);
  QObject::connect(killer.get(), &Timer::timeout, [&] { victim.reset(); });
  QObject::connect(victim.get(), &Timer::timeout, [&] { ++victimFired; });
  killer->start(10);
  victim->start(20);
  time.advanceMillis(100);
  EXPECT_EQ(victimFired, 0);
  EXPECT_EQ(time.activeTimers(), 0);
}

TEST(VirtualTime, InstallReplacesTheProcessTimeSource) {
  {
    VirtualTime time(42);
    time.install();
    EXPECT_EQ(TimeSource::clock().nowMicros(), 42);
  }
  // The real clock counts microseconds since the Unix epoch and is well past this bound, while a
  // leftover virtual clock would still say 42.
  EXPECT_GT(TimeSource::clock().nowMicros(), 1'600'000'000'000'000);
}

}  // namespace
}  // namespace velmora::common
