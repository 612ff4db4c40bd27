// Multi-waiter futures on the Qt event loop: one Completer completes, any number of coroutines
// await its SharedFuture (joined requests), and `withTimeout` stops waiting without cancelling.
#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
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

  bool isCompleted() const { return state_->value.has_value(); }
  // Completes once; later calls are ignored.
  void complete(T value) {
    if (state_->value) return;
    state_->value.emplace(std::move(value));
    emit state_->signal.done();
  }
  SharedFuture<T> future() const { return SharedFuture<T>(state_); }

 private:
  friend class SharedFuture<T>;
  struct State {
    std::optional<T> value;
    CompletionSignal signal;
  };
  std::shared_ptr<State> state_;
};

template <typename T>
class SharedFuture {
 public:
  SharedFuture() = default;
  bool isValid() const { return state_ != nullptr; }
  bool isReady() const { return state_ && state_->value.has_value(); }
  const T& value() const { return *state_->value; }

  // Waits (without blocking the thread) until the value is there and returns a copy of it.
  QCoro::Task<T> wait() const {
    auto state = state_;
    if (!state->value) co_await qCoro(&state->signal, &CompletionSignal::done);
    // GCC 12 moves from an lvalue named in a co_return: return a local copy, so that the shared
    // value stays intact for the other waiters.
    T copy = *state->value;
    co_return copy;
  }

  // The value, or nothing when `ms` passed first; the work behind the future goes on.
  QCoro::Task<std::optional<T>> waitFor(int64_t ms) const {
    auto state = state_;
    std::optional<T> copy;  // a local copy, for the reason given in wait()
    if (state->value) {
      copy = *state->value;
      co_return copy;
    }
    auto timer = TimeSource::timers().createTimer();
    timer->setSingleShot(true);
    CompletionSignal race;
    QObject::connect(&state->signal, &CompletionSignal::done, &race, &CompletionSignal::done);
    QObject::connect(timer.get(), &Timer::timeout, &race, &CompletionSignal::done);
    timer->start(ms);
    co_await qCoro(&race, &CompletionSignal::done);
    if (state->value) copy = *state->value;
    co_return copy;
  }

 private:
  friend class Completer<T>;
  using State = typename Completer<T>::State;
  explicit SharedFuture(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

// Starts `task` (it runs on regardless) and shares its result.
template <typename T>
SharedFuture<T> share(QCoro::Task<T>&& task) {
  Completer<T> completer;
  auto future = completer.future();
  task.then([completer](T value) mutable { completer.complete(std::move(value)); });
  return future;
}

// Waits for `task` at most `ms`; nothing when the time ran out. The task is not cancelled.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T>&& task, int64_t ms) {
  auto future = share(std::move(task));
  co_return co_await future.waitFor(ms);
}

// Waits without blocking for `ms` of (possibly virtual) time.
QCoro::Task<> delay(int64_t ms);

}  // namespace velmora::common
