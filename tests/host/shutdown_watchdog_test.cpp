// The shutdown watchdog ends a process that hangs, with exit code 0.
#include "host/shutdown_watchdog.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace velmora::host {
namespace {

using namespace std::chrono_literals;

[[noreturn]] void HangForever() {
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  for (;;) never.wait(lock);
}

TEST(ShutdownWatchdogDeathTest, EndsAHangingProcessWithExitCodeZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A short delay stands in for the six seconds; the main thread hangs as a stuck shutdown does.
  EXPECT_EXIT(
      {
        StartShutdownWatchdog(20ms);
        HangForever();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ShutdownWatchdogDeathTest, ExitHandlersDoNotRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit handlers would print and change the code; the watchdog ends the process without them.
  EXPECT_EXIT(
      {
        std::atexit([] {
          std::fputs("exit handler ran", stderr);
          std::_Exit(3);
        });
        StartShutdownWatchdog(20ms);
        HangForever();
      },
      ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace velmora::host
