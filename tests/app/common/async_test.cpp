#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <stdexcept>

#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"
#include "tests/support/event_loop.h"

namespace velmora::common {
namespace {

using velmora::testing::drainEvents;

QCoro::Task<> waiter(SharedFuture<int> f, std::vector<int>* seen, int tag) {
  int v = co_await f.wait();
  seen->push_back(tag * 100 + v);
}

TEST(SharedFuture, EveryWaiterGetsTheOneValue) {
  Completer<int> c;
  std::vector<int> seen;
  waiter(c.future(), &seen, 1);
  waiter(c.future(), &seen, 2);
  EXPECT_TRUE(seen.empty());
  c.complete(7);
  c.complete(8);  // ignored
  drainEvents();
  EXPECT_EQ(seen, (std::vector<int>{107, 207}));
  // A late waiter gets it at once.
  waiter(c.future(), &seen, 3);
  EXPECT_EQ(seen.back(), 307);
}

QCoro::Task<> textWaiter(SharedFuture<QString> f, QStringList* seen) {
  seen->push_back(co_await f.wait());
  auto again = co_await f.waitFor(10);
  seen->push_back(again.value_or("none"));
}

TEST(SharedFuture, ValuesThatMoveAreStillThereForTheNextWaiter) {
  Completer<QString> c;
  QStringList seen;
  textWaiter(c.future(), &seen);
  textWaiter(c.future(), &seen);
  c.complete(QStringLiteral("endpoint"));
  drainEvents();
  textWaiter(c.future(), &seen);
  EXPECT_EQ(seen, QStringList(6, QStringLiteral("endpoint")));
  EXPECT_EQ(c.future().value(), "endpoint");
}

QCoro::Task<int> slowValue(Completer<bool> gate) {
  co_await gate.future().wait();
  co_return 5;
}

TEST(WithTimeout, StopsWaitingButTheWorkGoesOn) {
  VirtualTime time(0);
  time.install();
  Completer<bool> gate;
  std::optional<std::optional<int>> result;
  auto run = [&]() -> QCoro::Task<> {
    result = co_await withTimeout(slowValue(gate), 30'000);
  };
  run();
  time.advanceMillis(29'999);
  drainEvents();
  EXPECT_FALSE(result.has_value());
  time.advanceMillis(1);
  drainEvents();
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->has_value());
  // The work itself was not cancelled: it still finishes, and the guard's answer stays.
  gate.complete(true);
  drainEvents();
  EXPECT_FALSE(result->has_value());

  // The same work, finishing in time.
  Completer<bool> gate2;
  result.reset();
  auto run2 = [&]() -> QCoro::Task<> {
    result = co_await withTimeout(slowValue(gate2), 30'000);
  };
  run2();
  gate2.complete(true);
  drainEvents();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(**result, 5);
}

QCoro::Task<> failing() {
  co_await delay(0);
  throw std::runtime_error("boom");
}

TEST(Spawn, AFailureIsLoggedNotLost) {
  VirtualTime time(0);
  time.install();
  static QStringList messages;
  messages.clear();
  auto previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
  spawn(failing(), "refresh");
  time.advanceMillis(1);
  drainEvents();
  qInstallMessageHandler(previous);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains("refresh failed: boom"));
}

}  // namespace
}  // namespace velmora::common
