/*
 * Gives errors a text that starts with their kind, maps such texts to short user messages, and
 * reads code and message from an answer's JSON. The mapping knows an error by its text alone, so
 * the constructors' prefixes and the table rows must change together. The envelope readers throw
 * TypeError on wrong types, which their callers have to handle.
 */
#include "app/api/api_response.h"

namespace velmora::api {

namespace {
std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }
}  // namespace

PlainException::PlainException(const QString& message)
    : std::runtime_error(utf8(QStringLiteral("Exception: ") + message)), message_(message) {}
TimeoutException::TimeoutException(const QString& message)
    : std::runtime_error(utf8(QStringLiteral("TimeoutException: ") + message)) {}
FormatException::FormatException(const QString& message)
    : std::runtime_error(utf8(QStringLiteral("FormatException: ") + message)) {}
TypeError::TypeError(const QString& message)
    : std::runtime_error(utf8(QStringLiteral("TypeError: ") + message)) {}
StateError::StateError(const QString& message)
    : std::runtime_error(utf8(QStringLiteral("Bad state: ") + message)) {}

QString textOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

QString friendlyErrorMessage(const QString& text) {
  struct Row {
    const char* a;
    const char* b;
    const char* result;
  };
  // Order matters, as the first match wins: "TimeoutException: 401" gives the time-out text.
  // Patterns match anywhere in the text, and case counts.
  static const Row rows[] = {
      {"SocketException", nullptr,
       "Network connection error. Please check your internet connection."},
      {"TimeoutException", nullptr, "Request timed out. Please try again."},
      {"FormatException", nullptr, "Invalid data format received from server."},
      {"401", "Unauthorized", "Authentication failed. Please login again."},
      {"403", "Forbidden", "You do not have permission to perform this action."},
      {"404", "Not Found", "The requested resource was not found."},
      {"500", "Internal Server Error", "Server error occurred. Please try again later."},
      {"insufficient balance", nullptr, "Insufficient balance to complete this transaction."},
  };
  for (const Row& row : rows) {
    if (text.contains(QLatin1String(row.a)) || (row.b && text.contains(QLatin1String(row.b))))
      return QString::fromUtf8(row.result);
  }
  // Reached only when no row matched: "Exception: Card declined" becomes "Card declined".
  if (text.contains(QStringLiteral("Exception:"))) {
    QString stripped = text;
    stripped.remove(QStringLiteral("Exception:"));
    return stripped.trimmed();
  }
  // Up to 100 characters are shown as they are; longer texts give way to the general sentence.
  if (text.size() <= 100) return text;
  return QStringLiteral("An error occurred. Please try again.");
}

QString friendlyErrorMessage(const std::exception& error) {
  return friendlyErrorMessage(textOf(error));
}

QString friendlyErrorMessage(std::exception_ptr error) {
  try {
    // Rethrowing a null pointer is undefined, hence the test. Null and errors not derived from
    // std::exception end as "Unknown error", which the mapping passes unchanged.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return friendlyErrorMessage(e);
  } catch (...) {
  }
  return friendlyErrorMessage(QStringLiteral("Unknown error"));
}

qint64 readEnvelopeCode(const Json& json) {
  if (!json.is_object()) throw TypeError(QStringLiteral("the answer is not a JSON object"));
  auto it = json.find("code");
  if (it == json.end() || it->is_null()) return 0;
  if (!it->is_number_integer()) throw TypeError(QStringLiteral("\"code\" is not an integer"));
  // Checked before the cast: 9223372036854775808 throws instead of turning negative.
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
      throw TypeError(QStringLiteral("\"code\" is out of range"));
    return static_cast<qint64>(u);
  }
  return it->get<qint64>();
}

QString readEnvelopeMessage(const Json& json) {
  auto it = json.find("message");
  if (it == json.end() || it->is_null()) return QString();
  if (!it->is_string()) throw TypeError(QStringLiteral("\"message\" is not a text"));
  return QString::fromStdString(it->get<std::string>());
}

QString jsonText(const Json& json) {
  // Writes one line, and replaces invalid UTF-8 where dump() would otherwise throw.
  return QString::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace velmora::api
