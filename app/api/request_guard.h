// The 30-second request guard: runs one user action, never throws for a failed or timed-out
// request, and reports the outcome as a `TimedResult` (data, or a user text). A request that
// outlives its 30 seconds is not cancelled; whatever it does later is ignored by the guard.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <variant>

#include "app/api/api_response.h"
#include "app/common/async/shared_future.h"

namespace velmora::api {

template <typename T>
struct TimedResult {
  std::optional<T> data;
  std::optional<QString> message;
  bool ok = false;

  static TimedResult success(T value) { return TimedResult{std::move(value), std::nullopt, true}; }
  static TimedResult failure(QString text) {
    return TimedResult{std::nullopt, std::move(text), false};
  }
};

inline constexpr int64_t kRequestGuardMs = 30'000;
inline const QString kGuardTimeoutText = QStringLiteral("Request timed out. Please try again.");

// How the guard shows a failure: the message bar's error level unless another display is
// installed (tests). `context` is the calling screen.
using ErrorDisplay = std::function<void(QObject* context, const QString& message)>;
void setRequestGuardErrorDisplay(ErrorDisplay display);
void showGuardError(QObject* context, const QString& message);

namespace detail {
bool isTimeoutError(std::exception_ptr error);
}  // namespace detail

// `context` may be null; a context that is destroyed before the failure shows nothing.
template <typename T>
QCoro::Task<TimedResult<T>> runTimedRequest(std::function<QCoro::Task<T>()> request,
                                            QObject* context, bool showError) {
  QPointer<QObject> mounted(context);
  const bool hadContext = context != nullptr;
  std::optional<T> value;
  std::exception_ptr error;
  try {
    auto waiting = common::withTimeout<T>(std::move(request), kRequestGuardMs);
    value = co_await waiting;
  } catch (...) {
    error = std::current_exception();
  }

  QString message;
  if (value) co_return TimedResult<T>::success(std::move(*value));
  if (!error || detail::isTimeoutError(error))
    message = kGuardTimeoutText;
  else
    message = friendlyErrorMessage(error);
  if (showError && hadContext && mounted) showGuardError(mounted.data(), message);
  co_return TimedResult<T>::failure(message);
}

// setLoading(true) before, setLoading(false) after, also when the guard itself fails.
template <typename T>
QCoro::Task<TimedResult<T>> runTimedRequestWithLoading(std::function<QCoro::Task<T>()> request,
                                                       QObject* context,
                                                       std::function<void(bool)> setLoading,
                                                       bool showError = true) {
  setLoading(true);
  std::optional<TimedResult<T>> result;
  std::exception_ptr error;
  try {
    auto task = runTimedRequest<T>(std::move(request), context, showError);
    result.emplace(co_await task);
  } catch (...) {
    error = std::current_exception();
  }
  setLoading(false);
  if (error) std::rethrow_exception(error);
  co_return std::move(*result);
}

}  // namespace velmora::api
