// Runs tasks off the main thread, one at a time, in the order they were posted, on a detached
// thread that exists while there is work. Closing drops the tasks not yet begun and waits for the
// one that runs.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace velmora::host {

class SerialWorker : public std::enable_shared_from_this<SerialWorker> {
 public:
  static std::shared_ptr<SerialWorker> create() {
    return std::shared_ptr<SerialWorker>(new SerialWorker);
  }

  // False when closed or when no thread could be started; the task is then not run.
  bool post(std::function<void()> task);
  void closeAndWait();
  // Waits until no task is queued or running (tests).
  void waitIdle();

 private:
  SerialWorker() = default;
  void drain();

  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  bool running_ = false;
  bool closed_ = false;
};

// Runs one task on a new detached thread; false when the thread could not be started.
bool RunDetached(std::function<void()> task);

}  // namespace velmora::host
