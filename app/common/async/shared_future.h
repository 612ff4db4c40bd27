// Multi-waiter futures on the Qt event loop: one Completer completes, any number of coroutines
// await its SharedFuture (joined requests), `withTimeout` stops waiting without cancelling, and
// `SingleFlight` lets one run at a time serve every caller.
#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/time/clock.h"

namespace velmora::common {

// Emits `done` once, when the value it belongs to is set.
class CompletionSignal : public QObject {
  Q_OBJECT
 signals:
  void done();
};

template <typename T>
class SharedFuture;

template <typename T>
class Completer {
 public:
  Completer() : state_(std::make_shared<State>()) {}

  bool isCompleted() const { return state_->value.has_value() || state_->error != nullptr; }
  // Completes once, with a value or a failure; later calls are ignored.
  void complete(T value) {
    if (isCompleted()) return;
    state_->value.emplace(std::move(value));
    emit state_->signal.done();
  }
  // Every waiter receives `error` (rethrown from its wait).
  void fail(std::exception_ptr error) {
    if (isCompleted() || !error) return;
    state_->error = std::move(error);
    emit state_->signal.done();
  }
  SharedFuture<T> future() const { return SharedFuture<T>(state_); }

 private:
  friend class SharedFuture<T>;
  struct State {
    std::optional<T> value;
    std::exception_ptr error;
    CompletionSignal signal;
    bool completed() const { return value.has_value() || error != nullptr; }
    const T& get() const {
      if (error) std::rethrow_exception(error);
      return *value;
    }
  };
  std::shared_ptr<State> state_;
};

template <typename T>
class SharedFuture {
 public:
  SharedFuture() = default;
  bool isValid() const { return state_ != nullptr; }
  // Completed, with a value or a failure.
  bool isReady() const { return state_ && state_->completed(); }
  bool hasFailed() const { return state_ && state_->error != nullptr; }
  // The value; rethrows the failure of a failed future.
  const T& value() const { return state_->get(); }

  // Waits (without blocking the thread) until the value is there and returns a copy of it; a
  // failure is rethrown to every waiter.
  QCoro::Task<T> wait() const {
    auto state = state_;
    if (!state->completed()) co_await qCoro(&state->signal, &CompletionSignal::done);
    // GCC 12 moves from an lvalue named in a co_return: return a local copy, so that the shared
    // value stays intact for the other waiters.
    T copy = state->get();
    co_return copy;
  }

  // The value, or nothing when `ms` passed first (a failure is rethrown); the work behind the
  // future goes on.
  QCoro::Task<std::optional<T>> waitFor(int64_t ms) const {
    auto state = state_;
    std::optional<T> copy;  // a local copy, for the reason given in wait()
    if (state->completed()) {
      copy = state->get();
      co_return copy;
    }
    auto timer = TimeSource::timers().createTimer();
    timer->setSingleShot(true);
    CompletionSignal race;
    QObject::connect(&state->signal, &CompletionSignal::done, &race, &CompletionSignal::done);
    QObject::connect(timer.get(), &Timer::timeout, &race, &CompletionSignal::done);
    timer->start(ms);
    co_await qCoro(&race, &CompletionSignal::done);
    if (state->completed()) copy = state->get();
    co_return copy;
  }

 private:
  friend class Completer<T>;
  using State = typename Completer<T>::State;
  explicit SharedFuture(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

namespace detail {
// Awaits `task` and settles `done` with its value or its failure, whatever it throws.
template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, Completer<T> done) {
  std::optional<T> value;
  std::exception_ptr error;
  try {
    value.emplace(co_await task);
  } catch (...) {
    error = std::current_exception();
  }
  if (error)
    done.fail(error);
  else
    done.complete(std::move(*value));
}
}  // namespace detail

// Starts `task` (it runs on regardless) and shares its result; a failure reaches every waiter.
template <typename T>
SharedFuture<T> share(QCoro::Task<T>&& task) {
  Completer<T> completer;
  auto future = completer.future();
  // The frame lives on until the task ends, though its handle is dropped here.
  detail::settle<T>(std::move(task), completer);
  return future;
}

namespace detail {
// Runs the task `start` makes; `start` (and what it holds) lives as long as the task runs.
template <typename T>
QCoro::Task<T> runHeld(std::function<QCoro::Task<T>()> start) {
  auto task = start();
  T value = co_await task;
  co_return value;
}
}  // namespace detail

// Waits for `task` at most `ms`; nothing when the time ran out, and a failure is rethrown. The
// task is not cancelled: it runs on, and its late result is dropped.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T>&& task, int64_t ms) {
  auto future = share(std::move(task));
  auto waiting = future.waitFor(ms);
  std::optional<T> got = co_await waiting;
  co_return got;
}

// The same for the task that `start` makes, which keeps `start` alive while it runs on.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(std::function<QCoro::Task<T>()> start, int64_t ms) {
  auto waiting = withTimeout<T>(detail::runHeld<T>(std::move(start)), ms);
  std::optional<T> got = co_await waiting;
  co_return got;
}

// One run at a time: join() starts the task that `start` makes when none is in flight, and hands
// every caller the future of the run in flight; its failure reaches every waiter. A run forgets
// itself as it ends, before its waiters resume, so the next join() starts a new one.
template <typename T>
class SingleFlight {
 public:
  SingleFlight() : slot_(std::make_shared<std::optional<SharedFuture<T>>>()) {}
  bool inFlight() const { return slot_->has_value(); }

  SharedFuture<T> join(std::function<QCoro::Task<T>()> start) {
    if (*slot_) return **slot_;
    auto future = share(run(std::move(start), slot_));
    // A run that ended before share() returned has nothing left to join.
    if (!future.isReady()) *slot_ = future;
    return future;
  }

 private:
  using Slot = std::optional<SharedFuture<T>>;
  static QCoro::Task<T> run(std::function<QCoro::Task<T>()> start, std::weak_ptr<Slot> slot) {
    std::optional<T> value;
    std::exception_ptr error;
    try {
      auto task = start();
      value.emplace(co_await task);
    } catch (...) {
      error = std::current_exception();
    }
    if (auto s = slot.lock()) s->reset();
    if (error) std::rethrow_exception(error);
    T copy = std::move(*value);
    co_return copy;
  }
  std::shared_ptr<Slot> slot_;
};

// Waits without blocking for `ms` of (possibly virtual) time.
QCoro::Task<> delay(int64_t ms);

}  // namespace velmora::common
