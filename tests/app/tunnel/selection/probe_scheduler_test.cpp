// The probe scheduler in virtual time: slots, the priority refill, joins, withdrawals and the
// 12 s cut-off.
#include "app/tunnel/selection/probe_scheduler.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "app/common/time/clock.h"
#include "tests/support/event_loop.h"

namespace velmora::selection {
namespace {

using common::Completer;

// Runs that end when the test says so, recording when they start and when they are aborted.
class ScriptedRuns {
 public:
  // Building the run records nothing. The name goes into `started` when the scheduler calls the
  // function, so that list shows the order in which slots were given out.
  ProbeRun run(const QString& name) {
    return [this, name](AbortSignalPtr abort) -> QCoro::Task<ProbeValue> {
      started.push_back(name);
      // An abort is just noted; the run stays suspended until finish() is called. This lets a test
      // look at the time between an abort and the real end of a run.
      abort->onAbort([this, name] { aborted.push_back(name); });
      Completer<ProbeValue> finish;
      // The stored copy and the local one share their state: completing the copy in finish() is
      // what wakes the run.
      finishers[name].push_back(finish);
      ProbeValue value = co_await finish.future().wait();
      ++ended[name];
      co_return value;
    };
  }
  // Ends the oldest unfinished run of `name`.
  void finish(const QString& name, ProbeValue value = ProbeResult{42, std::nullopt, std::nullopt}) {
    auto& list = finishers[name];
    ASSERT_FALSE(list.empty()) << name.toStdString();
    // The completer is taken off the list before it completes, because the answer may make a
    // waiter submit the same name again and add a new entry to this list.
    auto completer = list.front();
    list.erase(list.begin());
    completer.complete(std::move(value));
    // Lets the scheduler deliver the value and refill the slot, so that tests can check both right
    // after finish().
    testing::drainEvents();
  }

  std::vector<QString> started;
  std::vector<QString> aborted;
  std::map<QString, int> ended;
  std::map<QString, std::vector<Completer<ProbeValue>>> finishers;
};

// An empty value is a valid answer (cancelled, cut off, wrong type), so the arrival needs a flag
// of its own.
template <typename T>
struct Answer {
  bool arrived = false;
  std::optional<T> value;
};

template <typename T>
std::shared_ptr<Answer<T>> collect(QCoro::Task<std::optional<T>>&& task) {
  // Shared with the callback, which may run long after this function has returned.
  auto answer = std::make_shared<Answer<T>>();
  task.then([answer](std::optional<T> v) {
    answer->arrived = true;
    answer->value = std::move(v);
  });
  return answer;
}

class ProbeSchedulerTest : public ::testing::Test {
 protected:
  // Has to come before the first submit, as the cut-off is measured on this clock.
  void SetUp() override { time.install(); }

  std::shared_ptr<Answer<ProbeResult>> submit(const QString& key, bool priority = false,
                                              CancelGroupPtr g = nullptr) {
    // Without a group of its own, a request goes into the fixture's group, which these tests do
    // not cancel.
    return collect(scheduler.submit<ProbeResult>(key, runs.run(key), priority, g ? g : group));
  }

  // Declared first and so destroyed last: the virtual clock is still there while the scheduler
  // goes away.
  common::VirtualTime time;
  ProbeScheduler scheduler;
  ScriptedRuns runs;
  CancelGroupPtr group = std::make_shared<ProbeCancelGroup>();
};

QString k(int i) { return QStringLiteral("k%1").arg(i); }
QString p(int i) { return QStringLiteral("p%1").arg(i); }

TEST_F(ProbeSchedulerTest, SixRunAtOnceAndTheSeventhWaitsForAFreeSlot) {
  for (int i = 0; i < 7; ++i) submit(k(i));
  EXPECT_EQ(runs.started.size(), 6u);
  EXPECT_EQ(scheduler.running(), 6);
  runs.finish(k(0));
  ASSERT_EQ(runs.started.size(), 7u);
  EXPECT_EQ(runs.started.back(), k(6));
}

TEST_F(ProbeSchedulerTest, PriorityTakesFourSlotsWhileNormalRequestsWaitAndEachClassRefillsItsOwn) {
  // Both classes queue up while other runs hold every slot; as those end, the slots go to four
  // priority tasks and then to normal ones.
  for (int i = 0; i < 6; ++i) submit(QStringLiteral("busy%1").arg(i));
  for (int i = 0; i < 10; ++i) submit(p(i), true);
  for (int i = 0; i < 10; ++i) submit(k(i), false);
  // The first four slots that come free go to p0 to p3. Priority then has its four, and as normal
  // tasks are waiting, the last two go to k0 and k1.
  for (int i = 0; i < 6; ++i) runs.finish(QStringLiteral("busy%1").arg(i));
  // Skips the six "busy" runs that started first.
  const std::vector<QString> refill(runs.started.begin() + 6, runs.started.end());
  EXPECT_EQ(refill, (std::vector<QString>{p(0), p(1), p(2), p(3), k(0), k(1)}));
  EXPECT_EQ(scheduler.runningPriority(), 4);

  // The end of p0 leaves three priority runs, so p4 follows; the end of k0 leaves priority at
  // four, so k2 follows although p5 has been waiting longer.
  runs.finish(p(0));
  EXPECT_EQ(runs.started.back(), p(4));
  runs.finish(k(0));
  EXPECT_EQ(runs.started.back(), k(2));
  EXPECT_EQ(scheduler.running(), 6);
  EXPECT_EQ(scheduler.runningPriority(), 4);
}

// The share of four applies while normal requests wait. With none queued, priority may take the
// whole six.
TEST_F(ProbeSchedulerTest, OnlyPriorityRequestsFillAllSixSlots) {
  for (int i = 0; i < 8; ++i) submit(p(i), true);
  EXPECT_EQ(runs.started.size(), 6u);
  EXPECT_EQ(scheduler.runningPriority(), 6);
}

// The run passed with the second request is dropped without being called, so a caller can't count
// on its own function being the one that answers.
TEST_F(ProbeSchedulerTest, ASecondRequestUnderARunningKeyJoinsTheRunAndGetsTheSameValue) {
  auto first = submit(k(1));
  auto second = submit(k(1));
  EXPECT_EQ(runs.started.size(), 1u);
  runs.finish(k(1), ProbeResult{17, true, std::nullopt});
  ASSERT_TRUE(first->arrived && second->arrived);
  EXPECT_EQ(first->value->latency, 17);
  EXPECT_EQ(second->value, first->value);
  EXPECT_EQ(runs.ended[k(1)], 1);
}

// Raising a task moves it to the end of the priority queue, not to the front. k6 was queued before
// p0 but gets its priority later, so the end of k1 starts p0 and the end of k2 starts k6.
TEST_F(ProbeSchedulerTest, APriorityRequestMovesAQueuedNormalTaskBehindTheQueuedPriorityTasks) {
  for (int i = 0; i < 6; ++i) submit(k(i));  // every slot taken
  submit(k(6));                              // queued normal
  submit(p(0), true);                        // queued priority
  submit(k(6), true);                        // joins k6 and makes it priority, behind p0
  submit(k(0), true);                        // joins a started task: nothing changes
  runs.finish(k(1));
  runs.finish(k(2));
  EXPECT_EQ(runs.started, (std::vector<QString>{k(0), k(1), k(2), k(3), k(4), k(5), p(0), k(6)}));
  // p0 and k6. k0 had started as a normal run and is still counted as one after a priority request
  // joined it.
  EXPECT_EQ(scheduler.runningPriority(), 2);
}

// The answer is there without a turn of the event loop: nothing is drained before the checks.
TEST_F(ProbeSchedulerTest, ARequestInACancelledGroupAnswersNoneAndQueuesNothing) {
  auto cancelled = std::make_shared<ProbeCancelGroup>();
  cancelled->cancel();
  auto answer = submit(k(1), false, cancelled);
  EXPECT_TRUE(answer->arrived);
  EXPECT_FALSE(answer->value);
  EXPECT_TRUE(runs.started.empty());
  EXPECT_FALSE(scheduler.hasTask(k(1)));
}

// The waiter gets its empty answer and the task leaves the queue, so the slot freed by k0 finds
// nothing to start and the count stays at six.
TEST_F(ProbeSchedulerTest, CancellingTheOnlyGroupOfAQueuedTaskDropsItBeforeItRuns) {
  for (int i = 0; i < 6; ++i) submit(k(i));
  auto other = std::make_shared<ProbeCancelGroup>();
  auto queued = submit(k(9), false, other);
  other->cancel();
  testing::drainEvents();
  EXPECT_TRUE(queued->arrived);
  EXPECT_FALSE(queued->value);
  EXPECT_EQ(scheduler.queued(), 0u);
  runs.finish(k(0));
  EXPECT_EQ(runs.started.size(), 6u) << "the dropped task never runs";
}

// Five runs and k9 fill the six slots. Freeing the slot at the abort would let more than six
// probes be open at once, so the slot waits for the run while the waiter and the key do not.
TEST_F(ProbeSchedulerTest, ACancelledRunningTaskKeepsItsSlotUntilItsRunEndsAndItsKeyIsFreeAtOnce) {
  for (int i = 0; i < 5; ++i) submit(k(i));
  auto mine = std::make_shared<ProbeCancelGroup>();
  auto answer = submit(k(9), false, mine);
  mine->cancel();
  testing::drainEvents();
  EXPECT_TRUE(answer->arrived);
  EXPECT_FALSE(answer->value);
  EXPECT_EQ(runs.aborted, (std::vector<QString>{k(9)}));
  EXPECT_EQ(scheduler.running(), 6) << "the aborted run still holds its slot";
  EXPECT_FALSE(scheduler.hasTask(k(9)));

  // A new request under the same key makes a new task; it waits for a slot like any other.
  auto again = submit(k(9));
  EXPECT_EQ(scheduler.queued(), 1u);
  runs.finish(k(9));  // the aborted run ends: its slot goes to the new task
  EXPECT_EQ(scheduler.running(), 6);
  EXPECT_EQ(std::count(runs.started.begin(), runs.started.end(), k(9)), 2);
  // The new task gets its own 5 ms and not the 42 ms with which the aborted run ended.
  runs.finish(k(9), ProbeResult{5, std::nullopt, std::nullopt});
  ASSERT_TRUE(again->arrived);
  EXPECT_EQ(again->value->latency, 5);
}

// A shared run is aborted when its last group leaves. Here b still waits, so the run goes on and
// delivers its 42 ms to b alone.
TEST_F(ProbeSchedulerTest, CancellingOneOfTwoGroupsCompletesOnlyItsWaiter) {
  auto a = std::make_shared<ProbeCancelGroup>();
  auto b = std::make_shared<ProbeCancelGroup>();
  auto first = submit(k(1), false, a);
  auto second = submit(k(1), false, b);
  a->cancel();
  testing::drainEvents();
  EXPECT_TRUE(first->arrived);
  EXPECT_FALSE(second->arrived);
  EXPECT_TRUE(runs.aborted.empty());
  runs.finish(k(1));
  ASSERT_TRUE(second->arrived);
  EXPECT_EQ(second->value->latency, 42);
}

// The limit falls on 12,000 ms exactly: nothing at 11,999, the cut-off one millisecond later. A
// run that is cut off gives its slot back at once, in contrast to a cancelled one, as it may not
// end at all.
TEST_F(ProbeSchedulerTest, ARunThatNeverEndsIsCutOffAfterTwelveSeconds) {
  auto answer = submit(k(1));
  time.advanceMillis(11'999);
  testing::drainEvents();
  EXPECT_FALSE(answer->arrived);
  time.advanceMillis(1);
  testing::drainEvents();
  EXPECT_TRUE(answer->arrived);
  EXPECT_FALSE(answer->value);
  EXPECT_EQ(runs.aborted, (std::vector<QString>{k(1)}));
  EXPECT_EQ(scheduler.running(), 0);
  // If the late end released the slot a second time, the count would drop below zero and later
  // allow more than six runs.
  runs.finish(k(1));  // its late end changes nothing
  EXPECT_EQ(scheduler.running(), 0);
}

// The type asked for in submit<T> is compared with what the run produced. A mismatch is answered
// as empty, in both directions, so the waiter is not left hanging.
TEST_F(ProbeSchedulerTest, AValueOfAnotherTypeThanExpectedIsNone) {
  auto asMs = collect(scheduler.submit<int64_t>(k(1), runs.run(k(1)), false, group));
  runs.finish(k(1), ProbeResult{3, std::nullopt, std::nullopt});
  ASSERT_TRUE(asMs->arrived);
  EXPECT_FALSE(asMs->value);

  auto asResult = submit(k(2));
  runs.finish(k(2), ProbeValue{int64_t(12)});
  ASSERT_TRUE(asResult->arrived);
  EXPECT_FALSE(asResult->value);
}

// The ended task has to give up its key before its waiters are answered. Otherwise this second
// submit would join a run that is already over instead of starting one.
TEST_F(ProbeSchedulerTest, AWaiterThatSubmitsAgainWhenItsAnswerArrivesStartsANewRun) {
  std::shared_ptr<Answer<ProbeResult>> followUp;
  auto answer = std::make_shared<Answer<ProbeResult>>();
  scheduler.submit<ProbeResult>(k(1), runs.run(k(1)), false, group)
      .then([&, answer](std::optional<ProbeResult> v) {
        answer->arrived = true;
        followUp = submit(k(1));
      });
  runs.finish(k(1));
  ASSERT_TRUE(answer->arrived);
  ASSERT_TRUE(followUp);
  EXPECT_EQ(std::count(runs.started.begin(), runs.started.end(), k(1)), 2);
  EXPECT_EQ(scheduler.running(), 1);
}

}  // namespace
}  // namespace velmora::selection
