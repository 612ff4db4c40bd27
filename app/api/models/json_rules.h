// The reading rules of the service's records: how strictly each JSON value is taken, and the
// errors a record reader raises. A key that is absent and one whose value is null are alike.
#pragma once

#include <QString>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/common/json/json_variant.h"
#include "app/common/time/date_time.h"

namespace velmora::api {

using Json = common::Json;
using common::DateTime;

namespace rules {

// The record readers' own error types. They live in this namespace because the request pipeline
// (app/api/api_response.h) has classes of the same short names in velmora::api; two different
// classes under one qualified name would be merged by the linker into one (wrong) destructor.

// A value of the wrong JSON type under a strictly read key.
class TypeError : public std::runtime_error {
 public:
  explicit TypeError(const std::string& what) : std::runtime_error("TypeError: " + what) {}
};

// A text that should be a date-time (or a number) and does not parse. The text form contains
// "FormatException", which the error texts shown to users rely on.
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const std::string& what) : std::runtime_error("FormatException: " + what) {}
};

// A plain failure with a message for people ("No rule found"); text form "Exception: <message>".
class PlainException : public std::runtime_error {
 public:
  explicit PlainException(const std::string& message)
      : std::runtime_error("Exception: " + message), message_(message) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// The value under `key`, or nullptr when the key is absent or null (or `obj` is no object).
const Json* at(const Json& obj, const char* key);

// A value's text form: texts as they are, integers in decimal, reals as "30.0"/"1.5", flags as
// "true"/"false", anything else as its JSON text.
QString textForm(const Json& v);

QString lenientText(const Json& obj, const char* key, const QString& def = {});
QString strictText(const Json& obj, const char* key, const QString& def = {});
std::optional<QString> strictTextOpt(const Json& obj, const char* key);
std::optional<QString> lenientTextOpt(const Json& obj, const char* key);
int64_t strictInt(const Json& obj, const char* key, int64_t def = 0);
std::optional<int64_t> strictIntOpt(const Json& obj, const char* key);
int64_t numberAsInt(const Json& obj, const char* key, int64_t def = 0);
std::optional<int64_t> numberAsIntOpt(const Json& obj, const char* key);
double numberAsReal(const Json& obj, const char* key, double def = 0.0);
bool strictFlag(const Json& obj, const char* key, bool def = false);
std::optional<bool> strictFlagOpt(const Json& obj, const char* key);
QString requiredText(const Json& obj, const char* key);
int64_t requiredInt(const Json& obj, const char* key);
QStringList textList(const Json& obj, const char* key);

// "UTC time": absent gives now (UTC); otherwise the text form with "Z" appended when missing;
// an unparseable text raises FormatError.
DateTime utcTime(const Json& obj, const char* key);
// The same rule on a text (absent or empty: now).
DateTime parseUtcTimestamp(const std::optional<QString>& text);
// "plain time": a text parsed as it is (no zone = local time); absent gives now (local).
DateTime plainTime(const Json& obj, const char* key);
// "optional time": a text parsed as it is; absent or unparseable gives none. `lenient` takes any
// value by its text form; otherwise a non-text value is a TypeError.
std::optional<DateTime> optionalTime(const Json& obj, const char* key, bool lenient);
// "server time": any value by its text form; empty, absent or unparseable gives none; "Z" is
// appended when missing.
std::optional<DateTime> serverTime(const Json& obj, const char* key);

// A real as a 64-bit integer, truncated toward zero; none for a NaN or a value outside the signed
// 64-bit range (converting those would be undefined).
std::optional<int64_t> realToInt64(double d);
// A JSON number as a 64-bit integer: integers as they are (unsigned ones up to the signed
// maximum), reals as realToInt64; none for anything else or a value outside the range.
std::optional<int64_t> integerOf(const Json& v);

// Integer syntax of limits and map keys: surrounding blanks, a sign and "0x" for hexadecimal.
std::optional<int64_t> parseIntLoose(const QString& text);

Json timeJson(const DateTime& t);
Json textJson(const QString& s);
Json optTimeJson(const std::optional<DateTime>& t);

// The value must be a JSON object (TypeError otherwise).
const Json& requireObject(const Json& v, const char* what);

}  // namespace rules
}  // namespace velmora::api
