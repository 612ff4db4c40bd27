// Starting work without waiting for it, without losing its failures, and checking after an await
// that the object that started it still exists; handing work to the main thread; counting work in
// progress.
//
// The coroutine rules every coroutine of the app follows (GCC 12 miscompiles the other forms):
// - Name each task before awaiting it (`auto loading = load(); co_await loading;`): no
//   temporary with a destructor inside a co_await expression.
// - Coroutine parameters by value (QString, Json, std::function), never by reference: the
//   caller's objects may be gone at the first suspension.
// - A closure that returns a task is kept alive by the frame that awaits it (a named local or a
//   parameter), never a temporary lambda.
// - `co_return` a local copy of shared state (`T copy = *state->value; co_return copy;`):
//   GCC 12 moves from an lvalue named in `co_return`.
// - A `SharedFuture`'s failure reaches every waiter (rethrown from `wait`/`waitFor`); after
//   every `co_await` a QObject checks its lifetime guard before it touches itself.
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
