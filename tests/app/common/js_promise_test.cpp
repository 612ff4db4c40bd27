/*
 * Runs a coroutine under a virtual clock, hands it to JavaScript as a promise and checks how that
 * promise settles. The script handlers write the result to the global property "outcome", which
 * the C++ side polls while it pumps events. Time moves only when a test advances it.
 */
#include "app/common/async/js_promise.h"

#include <gtest/gtest.h>

#include <QJSEngine>
#include <stdexcept>

#include "app/common/async/shared_future.h"
#include "app/common/time/clock.h"
#include "tests/support/event_loop.h"

namespace velmora::common {
namespace {

QCoro::Task<> waitThenMaybeFail(int64_t ms, bool fail) {
  co_await delay(ms);
  if (fail) throw std::runtime_error("offline");
}

class JsPromiseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    time_.install();
    engine_.globalObject().setProperty("outcome", QJSValue(QStringLiteral("pending")));
  }
  // Both handlers go into one then call, so either ending replaces "pending". The rejection
  // handler reads e.message, so the promise has to reject with an error-like object.
  void watch(const QJSValue& promise) {
    QJSValue hook = engine_.evaluate(
        "(function (p) { p.then(function () { outcome = 'resolved' },"
        " function (e) { outcome = 'rejected: ' + e.message }) })");
    hook.call({promise});
  }
  QString outcome() { return engine_.globalObject().property("outcome").toString(); }

  VirtualTime time_;
  QJSEngine engine_;
};

TEST_F(JsPromiseTest, ResolvesWhenTheTaskEnds) {
  watch(toJsPromise(&engine_, waitThenMaybeFail(300, false)));
  velmora::testing::drainEvents();
  EXPECT_EQ(outcome(), "pending");
  time_.advanceMillis(300);
  // Advancing the clock makes the delay due, but the handlers still need event processing before
  // they run.
  EXPECT_TRUE(velmora::testing::processEventsUntil([&] { return outcome() != "pending"; }));
  EXPECT_EQ(outcome(), "resolved");
}

TEST_F(JsPromiseTest, RejectsWithTheFailure) {
  watch(toJsPromise(&engine_, waitThenMaybeFail(10, true)));
  time_.advanceMillis(10);
  EXPECT_TRUE(velmora::testing::processEventsUntil([&] { return outcome() != "pending"; }));
  EXPECT_EQ(outcome(), "rejected: offline");
}

}  // namespace
}  // namespace velmora::common
