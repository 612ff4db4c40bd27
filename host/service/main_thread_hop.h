// Hands work from any thread to the main thread, where it runs in the order it was handed over.
// Once closed, nothing more runs: work still queued is dropped.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace velmora::host {

class HopContext;

class MainThreadHop {
 public:
  // Made on the main thread (the thread of the application object).
  static std::shared_ptr<MainThreadHop> create();
  ~MainThreadHop();

  // False when the hop is closed (the work is destroyed, not run).
  bool post(std::function<void()> work);
  // On the main thread.
  void close();
  bool isOpen();

 private:
  friend class HopContext;
  MainThreadHop() = default;
  // On the main thread: runs the oldest work.
  void runOne();

  std::mutex mutex_;
  // The work itself travels through this queue, under our own lock, rather than inside Qt's
  // event: the lock is what orders the worker's writes before the main thread's reads.
  std::deque<std::function<void()>> queue_;
  HopContext* context_ = nullptr;  // lives on the main thread
};

}  // namespace velmora::host
