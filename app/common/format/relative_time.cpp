#include "app/common/format/relative_time.h"

#include "app/common/time/clock.h"

namespace velmora::common {

std::optional<DateTime> parseUtcTimestamp(const QString& text) {
  const QString t = text.endsWith(QLatin1Char('Z')) ? text : text + QLatin1Char('Z');
  return DateTime::parseIso8601(t, DateTime::NoZone::Utc);
}

QString formatAge(int64_t age) {
  const int64_t days = age / 86'400'000'000LL;
  const int64_t hours = age / 3'600'000'000LL;
  const int64_t minutes = age / 60'000'000LL;
  auto unit = [](int64_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2 ago").arg(n).arg(QLatin1String(n == 1 ? one : many));
  };
  if (days == 0) {
    if (hours != 0) return QStringLiteral("%1 hours ago").arg(hours);
    if (minutes != 0) return QStringLiteral("%1 min ago").arg(minutes);
    return QStringLiteral("Just now");
  }
  if (days == 1) return QStringLiteral("Yesterday");
  if (days < 7) return QStringLiteral("%1 days ago").arg(days);
  if (days < 30) return unit(days / 7, "week", "weeks");
  if (days < 365) return unit(days / 30, "month", "months");
  return unit(days / 365, "year", "years");
}

QString formatRelativeTime(const QString& text) {
  if (text.isEmpty()) return QString();
  const auto parsed = parseUtcTimestamp(text);
  if (!parsed) return text;
  const int64_t age = TimeSource::clock().nowMicros() - parsed->microsSinceEpoch();
  return formatAge(age);
}

}  // namespace velmora::common
