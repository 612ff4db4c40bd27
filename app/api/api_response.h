// The result envelope of every API call (`ApiResponse`), the codes the client itself puts into
// it, the error types whose text forms the user-text mapping recognises, and
// `friendlyErrorMessage`, which turns any error into a short text for the user.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

#include "app/common/json/json_variant.h"

namespace velmora::api {

using Json = common::Json;

// Local codes and texts of the request pipeline.
namespace local {
inline constexpr int kNetworkError = -1;
inline constexpr int kAuthRequired = 401;
inline constexpr int kTimeout = 408;
inline constexpr int kBadResponse = 500;
inline const QString kAuthRequiredText = QStringLiteral("Authentication required");
inline const QString kTimeoutText = QStringLiteral("Request timeout");
inline const QString kNetworkErrorPrefix = QStringLiteral("Network error: ");
inline const QString kBadFormatText = QStringLiteral("Invalid response format from server");
inline const QString kUnexpectedPrefix = QStringLiteral("Unexpected error: ");
}  // namespace local

// Errors whose text form (what()) carries the kind, the way the user-text mapping reads them.
class PlainException : public std::runtime_error {  // "Exception: <message>"
 public:
  explicit PlainException(const QString& message);
  QString message() const { return message_; }

 private:
  QString message_;
};
class TimeoutException : public std::runtime_error {  // "TimeoutException: <message>"
 public:
  explicit TimeoutException(const QString& message);
};
class FormatException : public std::runtime_error {  // "FormatException: <message>"
 public:
  explicit FormatException(const QString& message);
};
class TypeError : public std::runtime_error {  // "TypeError: <message>"
 public:
  explicit TypeError(const QString& message);
};
class StateError : public std::runtime_error {  // "Bad state: <message>"
 public:
  explicit StateError(const QString& message);
};

QString textOf(const std::exception& e);

// Any error's text form to a user text; the first row that matches wins.
QString friendlyErrorMessage(const QString& errorText);
QString friendlyErrorMessage(const std::exception& error);
QString friendlyErrorMessage(std::exception_ptr error);

// code: 0 = success. message: never absent (empty when the server sent none).
template <typename T>
struct ApiResponse {
  qint64 code = 0;
  QString message;
  std::optional<T> data;

  // "code" absent or null reads 0, "message" absent or null the empty text; any other non-integer
  // code or non-text message throws TypeError. Without a converter the data is taken as it is
  // (T must then be constructible from Json).
  static ApiResponse fromJson(const Json& json,
                              const std::function<T(const Json&)>& convert = nullptr) {
    ApiResponse r;
    r.code = readCode(json);
    r.message = readMessage(json);
    auto it = json.find("data");
    if (it != json.end() && !it->is_null()) {
      if (convert)
        r.data.emplace(convert(*it));
      else if constexpr (std::is_constructible_v<T, const Json&>)
        r.data.emplace(T(*it));
      else
        throw TypeError(QStringLiteral("no reader for the answer's data"));
    }
    return r;
  }

  // {"code", "message", "data": convert(data)}, in that order; convert also sees an absent data.
  Json toResultMap(const std::function<Json(const std::optional<T>&)>& convert) const {
    Json map = Json::object();
    map["code"] = code;
    map["message"] = message.toStdString();
    map["data"] = convert(data);
    return map;
  }

  bool isRateLimited() const {
    return code == 429 || message.toLower().contains(QStringLiteral("rate limit"));
  }
  bool isUnauthorized() const { return code == 401; }

  QString toString(const std::function<QString(const T&)>& dataText) const {
    return QStringLiteral("ApiResponse(code: %1, message: %2, data: %3)")
        .arg(code)
        .arg(message, data ? dataText(*data) : QStringLiteral("null"));
  }

  static qint64 readCode(const Json& json);
  static QString readMessage(const Json& json);
};

qint64 readEnvelopeCode(const Json& json);
QString readEnvelopeMessage(const Json& json);

template <typename T>
qint64 ApiResponse<T>::readCode(const Json& json) {
  return readEnvelopeCode(json);
}
template <typename T>
QString ApiResponse<T>::readMessage(const Json& json) {
  return readEnvelopeMessage(json);
}

// Text form of a JSON value for envelopes whose data is raw JSON.
QString jsonText(const Json& json);

}  // namespace velmora::api
