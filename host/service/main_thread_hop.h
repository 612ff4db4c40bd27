// Hands work from any thread to the main thread, where it runs in the order it was handed over.
// Once closed, nothing more runs: work still queued is dropped.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace velmora::host {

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
  MainThreadHop() = default;
  std::mutex mutex_;
  QObject* context_ = nullptr;  // lives on the main thread; guarded by mutex_ for posting
};

}  // namespace velmora::host
