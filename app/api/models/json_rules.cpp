/*
 * Reads fields from parsed JSON under rules that differ in what they forgive. The field readers
 * look a key up through at(), which makes a missing key, a null and a parent that is not an object
 * all look absent. Lenient readers then take the text form of whatever is there, strict ones throw
 * TypeError on another type, and number readers also accept reals, with the integer forms cutting
 * off the fraction. The time readers differ in whether absence means the current time or no value,
 * and in whether bad text throws.
 */
#include "app/api/models/json_rules.h"

#include <charconv>
#include <cmath>

#include "app/common/time/clock.h"

namespace velmora::api::rules {
namespace {

std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      return "a text";
    case Json::value_t::boolean:
      return "a flag";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "an integer";
    case Json::value_t::number_float:
      return "a real number";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::object:
      return "an object";
    default:
      return "another value";
  }
}

// Being noreturn, it can end a reader that has no value left to return.
[[noreturn]] void wrongType(const char* key, const char* expected, const Json& v) {
  throw TypeError(std::string("\"") + key + "\" should be " + expected + " but is " + describe(v));
}

QString realText(double d) {
  // Whole numbers below 1e21 keep one decimal, so 3.0 becomes "3.0" and still reads as a real.
  if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e21) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", d);
    return QString::fromLatin1(buf);
  }
  char buf[64];
  // Writes the shortest digits that read back as the same double, such as "0.1". No terminating
  // zero is written, so the length comes from res.ptr.
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  return QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
}

common::DateTime nowUtc() { return common::TimeSource::clock().nowUtc(); }
common::DateTime nowLocal() { return common::TimeSource::clock().nowLocal(); }

}  // namespace

// The pointer leads into obj, so it is good only while obj lives and is not changed.
const Json* at(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// A string comes back without quotes, while lists and objects become compact JSON. Null becomes
// "null", which matters only to callers that did not go through at().
QString textForm(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      return QString::fromStdString(v.get<std::string>());
    case Json::value_t::number_integer:
      return QString::number(v.get<int64_t>());
    case Json::value_t::number_unsigned:
      return QString::number(v.get<uint64_t>());
    case Json::value_t::number_float:
      return realText(v.get<double>());
    case Json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case Json::value_t::null:
      return "null";
    default:
      return QString::fromStdString(v.dump());
  }
}

QString lenientText(const Json& obj, const char* key, const QString& def) {
  const Json* v = at(obj, key);
  return v ? textForm(*v) : def;
}

std::optional<QString> lenientTextOpt(const Json& obj, const char* key) {
  const Json* v = at(obj, key);
  if (!v) return std::nullopt;
  return textForm(*v);
}

QString strictText(const Json& obj, const char* key, const QString& def) {
  return strictTextOpt(obj, key).value_or(def);
}

std::optional<QString> strictTextOpt(const Json& obj, const char* key) {
  const Json* v = at(obj, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrongType(key, "a text", *v);
  return QString::fromStdString(v->get<std::string>());
}

std::optional<int64_t> strictIntOpt(const Json& obj, const char* key) {
  const Json* v = at(obj, key);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) {
    // The library counts unsigned values as integers too, so this test must come first:
    // 9223372036854775808 fits uint64_t but not int64_t, and is refused here instead of turning
    // negative.
    if (v->is_number_unsigned()) {
      const uint64_t u = v->get<uint64_t>();
      if (u > static_cast<uint64_t>(INT64_MAX)) wrongType(key, "a 64-bit integer", *v);
      return static_cast<int64_t>(u);
    }
    return v->get<int64_t>();
  }
  wrongType(key, "an integer", *v);
}

int64_t strictInt(const Json& obj, const char* key, int64_t def) {
  return strictIntOpt(obj, key).value_or(def);
}

std::optional<int64_t> realToInt64(double d) {
  // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2. The range test is negated so that NaN, which
  // fails both comparisons, is refused as well; casting such a value would be undefined.
  const double t = std::trunc(d);
  // 2^63 is exact as a double; every double below it (and from -2^63 on) fits.
  if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) return std::nullopt;
  return static_cast<int64_t>(t);
}

// Works on a bare value and never throws for a wrong type or range: it returns nothing where
// strictIntOpt would throw.
std::optional<int64_t> integerOf(const Json& v) {
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) return realToInt64(v.get<double>());
  return std::nullopt;
}

std::optional<int64_t> numberAsIntOpt(const Json& obj, const char* key) {
  const Json* v = at(obj, key);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) return strictIntOpt(obj, key);
  if (v->is_number_float()) {
    if (auto n = realToInt64(v->get<double>())) return n;
    wrongType(key, "a number in range", *v);
  }
  wrongType(key, "a number", *v);
}

int64_t numberAsInt(const Json& obj, const char* key, int64_t def) {
  return numberAsIntOpt(obj, key).value_or(def);
}

double numberAsReal(const Json& obj, const char* key, double def) {
  const Json* v = at(obj, key);
  if (!v) return def;
  // Integers are accepted too, but beyond 2^53 they may be rounded to the nearest double.
  if (v->is_number()) return v->get<double>();
  wrongType(key, "a number", *v);
}

std::optional<bool> strictFlagOpt(const Json& obj, const char* key) {
  const Json* v = at(obj, key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) wrongType(key, "a flag", *v);
  return v->get<bool>();
}

bool strictFlag(const Json& obj, const char* key, bool def) {
  return strictFlagOpt(obj, key).value_or(def);
}

QString requiredText(const Json& obj, const char* key) {
  const Json* v = at(obj, key);
  // Checked here because strictText would quietly return its default for a missing or null key. A
  // value of the wrong type still throws there.
  if (!v) throw TypeError(std::string("required \"") + key + "\" is missing");
  return strictText(obj, key);
}

int64_t requiredInt(const Json& obj, const char* key) {
  const Json* v = at(obj, key);
  if (!v) throw TypeError(std::string("required \"") + key + "\" is missing");
  return strictInt(obj, key);
}

QStringList textList(const Json& obj, const char* key) {
  QStringList out;
  const Json* v = at(obj, key);
  // Anything but a list counts as an empty one. Items skip at(), so [1, null, "a"] gives "1",
  // "null" and "a".
  if (!v || !v->is_array()) return out;
  for (const auto& item : *v) out << textForm(item);
  return out;
}

DateTime parseUtcTimestamp(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return nowUtc();
  QString t = *text;
  // The suffix marks the time as UTC: "2024-05-01T10:00:00" is read as "2024-05-01T10:00:00Z". The
  // error below quotes the text as it came, without the added letter.
  if (!t.endsWith(u'Z')) t += u'Z';
  auto parsed = DateTime::parseIso8601(t, DateTime::NoZone::Utc);
  if (!parsed) throw FormatError("Invalid date format " + text->toStdString());
  return *parsed;
}

// Unlike parseUtcTimestamp, only an absent value means now; an empty text goes to the parser as
// "Z".
DateTime utcTime(const Json& obj, const char* key) {
  const Json* v = at(obj, key);
  if (!v) return nowUtc();
  QString t = textForm(*v);
  if (!t.endsWith(u'Z')) t += u'Z';
  auto parsed = DateTime::parseIso8601(t, DateTime::NoZone::Utc);
  if (!parsed) throw FormatError("Invalid date format " + textForm(*v).toStdString());
  return *parsed;
}

// No suffix is added here: a text without a zone is taken as local time, in line with the local
// time returned when the key is absent.
DateTime plainTime(const Json& obj, const char* key) {
  const Json* v = at(obj, key);
  if (!v) return nowLocal();
  if (!v->is_string()) wrongType(key, "a text", *v);
  const QString t = QString::fromStdString(v->get<std::string>());
  auto parsed = DateTime::parseIso8601(t, DateTime::NoZone::Local);
  if (!parsed) throw FormatError("Invalid date format " + t.toStdString());
  return *parsed;
}

// Text that does not parse gives no value instead of an error. Only a value that is not a string
// can throw, and only when lenient is off; otherwise its text form goes to the parser.
std::optional<DateTime> optionalTime(const Json& obj, const char* key, bool lenient) {
  const Json* v = at(obj, key);
  if (!v) return std::nullopt;
  if (!lenient && !v->is_string()) wrongType(key, "a text", *v);
  return DateTime::parseIso8601(textForm(*v), DateTime::NoZone::Local);
}

// Absent, empty and unparsable values all end as no value, so a caller cannot tell them apart.
std::optional<DateTime> serverTime(const Json& obj, const char* key) {
  const Json* v = at(obj, key);
  if (!v) return std::nullopt;
  QString t = textForm(*v);
  if (t.isEmpty()) return std::nullopt;
  if (!t.endsWith(u'Z')) t += u'Z';
  return DateTime::parseIso8601(t, DateTime::NoZone::Utc);
}

std::optional<int64_t> parseIntLoose(const QString& text) {
  QString t = text.trimmed();
  bool negative = false;
  // The sign comes off before the base prefix is looked for, so "-0x1F" is parsed as "1F" in base
  // 16, giving 31, and returned as -31.
  if (t.startsWith(u'+') || t.startsWith(u'-')) {
    negative = t.startsWith(u'-');
    t = t.mid(1);
  }
  int base = 10;
  if (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X"))) {
    base = 16;
    t = t.mid(2);
  }
  // toLongLong would accept a sign of its own, so a second one, as in "+-5" or "0x-5", is refused
  // here, as is a bare sign or prefix.
  if (t.isEmpty() || t.startsWith(u'+') || t.startsWith(u'-')) return std::nullopt;
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok, base);
  if (!ok) return std::nullopt;
  return negative ? -v : v;
}

Json timeJson(const DateTime& t) { return t.toIso8601().toStdString(); }
Json textJson(const QString& s) { return s.toStdString(); }
// A missing time is written as an explicit null.
Json optTimeJson(const std::optional<DateTime>& t) { return t ? timeJson(*t) : Json(nullptr); }

// Hands back the same reference, so the check can sit inside an expression; the result lives no
// longer than v.
const Json& requireObject(const Json& v, const char* what) {
  if (!v.is_object())
    throw TypeError(std::string(what) + " should be an object but is " + describe(v));
  return v;
}

}  // namespace velmora::api::rules
