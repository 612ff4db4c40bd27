// The landing's way out: after leave() a zero-delay timer starts the 420 ms fade, and only a
// view that is still there when the fade ends goes to the dashboard. A view closed before the
// timer fires or during the fade navigates nowhere, then or later.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQuickItem>
#include <memory>

#include "app/common/providers/app_navigation.h"
#include "app/shell/landing_page_state.h"
#include "tests/support/event_loop.h"

namespace velmora::shell {
namespace {

// Lets the event loop run for a while (no condition to wait for: nothing may happen).
void runFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(LandingLeave, OnlyAViewStillThereAfterTheFadeGoesToTheDashboard) {
  enum class Close { Never, BeforeTheTimer, DuringTheFade, StateBeforeTheTimer };
  const struct {
    const char* name;
    Close close;
    QStringList navigations;
  } cases[] = {
      {"kept", Close::Never, {"go /dashboard"}},
      {"view closed before the zero-delay timer fires", Close::BeforeTheTimer, {}},
      {"view closed during the fade", Close::DuringTheFade, {}},
      {"state disposed before the timer fires", Close::StateBeforeTheTimer, {}},
  };
  common::Navigation& navigation = *common::Navigation::instance();
  navigation.setBackend(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    navigation.clearRecorded();
    auto view = std::make_unique<QQuickItem>();
    auto state = std::make_unique<LandingPageState>();
    state->setView(view.get());
    state->leave();
    switch (c.close) {
      case Close::Never:
        break;
      case Close::BeforeTheTimer:
        view.reset();
        break;
      case Close::StateBeforeTheTimer:
        state.reset();
        break;
      case Close::DuringTheFade:
        ASSERT_TRUE(
            velmora::testing::processEventsUntil([&] { return state->exitProgress() > 0; }, 10000));
        view.reset();
        break;
    }
    if (c.close == Close::Never) {
      ASSERT_TRUE(velmora::testing::processEventsUntil(
          [&] { return !navigation.recorded().isEmpty(); }, 10000));
      EXPECT_EQ(state->exitProgress(), 1.0);
    } else {
      // Longer than the timer and the whole fade: nothing may come of them.
      runFor(LandingPageState::kExitMs * 3);
      // Closed before the timer fired: the fade never started.
      if (c.close == Close::BeforeTheTimer) {
        EXPECT_EQ(state->exitProgress(), 0.0);
      }
    }
    EXPECT_EQ(navigation.recorded(), c.navigations);
    // A second leave of a view that has gone starts nothing either.
    if (state && !view) {
      state->leave();
      runFor(LandingPageState::kExitMs * 2);
      EXPECT_EQ(navigation.recorded(), c.navigations);
    }
  }
  navigation.clearRecorded();
}

}  // namespace
}  // namespace velmora::shell
