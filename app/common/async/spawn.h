// Starting work without waiting for it, without losing its failures, and checking after an await
// that the object that started it still exists; handing work to the main thread; counting work in
// progress.
#pragma once

#include <QCoro/QCoroTask>
#include <QDebug>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>

namespace velmora::common {

// Runs `task` to its end in the background. A failure (an exception escaping it) is logged with
// `what` instead of vanishing.
void spawn(QCoro::Task<>&& task, const QString& what);

// A weak handle on a QObject-based screen or provider: after every co_await, `if (!guard)
// co_return;` is the "still mounted" check.
template <typename T>
using LifetimeGuard = QPointer<T>;

// Runs `work` from the main thread's event loop, after what is queued already (never inside the
// caller's own call stack). `context` (the application object when null) lives on the main
// thread; work whose context is gone by then is dropped.
void postToMainThread(std::function<void()> work, QObject* context = nullptr);

// Counts one piece of work in progress (a request, a fetch, a flow) for as long as it lives.
class ScopedCount {
 public:
  explicit ScopedCount(int& counter) : counter_(counter) { ++counter_; }
  ~ScopedCount() { --counter_; }
  ScopedCount(const ScopedCount&) = delete;
  ScopedCount& operator=(const ScopedCount&) = delete;

 private:
  int& counter_;
};

}  // namespace velmora::common
