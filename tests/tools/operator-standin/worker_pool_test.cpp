// The stand-in's connection threads: work that comes one piece at a time stays on one thread,
// held tasks each get a thread up to the limit and the rest wait their turn, and the end lets
// what was queued run.
#include "tools/operator-standin/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace velmora::standin {
namespace {

using namespace std::chrono_literals;

// A gate the held tasks wait at; waits end after a generous limit so that a fault fails the test
// instead of hanging it.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool pass() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Counts up and lets a waiter see a total reached.
class Counter {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  bool reaches(int total) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return count_ >= total; });
  }
  int value() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// Tasks that each wait at one gate, counted as they start and as they end.
struct HeldTasks {
  Gate gate;
  Counter started;
  Counter done;
  void enqueue(WorkerPool& pool, int count) {
    for (int i = 0; i < count; ++i)
      pool.enqueue([this] {
        started.add();
        gate.pass();
        done.add();
      });
  }
};

bool idleAgain(const WorkerPool& pool, size_t threads) {
  for (int i = 0; i < 10000; ++i) {
    if (pool.idleCount() == threads) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(WorkerPool, TasksThatComeOneAtATimeStayOnTheThreadThatServedTheLast) {
  WorkerPool pool(16);
  // A burst first: four held tasks start four threads.
  HeldTasks burst;
  burst.enqueue(pool, 4);
  ASSERT_TRUE(burst.started.reaches(4));
  burst.gate.open();
  ASSERT_TRUE(burst.done.reaches(4));
  ASSERT_EQ(pool.threadCount(), 4u);
  ASSERT_TRUE(idleAgain(pool, 4));

  // Then one at a time: the thread that went idle last takes each of them.
  std::mutex idsMutex;
  std::set<std::thread::id> ids;
  for (int i = 0; i < 40; ++i) {
    Counter one;
    pool.enqueue([&] {
      {
        std::lock_guard lock(idsMutex);
        ids.insert(std::this_thread::get_id());
      }
      one.add();
    });
    ASSERT_TRUE(one.reaches(1));
    // The task has run; the next one comes once its thread is back among the idle ones.
    ASSERT_TRUE(idleAgain(pool, 4));
  }
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_EQ(pool.threadCount(), 4u);
}

TEST(WorkerPool, HeldTasksEachGetAThreadUpToTheLimitAndTheRestWaitTheirTurn) {
  WorkerPool pool(8);
  HeldTasks held;
  held.enqueue(pool, 12);
  // Eight run at once (a held request must not keep the others out) ...
  ASSERT_TRUE(held.started.reaches(8));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(held.started.value(), 8);
  EXPECT_EQ(pool.threadCount(), 8u);
  // ... and the four queued behind them run once those are let go.
  held.gate.open();
  EXPECT_TRUE(held.done.reaches(12));
  EXPECT_EQ(pool.threadCount(), 8u);
}

TEST(WorkerPool, TheEndLetsQueuedTasksRunAndLaterOnesAreDropped) {
  std::atomic<int> ran{0};
  Gate gate;
  Counter started;
  auto pool = std::make_unique<WorkerPool>(1);
  pool->enqueue([&] {
    started.add();
    gate.pass();
    ++ran;
  });
  ASSERT_TRUE(started.reaches(1));
  for (int i = 0; i < 3; ++i) pool->enqueue([&] { ++ran; });
  std::thread ender([&] { pool->shutdown(); });
  gate.open();
  ender.join();
  EXPECT_EQ(ran.load(), 4);
  pool->enqueue([&] { ++ran; });
  pool->shutdown();
  pool.reset();
  EXPECT_EQ(ran.load(), 4);
}

}  // namespace
}  // namespace velmora::standin
