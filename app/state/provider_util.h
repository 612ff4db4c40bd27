// Small helpers the provider's actions share: reading the API service's result maps, turning
// lists into lists of records, failing a guarded body with a user text, and the clock.
#pragma once

#include <QDebug>
#include <QString>
#include <functional>

#include "app/api/api_response.h"
#include "app/api/models/json_rules.h"
#include "app/api/request_guard.h"
#include "app/common/json/json_variant.h"
#include "app/common/time/clock.h"

namespace velmora::state::detail {

using Json = common::Json;

// The value under `key`, or null when absent or null.
inline const Json* at(const Json& obj, const char* key) { return api::rules::at(obj, key); }

inline int64_t codeOf(const Json& result) {
  const Json* c = at(result, "code");
  if (!c) return 0;
  if (c->is_number_integer()) return c->get<int64_t>();
  if (c->is_number()) return static_cast<int64_t>(c->get<double>());
  return 500;
}
inline QString messageOf(const Json& result) {
  const Json* m = at(result, "message");
  return m && m->is_string() ? QString::fromStdString(m->get<std::string>()) : QString();
}
inline const Json* dataOf(const Json& result) { return at(result, "data"); }
inline QString orText(const QString& text, const QString& fallback) {
  return text.isEmpty() ? fallback : text;
}
inline QString textForm(const Json& v) { return api::rules::textForm(v); }
inline std::string utf8(const QString& s) { return s.toStdString(); }

// Every element must be an object (a TypeError otherwise).
inline Json recordsOf(const Json& list) {
  Json out = Json::array();
  if (!list.is_array()) throw api::rules::TypeError("a list was expected");
  for (const auto& e : list) {
    if (!e.is_object()) throw api::rules::TypeError("a list element is not a record");
    out.push_back(e);
  }
  return out;
}
// Elements that are not objects become empty records.
inline Json recordsOrEmpty(const Json& list) {
  Json out = Json::array();
  if (!list.is_array()) return out;
  for (const auto& e : list) out.push_back(e.is_object() ? e : Json::object());
  return out;
}

// Fails a guarded body with a text that the guard turns back into that text.
[[noreturn]] inline void fail(const QString& text) { throw api::PlainException(text); }

inline int64_t nowMicros() { return common::TimeSource::clock().nowMicros(); }

// Runs `body` in the 30-second guard without a screen and without showing anything.
template <typename T>
QCoro::Task<api::TimedResult<T>> guarded(std::function<QCoro::Task<T>()> body) {
  auto running = api::runTimedRequest<T>(std::move(body), nullptr, false);
  co_return co_await running;
}
template <typename T>
QCoro::Task<api::TimedResult<T>> guardedWithLoading(std::function<QCoro::Task<T>()> body,
                                                    std::function<void(bool)> setLoading) {
  auto running =
      api::runTimedRequestWithLoading<T>(std::move(body), nullptr, std::move(setLoading), false);
  co_return co_await running;
}

inline QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }
inline QString errorText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorText(e);
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

}  // namespace velmora::state::detail
