/*
 * Runs queued tasks in order on a detached thread that holds a reference to its worker. The
 * running flag, changed under the mutex, keeps a second thread from starting while one drains the
 * queue.
 */
#include "host/service/serial_worker.h"

#include <system_error>
#include <thread>

namespace velmora::host {

bool RunDetached(std::function<void()> task) {
  try {
    std::thread(std::move(task)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool SerialWorker::post(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (closed_) return false;
  tasks_.push_back(std::move(task));
  if (running_) return true;
  running_ = true;
  auto self = shared_from_this();
  if (!RunDetached([self] { self->drain(); })) {
    running_ = false;
    // The lock has been held since the push, so the last entry is this task; it is destroyed after
    // the unlock.
    task = std::move(tasks_.back());
    tasks_.pop_back();
    lock.unlock();
    return false;
  }
  return true;
}

void SerialWorker::drain() {
  std::unique_lock lock(mutex_);
  while (!closed_ && !tasks_.empty()) {
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // released before the worker counts as idle
    lock.lock();
  }
  running_ = false;
  idle_.notify_all();
}

void SerialWorker::closeAndWait() {
  std::deque<std::function<void()>> dropped;
  std::unique_lock lock(mutex_);
  closed_ = true;
  dropped.swap(tasks_);
  // Must not be reached from a task, which would wait for itself.
  idle_.wait(lock, [&] { return !running_; });
  lock.unlock();
  dropped.clear();
}

void SerialWorker::waitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return !running_ && tasks_.empty(); });
}

}  // namespace velmora::host
