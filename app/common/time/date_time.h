// A point in time with microsecond precision that remembers whether it is meant as UTC or as local
// time, with the ISO 8601 reading and writing the service's records use.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace velmora::common {

class DateTime {
 public:
  // How a text without a zone designator is read.
  enum class NoZone { Utc, Local };

  DateTime() = default;
  static DateTime fromMicros(int64_t microsSinceEpoch, bool utc) {
    DateTime d;
    d.micros_ = microsSinceEpoch;
    d.utc_ = utc;
    return d;
  }
  static DateTime fromMillis(int64_t millisSinceEpoch, bool utc) {
    return fromMicros(millisSinceEpoch * 1000, utc);
  }

  // Accepts "YYYY-MM-DD", optionally followed by "T" or a space and "HH", "HH:MM", "HH:MM:SS" or
  // the compact forms, an optional fraction of any length (kept to microseconds, cut beyond), and
  // an optional zone: "Z"/"z", "+HH", "+HHMM", "+HH:MM". A text with a zone becomes a UTC time;
  // one without is read as `noZone` says. Anything else, or a field out of range, is refused.
  static std::optional<DateTime> parseIso8601(const QString& text, NoZone noZone);

  // "YYYY-MM-DDTHH:MM:SS.mmm" plus three more digits when the microseconds are not zero, ending in
  // "Z" for a UTC time and without a zone for a local one.
  QString toIso8601() const;

  int64_t microsSinceEpoch() const { return micros_; }
  // Rounded towards minus infinity.
  int64_t millisSinceEpoch() const;
  bool isUtc() const { return utc_; }
  DateTime toUtc() const { return fromMicros(micros_, true); }
  DateTime toLocal() const { return fromMicros(micros_, false); }
  QDateTime toQDateTime() const;

  DateTime addMicros(int64_t us) const { return fromMicros(micros_ + us, utc_); }

  friend bool operator==(const DateTime& a, const DateTime& b) {
    return a.micros_ == b.micros_ && a.utc_ == b.utc_;
  }
  friend bool operator<(const DateTime& a, const DateTime& b) { return a.micros_ < b.micros_; }

 private:
  int64_t micros_ = 0;
  bool utc_ = true;
};

}  // namespace velmora::common
