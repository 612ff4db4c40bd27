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
  auto run = [&]() -> QCoro::Task<> { result = co_await withTimeout(slowValue(gate), 30'000); };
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
  auto run2 = [&]() -> QCoro::Task<> { result = co_await withTimeout(slowValue(gate2), 30'000); };
  run2();
  gate2.complete(true);
  drainEvents();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(**result, 5);
}

// A task that fails after a step of (virtual) time, with an exception of its own type.
struct OwnFailure {
  int code;
};
QCoro::Task<int> failsAfter(int64_t ms, bool standard) {
  co_await delay(ms);
  if (standard) throw std::runtime_error("no answer");
  throw OwnFailure{42};
}

// What a waiter got: a value, a failure text, or still nothing.
struct Got {
  std::optional<int> value;
  std::optional<std::string> failure;
  bool done = false;
};

QCoro::Task<> waitInto(SharedFuture<int> f, Got* got) {
  try {
    got->value = co_await f.wait();
  } catch (const std::exception& e) {
    got->failure = e.what();
  } catch (const OwnFailure& e) {
    got->failure = "own " + std::to_string(e.code);
  }
  got->done = true;
}

QCoro::Task<> timedInto(QCoro::Task<int> task, int64_t ms, Got* got) {
  try {
    auto r = co_await withTimeout(std::move(task), ms);
    if (r) got->value = *r;
  } catch (const std::exception& e) {
    got->failure = e.what();
  }
  got->done = true;
}

TEST(SharedFuture, AFailedTaskReachesEveryWaiterWithItsFailure) {
  struct Case {
    const char* name;
    bool standard;
    const char* failure;
  };
  for (const Case& c : {Case{"a standard exception", true, "no answer"},
                        Case{"an exception of any other type", false, "own 42"}}) {
    SCOPED_TRACE(c.name);
    VirtualTime time(0);
    time.install();
    SharedFuture<int> f = share(failsAfter(100, c.standard));
    Got early, other;
    waitInto(f, &early);
    waitInto(f, &other);
    time.advanceMillis(100);
    drainEvents();
    ASSERT_TRUE(early.done);
    ASSERT_TRUE(other.done);
    EXPECT_EQ(early.failure, c.failure);
    EXPECT_EQ(other.failure, c.failure);
    EXPECT_TRUE(f.isReady());
    EXPECT_TRUE(f.hasFailed());
    Got late;  // a waiter that comes after the failure gets it at once
    waitInto(f, &late);
    EXPECT_TRUE(late.done);
    EXPECT_EQ(late.failure, c.failure);
  }
}

TEST(WithTimeout, AFailureEndsTheWaitAtOnceInsteadOfAtTheLimit) {
  VirtualTime time(0);
  time.install();
  Got got;
  timedInto(failsAfter(10, true), 30'000, &got);
  time.advanceMillis(10);
  drainEvents();
  ASSERT_TRUE(got.done);
  EXPECT_EQ(got.failure, "no answer");
  EXPECT_FALSE(got.value);
}

TEST(Completer, TheFirstOutcomeStays) {
  Completer<int> c;
  c.fail(std::make_exception_ptr(std::runtime_error("first")));
  c.complete(3);
  EXPECT_TRUE(c.isCompleted());
  EXPECT_THROW(c.future().value(), std::runtime_error);
  Completer<int> d;
  d.complete(3);
  d.fail(std::make_exception_ptr(std::runtime_error("late")));
  EXPECT_EQ(d.future().value(), 3);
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
