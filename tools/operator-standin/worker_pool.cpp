/*
 * Hands each task to one particular thread, with all shared state under one mutex. enqueue fills
 * the slot of a waiting worker, starts a thread or queues the task, and serve is the loop each
 * thread runs. A worker's Idle record lives on its own stack and is listed in idle_ only while it
 * waits.
 */
#include "tools/operator-standin/worker_pool.h"

#include <utility>

namespace velmora::standin {

// A limit of 0 becomes 1, as otherwise tasks would queue with no thread to run them.
WorkerPool::WorkerPool(size_t maxThreads) : maxThreads_(maxThreads == 0 ? 1 : maxThreads) {}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::enqueue(std::function<void()> task) {
  if (!task) return;
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  if (!idle_.empty()) {
    Idle* worker = idle_.back();
    // Taken off the list under the lock, so a second enqueue cannot overwrite this worker's task
    // before it wakes.
    idle_.pop_back();
    worker->task = std::move(task);
    worker->wake.notify_one();
  } else if (threads_.size() < maxThreads_) {
    threads_.emplace_back([this, first = std::move(task)]() mutable { serve(std::move(first)); });
  } else {
    queued_.push_back(std::move(task));
  }
}

void WorkerPool::serve(std::function<void()> task) {
  Idle self;
  for (;;) {
    task();
    // Frees what the task captured before the thread may wait for long.
    task = nullptr;
    std::unique_lock lock(mutex_);
    // Looked at before stopping_, so that shutdown still runs what was queued.
    if (!queued_.empty()) {
      task = std::move(queued_.front());
      queued_.pop_front();
      continue;
    }
    if (stopping_) return;
    idle_.push_back(&self);
    // Whoever wakes this thread has taken it off the idle list.
    self.wake.wait(lock, [&] { return self.task != nullptr || stopping_; });
    // A task handed over just before shutdown still runs, because the slot decides and not
    // stopping_.
    if (!self.task) return;
    task = std::move(self.task);
    self.task = nullptr;
  }
}

void WorkerPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (Idle* worker : idle_) worker->wake.notify_one();
    idle_.clear();
    threads.swap(threads_);
  }
  // Joined without the mutex, which the workers need in order to finish. A task must not call
  // this, since a thread cannot join itself.
  for (std::thread& thread : threads) thread.join();
}

size_t WorkerPool::threadCount() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

size_t WorkerPool::idleCount() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

}  // namespace velmora::standin
