// Small helpers the API service's operations share: result maps and the text forms of stored and
// received values. Internal to the service.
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
