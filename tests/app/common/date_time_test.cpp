/*
 * Checks reading and writing of ISO 8601 texts for a microsecond timestamp that also carries a UTC
 * flag. Malformed text gives an empty optional, and the mode passed to the parser matters only
 * when the text names no zone. Most expected values are one base instant plus or minus an offset,
 * so an error in zone, fraction or rounding shows as a wrong microsecond count.
 */
#include "app/common/time/date_time.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace velmora::common {
namespace {

// The LL suffix keeps the product in 64 bits; about 1.7e15 does not fit into 32.
constexpr int64_t kBase = 1704164645LL * 1000000;  // 2024-01-02T03:04:05Z

TEST(DateTime, ReadsTheIsoForms) {
  struct Case {
    const char* text;
    int64_t micros;
    bool utc;
  } cases[] = {
      {"2024-01-02T03:04:05Z", kBase, true},
      {"2024-01-02T03:04:05z", kBase, true},
      {"2024-01-02 03:04:05Z", kBase, true},
      {"20240102T030405Z", kBase, true},
      {"2024-01-02T03:04:05.5Z", kBase + 500000, true},
      {"2024-01-02T03:04:05.123456Z", kBase + 123456, true},
      {"2024-01-02T03:04:05.1234569Z", kBase + 123456, true},  // cut, not rounded
      {"2024-01-02T03:04:05,25Z", kBase + 250000, true},
      {"2024-01-02T11:04:05+08:00", kBase, true},
      {"2024-01-02T11:04:05+0800", kBase, true},
      {"2024-01-02T11:04:05+08", kBase, true},
      {"2024-01-01T22:04:05-05:00", kBase, true},
      {"2024-01-02T03:04Z", kBase - 5000000, true},
      {"2024-01-02T03Z", kBase - 245000000, true},
      {"2024-01-02T03:04:05", kBase, true},  // no zone, read as UTC
      {"2024-01-02", kBase - (3 * 3600 + 4 * 60 + 5) * 1000000LL, true},
  };
  // An offset is subtracted to reach UTC: 11:04:05 at +08:00 is 03:04:05. Parts left out count as
  // zero, so "03:04Z" lies 5 s before the base and "03Z" lies 4 * 60 + 5 = 245 s before it.
  for (const auto& c : cases) {
    auto d = DateTime::parseIso8601(QString::fromUtf8(c.text), DateTime::NoZone::Utc);
    ASSERT_TRUE(d.has_value()) << c.text;
    EXPECT_EQ(d->microsSinceEpoch(), c.micros) << c.text;
    EXPECT_EQ(d->isUtc(), c.utc) << c.text;
  }
}

TEST(DateTime, NoZoneMeansLocalWhenAsked) {
  auto d = DateTime::parseIso8601("2024-01-02T03:04:05", DateTime::NoZone::Local);
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->isUtc());
  // Qt works out the expected instant in the machine's own zone, so the test does not depend on
  // where it runs.
  const QDateTime expected(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::systemTimeZone());
  EXPECT_EQ(d->microsSinceEpoch(), expected.toMSecsSinceEpoch() * 1000);
  // A zone in the text wins over the mode.
  auto z = DateTime::parseIso8601("2024-01-02T03:04:05Z", DateTime::NoZone::Local);
  ASSERT_TRUE(z);
  EXPECT_TRUE(z->isUtc());
}

TEST(DateTime, RefusesMalformedTexts) {
  // Besides broken syntax, the list has well-formed texts with impossible values, such as 30
  // February, hour 25 and an offset of 25 hours.
  for (const char* t : {"", "2024", "2024-1-02", "2024-13-01", "2024-02-30", "2024-01-02T25:00",
                        "2024-01-02T03:04:05.Z", "2024-01-02T03:04:05+25:00", "2024-01-02X",
                        "2024-01-02T03:04:05 Z", "2024-01-02T03:4", "not a date"}) {
    EXPECT_FALSE(DateTime::parseIso8601(QString::fromUtf8(t), DateTime::NoZone::Utc)) << t;
  }
}

TEST(DateTime, WritesMillisecondsAndMicrosecondsWhenThere) {
  EXPECT_EQ(DateTime::fromMicros(kBase, true).toIso8601(), "2024-01-02T03:04:05.000Z");
  EXPECT_EQ(DateTime::fromMicros(kBase + 123000, true).toIso8601(), "2024-01-02T03:04:05.123Z");
  EXPECT_EQ(DateTime::fromMicros(kBase + 123456, true).toIso8601(), "2024-01-02T03:04:05.123456Z");
  // The fraction is padded to six digits; without that, 7 microseconds would read as 0.7 s.
  EXPECT_EQ(DateTime::fromMicros(kBase + 7, true).toIso8601(), "2024-01-02T03:04:05.000007Z");
  const QString local = DateTime::fromMicros(kBase, false).toIso8601();
  EXPECT_FALSE(local.endsWith('Z'));
  // The local text carries no zone, so it returns to the same instant only when it is read in
  // local mode.
  auto back = DateTime::parseIso8601(local, DateTime::NoZone::Local);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->microsSinceEpoch(), kBase);
}

TEST(DateTime, MillisRoundTowardsMinusInfinity) {
  EXPECT_EQ(DateTime::fromMicros(1999, true).millisSinceEpoch(), 1);
  // Plain integer division would cut -1 / 1000 to 0, one millisecond too late; rounding down gives
  // -1.
  EXPECT_EQ(DateTime::fromMicros(-1, true).millisSinceEpoch(), -1);
  EXPECT_EQ(DateTime::fromMicros(-1000, true).millisSinceEpoch(), -1);
  EXPECT_EQ(DateTime::fromMicros(-1001, true).millisSinceEpoch(), -2);
  // -1500 microseconds is -2 ms plus 500 microseconds, hence .998 followed by 500.
  EXPECT_EQ(DateTime::fromMicros(-1500, true).toIso8601(), "1969-12-31T23:59:59.998500Z");
}

}  // namespace
}  // namespace velmora::common
