// Small helpers the API service's operations share: result maps, the text forms of stored and
// received values, and waiting for a task for a limited time. Internal to the service.
#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "app/api/api_response.h"
#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"
#include "app/common/json/json_parse.h"

Q_DECLARE_LOGGING_CATEGORY(lcApiService)

namespace velmora::api::service {

inline Json text(const QString& s) { return s.toStdString(); }
inline QString qtext(const std::string& s) { return QString::fromStdString(s); }

// {"code", "message", "data"}.
inline Json result(qint64 code, const QString& message, Json data = nullptr) {
  Json r = Json::object();
  r["code"] = code;
  r["message"] = text(message);
  r["data"] = std::move(data);
  return r;
}

// {"code", "status", "message", "data"}, status "success" for code 0 and "error" otherwise.
inline Json statusResult(qint64 code, const QString& status, const QString& message,
                         Json data = nullptr) {
  Json r = Json::object();
  r["code"] = code;
  r["status"] = text(status);
  r["message"] = text(message);
  r["data"] = std::move(data);
  return r;
}

// The message, or `fallback` when it is empty.
inline QString orDefault(const QString& message, const QString& fallback) {
  return message.isEmpty() ? fallback : message;
}

// A JSON text decoded; none when it is not JSON.
inline std::optional<Json> decode(const QString& textValue) {
  return common::tryParseJson(textValue.toStdString());
}

inline QString errorText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

// Counts one operation in progress for as long as it lives.
struct InProgress {
  explicit InProgress(int& n) : n_(n) { ++n_; }
  ~InProgress() { --n_; }
  InProgress(const InProgress&) = delete;
  InProgress& operator=(const InProgress&) = delete;
  int& n_;
};

template <typename T>
struct Waited {
  std::optional<T> value;
  std::exception_ptr error;
  bool timedOut = false;
};

namespace detail {
template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, common::Completer<Waited<T>> done) {
  Waited<T> w;
  try {
    w.value.emplace(co_await task);
  } catch (...) {
    w.error = std::current_exception();
  }
  done.complete(std::move(w));
}
}  // namespace detail

// Waits for `task` at most `ms`. The task is not cancelled: it runs on, and its late result is
// dropped.
template <typename T>
QCoro::Task<Waited<T>> waitAtMost(QCoro::Task<T> task, int64_t ms) {
  common::Completer<Waited<T>> done;
  common::spawn(detail::runInto(std::move(task), done), QStringLiteral("[ApiService] request"));
  auto waiting = done.future().waitFor(ms);
  std::optional<Waited<T>> got = co_await waiting;
  if (!got) {
    Waited<T> late;
    late.timedOut = true;
    co_return late;
  }
  co_return std::move(*got);
}

// Runs `body`; an exception becomes `onError(its text)`.
inline QCoro::Task<Json> catching(QCoro::Task<Json> body,
                                  std::function<Json(const QString&)> onError) {
  std::exception_ptr error;
  try {
    co_return co_await body;
  } catch (...) {
    error = std::current_exception();
  }
  co_return onError(errorText(error));
}

}  // namespace velmora::api::service
