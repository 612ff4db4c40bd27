/*
 * Drives shared futures, timeouts, spawned tasks, single-flight runs and main-thread posts to a
 * chosen point and checks what each caller holds there. Small coroutines await a future or task
 * and write the outcome into a local of the test, so those locals have to outlive the wait.
 * Completers act as gates and virtual time moves the delays, which makes every step happen on
 * request. drainEvents() then lets queued work run before the results are read, and where a test
 * skips it, the result is expected within the call itself.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <stdexcept>

#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"
#include "tests/support/event_loop.h"

namespace velmora::common {
namespace {

using velmora::testing::drainEvents;

// The future is taken by value so that the suspended coroutine keeps its own handle after the
// temporary from c.future() is gone. The tag tells the waiters apart: tag 1 with value 7 is
// recorded as 107.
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
  // No drain comes before this check, so a wait on a completed future has to finish inside the
  // waiter's own call.
  EXPECT_EQ(seen.back(), 307);
}

QCoro::Task<> textWaiter(SharedFuture<QString> f, QStringList* seen) {
  // The text is read twice, by wait() and then by waitFor(), so a first read that moved the string
  // out of the shared state would show in the second entry.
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
  // Three waiters with two reads each give six entries, and the third waiter started only after
  // completion.
  EXPECT_EQ(seen, QStringList(6, QStringLiteral("endpoint")));
  EXPECT_EQ(c.future().value(), "endpoint");
}

QCoro::Task<int> slowValue(Completer<bool> gate) {
  // The test completes its own copy of the gate later, so copies of a completer have to share one
  // state for this wait to end.
  co_await gate.future().wait();
  co_return 5;
}

TEST(WithTimeout, StopsWaitingButTheWorkGoesOn) {
  VirtualTime time(0);
  time.install();
  Completer<bool> gate;
  // The outer optional tells whether withTimeout() has returned at all; the inner one is its
  // answer, empty when the limit was reached.
  std::optional<std::optional<int>> result;
  // The closure needs a name: a coroutine lambda reads its captures through the closure object,
  // and a temporary one would be destroyed while the coroutine is still suspended.
  auto run = [&]() -> QCoro::Task<> { result = co_await withTimeout(slowValue(gate), 30'000); };
  run();
  // One millisecond short of the 30,000 limit the wait must still be open; the next single
  // millisecond ends it.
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
  // Without the reset, the check below could pass on the answer left by the first run.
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
// OwnFailure does not derive from std::exception, so a handler for standard exceptions misses it.
// The flag picks which of the two kinds the task throws.
QCoro::Task<int> failsAfter(int64_t ms, bool standard) {
  co_await delay(ms);
  if (standard) throw std::runtime_error("no answer");
  throw OwnFailure{42};
}

// What a waiter got: a value, a failure text, or still nothing.
struct Got {
  std::optional<int> value;
  std::optional<std::string> failure;
  // Set on the success and failure paths alike, so done with neither a value nor a failure means
  // that the wait gave up.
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

// Only standard exceptions are caught here, so a task passed in must not end with OwnFailure.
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
    // share() turns a task into a future that several waiters can await. Both early waiters are
    // suspended on it before the 100 ms pass and the task throws.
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
  // Only 10 of the 30,000 ms pass in this test, so a finished wait can only come from the failure.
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
  // Reading the value of a failed future throws the stored exception, which shows that the later
  // complete(3) did not replace it.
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
  // A Qt message handler is a plain function pointer, so the lambda cannot capture and needs a
  // static list. The list outlives the test body and is cleared in case the test is repeated in
  // one process.
  static QStringList messages;
  messages.clear();
  auto previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
  spawn(failing(), "refresh");
  time.advanceMillis(1);
  drainEvents();
  // The old handler goes back before the first ASSERT, because a failing ASSERT returns from the
  // test and would leave this one installed.
  qInstallMessageHandler(previous);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains("refresh failed: boom"));
}

TEST(WithTimeout, AClosureThatStartsTheWorkLivesUntilTheWorkEnds) {
  VirtualTime time(0);
  time.install();
  Completer<bool> gate;
  Got got;
  bool finished = false;
  auto run = [&]() -> QCoro::Task<> {
    // The closure's own state is what the work reads after the wait has given up.
    auto text = std::make_shared<std::string>("kept");
    // The coroutine body reaches text and gate through this closure, which is then moved into
    // withTimeout(). The closure therefore has to be kept past the timeout: at 1,000 ms the waiter
    // is done without a value, and only later does the gate open and the body read the text.
    std::function<QCoro::Task<int>()> start = [text, gate, &finished]() -> QCoro::Task<int> {
      co_await gate.future().wait();
      finished = *text == "kept";
      co_return 9;
    };
    auto waiting = withTimeout<int>(std::move(start), 1'000);
    auto r = co_await waiting;
    if (r) got.value = *r;
    got.done = true;
  };
  run();
  time.advanceMillis(1'000);
  drainEvents();
  ASSERT_TRUE(got.done);
  EXPECT_FALSE(got.value);
  gate.complete(true);
  drainEvents();
  EXPECT_TRUE(finished);
}

// A run that waits for its gate, counting how often it started.
QCoro::Task<int> gatedRun(Completer<bool> gate, int* starts, int value) {
  // Counted before the first wait, so a started run shows even while its gate is shut.
  ++*starts;
  co_await gate.future().wait();
  co_return value;
}

TEST(SingleFlight, OneRunServesEveryCallerUntilItEnds) {
  struct Case {
    const char* name;
    bool fails;
  };
  for (const Case& c : {Case{"a value", false}, Case{"a failure", true}}) {
    SCOPED_TRACE(c.name);
    VirtualTime time(0);
    time.install();
    SingleFlight<int> flight;
    int starts = 0;
    Completer<bool> gate;
    auto start = [&]() -> QCoro::Task<int> {
      // The failing run never touches the counter, which is why starts is checked in the value
      // case only.
      if (c.fails) return failsAfter(50, true);
      return gatedRun(gate, &starts, 4);
    };
    SharedFuture<int> first = flight.join(start);
    SharedFuture<int> second = flight.join(start);
    EXPECT_TRUE(flight.inFlight());
    Got a, b;
    waitInto(first, &a);
    waitInto(second, &b);
    gate.complete(true);
    time.advanceMillis(50);
    drainEvents();
    ASSERT_TRUE(a.done);
    ASSERT_TRUE(b.done);
    if (c.fails) {
      EXPECT_EQ(a.failure, "no answer");
      EXPECT_EQ(b.failure, "no answer");
    } else {
      EXPECT_EQ(starts, 1);
      EXPECT_EQ(a.value, 4);
      EXPECT_EQ(b.value, 4);
    }
    // Ended: the next caller starts a new run.
    EXPECT_FALSE(flight.inFlight());
    Completer<bool> again;
    int laterStarts = 0;
    SharedFuture<int> later = flight.join([&] { return gatedRun(again, &laterStarts, 6); });
    // Checked without a drain: join() has to start the run before it returns.
    EXPECT_EQ(laterStarts, 1);
    EXPECT_FALSE(later.isReady());
    again.complete(true);
    drainEvents();
    EXPECT_EQ(later.value(), 6);
  }
}

// A run that completes inside join() must not stay registered. If it did, the second join would
// hand out the old 1 instead of starting the run that gives 2.
TEST(SingleFlight, ARunThatEndsAtOnceIsNotKept) {
  SingleFlight<int> flight;
  auto now = []() -> QCoro::Task<int> { co_return 1; };
  SharedFuture<int> done = flight.join(now);
  EXPECT_TRUE(done.isReady());
  EXPECT_FALSE(flight.inFlight());
  Completer<bool> gate;
  int starts = 0;
  SharedFuture<int> next = flight.join([&] { return gatedRun(gate, &starts, 2); });
  EXPECT_EQ(starts, 1);
  gate.complete(true);
  drainEvents();
  EXPECT_EQ(next.value(), 2);
}

TEST(PostToMainThread, RunsLaterInOrderAndNotForAContextThatIsGone) {
  std::vector<int> ran;
  postToMainThread([&] { ran.push_back(1); });
  auto* context = new QObject;
  postToMainThread([&] { ran.push_back(2); }, context);
  auto* gone = new QObject;
  postToMainThread([&] { ran.push_back(3); }, gone);
  // The context dies after its call was posted but before events are processed, so 3 is dropped
  // while the others keep their order.
  delete gone;
  postToMainThread([&] { ran.push_back(4); });
  EXPECT_TRUE(ran.empty()) << "nothing runs inside the caller's own call";
  drainEvents();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 4}));
  delete context;
}

}  // namespace
}  // namespace velmora::common
