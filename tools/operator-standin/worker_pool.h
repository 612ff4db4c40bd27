// The threads that serve the stand-in's connections: up to a limit, each started when a task finds
// no thread free, and kept. The thread that went idle last takes the next task, so work that comes
// one piece at a time stays on one or two threads however many were started for a burst.
//
// Why it matters: the tests and benches run the stand-in inside the process they measure. A pool
// that hands tasks round to every thread in turn (as a shared condition variable does) has every
// one of its threads allocate and free in turn, and the C library keeps a cache of freed blocks per
// thread: with 128 threads that grew the process's memory for a quarter of an hour. Serving from
// the most recently used thread keeps those caches on the few threads that are working.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::standin {

class WorkerPool {
 public:
  explicit WorkerPool(size_t maxThreads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `task` on an idle thread, on a new one while fewer than the limit run, or else after the
  // tasks queued before it. Tasks handed in after shutdown() are dropped.
  void enqueue(std::function<void()> task);
  // Lets the running and queued tasks finish, then ends every thread. Once is enough; later calls
  // do nothing.
  void shutdown();

  // How many threads run (none once shutdown() is done), and how many of them wait for a task.
  size_t threadCount() const;
  size_t idleCount() const;

 private:
  struct Idle {
    std::condition_variable wake;
    std::function<void()> task;
  };
  void serve(std::function<void()> task);

  const size_t maxThreads_;
  mutable std::mutex mutex_;
  std::vector<std::thread> threads_;
  // The idle threads, the most recently idle last.
  std::vector<Idle*> idle_;
  std::deque<std::function<void()>> queued_;
  bool stopping_ = false;
};

}  // namespace velmora::standin
