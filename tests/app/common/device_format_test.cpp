/*
 * Checks the device identity map, texts for the age of a timestamp, and the formatters of text
 * fields. The identity tests write small files into a temporary directory and pass paths to them
 * in place of the system's own, so a file that was not written stands for a missing one. The age
 * tests fix the present with a virtual clock and subtract the age from it. The formatter tests
 * pass the previous and the new state of a field and compare the resulting text and cursor.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QTemporaryDir>

#include "app/common/device/device_identity.h"
#include "app/common/format/input_formatters.h"
#include "app/common/format/relative_time.h"
#include "app/common/time/clock.h"
#include "tests/support/event_loop.h"

namespace velmora::common {
namespace {

class DeviceIdentityTest : public ::testing::Test {
 protected:
  // Opening for writing empties the file first, so a second call replaces the content. The file is
  // closed when f goes out of scope, which puts the data on disk before the identity is read.
  void write(const QString& name, const QByteArray& content) {
    QFile f(dir_.filePath(name));
    // A failure here returns from the helper only; the calling test goes on and fails in its own
    // checks.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
  DeviceIdentitySources sources() {
    DeviceIdentitySources s;
    // Index 0 is the preferred path and index 1 the fallback. The paths are only named here, and a
    // test decides which of the files exist.
    s.machineIdPaths[0] = dir_.filePath("machine-id");
    s.machineIdPaths[1] = dir_.filePath("dbus-machine-id");
    s.machineInfoPath = dir_.filePath("machine-info");
    s.osReleasePaths[0] = dir_.filePath("os-release");
    s.osReleasePaths[1] = dir_.filePath("usr-os-release");
    s.hostName = QStringLiteral("workstation-7");
    return s;
  }
  QTemporaryDir dir_;
};

TEST_F(DeviceIdentityTest, NameSerialAndSystemFromTheLinuxFiles) {
  const QByteArray id = "0123456789abcdef0123456789abcdef";
  // The line break must not become part of the key: the expected serial below is computed from the
  // id without it.
  write("machine-id", id + "\n");
  write("machine-info", "CHASSIS=laptop\nPRETTY_HOSTNAME=\"Ada's Laptop\"\n");
  write("os-release",
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\nVERSION_ID=\"12\"\n");

  const QVariantMap identity = deviceIdentity(sources());
  EXPECT_EQ(identity.size(), 3);
  EXPECT_EQ(identity.value("name").toString(), "Ada's Laptop");
  EXPECT_EQ(identity.value("system").toString(), "linux debian 12");
  const QString serial = identity.value("serial").toString();
  // SHA-256 gives 32 bytes, which are 64 hex digits.
  EXPECT_EQ(serial.size(), 64);
  // The raw machine id must not be readable in the serial.
  EXPECT_FALSE(serial.contains(QString::fromLatin1(id)));
  // An app-specific hash: HMAC-SHA256 keyed with the id.
  EXPECT_EQ(serial, QString::fromLatin1(
                        QMessageAuthenticationCode::hash("com.tarnwick.velmora/device-serial", id,
                                                         QCryptographicHash::Sha256)
                            .toHex()));
  EXPECT_NE(serial,
            QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex()));
}

TEST_F(DeviceIdentityTest, FallsBackToHostNameSecondFilesAndEmptyValues) {
  // The id is brought to lower case before it is hashed; otherwise the same machine could get two
  // serials.
  write("dbus-machine-id", "FEDCBA9876543210FEDCBA9876543210");  // upper case is the same id
  write("usr-os-release", "ID=arch\n");
  QVariantMap identity = deviceIdentity(sources());
  EXPECT_EQ(identity.value("name").toString(), "workstation-7");
  // Without a VERSION_ID the text ends after the ID, with no trailing space.
  EXPECT_EQ(identity.value("system").toString(), "linux arch");
  EXPECT_EQ(identity.value("serial").toString(),
            appSpecificSerial("fedcba9876543210fedcba9876543210"));

  // No readable or valid machine id: an empty serial, never a hash of nothing.
  write("dbus-machine-id", "not-an-id");
  identity = deviceIdentity(sources());
  EXPECT_EQ(identity.value("serial").toString(), "");
  EXPECT_EQ(appSpecificSerial(QByteArray()), "");
}

TEST_F(DeviceIdentityTest, CollectsAsynchronously) {
  write("machine-id", "0123456789abcdef0123456789abcdef");
  std::optional<QVariantMap> result;
  // The task stays in a local while events are processed, and result is declared before it because
  // the callback writes there.
  auto task = collectDeviceIdentity(sources());
  task.then([&](QVariantMap m) { result = m; });
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result->value("name").toString(), "workstation-7");
}

class RelativeTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2024-03-10T12:00:00Z
    time_.setNowMicros(1710072000LL * 1'000'000);
    time_.install();
  }
  QString agoText(int64_t seconds) {
    // The timestamp is derived from the virtual clock, so each age is exact. A negative number of
    // seconds gives a time in the future.
    const DateTime then = DateTime::fromMicros(time_.nowMicros() - seconds * 1'000'000, true);
    QString iso = then.toIso8601();
    // A UTC value is written with a closing Z, so dropping one character leaves a text without a
    // zone.
    iso.chop(1);  // the server sends no zone
    return formatRelativeTime(iso);
  }
  VirtualTime time_;
};

TEST_F(RelativeTimeTest, AgesAndTheirTexts) {
  const int64_t min = 60, hour = 3600, day = 86400;
  const struct {
    int64_t seconds;
    const char* text;
  } rows[] = {
      {30, "Just now"},
      {59 * min, "59 min ago"},
      {hour + 30 * min, "1 hours ago"},
      {23 * hour + 59 * min, "23 hours ago"},
      {day + 23 * hour, "Yesterday"},
      {6 * day, "6 days ago"},
      {7 * day, "1 week ago"},
      {29 * day, "4 weeks ago"},
      {30 * day, "1 month ago"},
      {364 * day, "12 months ago"},
      {365 * day, "1 year ago"},
      {730 * day, "2 years ago"},
      {-hour, "-1 hours ago"},
      {-59, "Just now"},
      {-3 * day, "-3 days ago"},
  };
  // Units are cut, not rounded: 29 days / 7 gives 4 weeks and 364 days / 30 gives 12 months, while
  // 365 days is already a year. Future times keep their sign, but -59 s is less than a full minute
  // and counts as now.
  for (const auto& row : rows) EXPECT_EQ(agoText(row.seconds), row.text) << row.seconds;
}

TEST_F(RelativeTimeTest, EmptyZonedAndBrokenTexts) {
  EXPECT_EQ(formatRelativeTime(QString()), "");
  EXPECT_EQ(formatRelativeTime(QStringLiteral("2024-03-10T11:00:00Z")), "1 hours ago");
  // The age is 60 s less 0.123456 s, just under the minute.
  EXPECT_EQ(formatRelativeTime(QStringLiteral("2024-03-10T11:59:00.123456")), "Just now");
  // A text with a numeric offset comes back unchanged, just like one that is no date.
  EXPECT_EQ(formatRelativeTime(QStringLiteral("2024-03-10T11:00:00+02:00")),
            "2024-03-10T11:00:00+02:00");
  EXPECT_EQ(formatRelativeTime(QStringLiteral("yesterday")), "yesterday");
}

TextEditingValue typed(const QString& text) { return TextEditingValue::collapsedAtEnd(text); }

TEST(InputFormattersTest, UpperCaseKeepsTheSelection) {
  const TextEditingValue v{QStringLiteral("ab12cd"), 2, 4, 0, 6};
  const TextEditingValue out = upperCaseFormat({}, v);
  // Upper-casing these letters keeps the length, so the selection from 2 to 4 still covers the
  // same characters. The last two numbers are reset to -1.
  EXPECT_EQ(out, (TextEditingValue{QStringLiteral("AB12CD"), 2, 4, -1, -1}));
}

TEST(InputFormattersTest, CardNumberGroupsSixteenDigitsAndPutsTheCursorAtTheEnd) {
  const struct {
    const char* input;
    const char* output;
  } rows[] = {
      {"", ""},
      {"4", "4"},
      {"4242", "4242"},
      {"42424", "4242 4"},
      {"4242-4242 4242_4242", "4242 4242 4242 4242"},
      {"42424242424242421", "4242 4242 4242 4242"},  // the 17th digit is dropped
      {"ab", ""},
  };
  for (const auto& row : rows) {
    // The cursor starts at 1 on purpose, since the result must have it at the end wherever it was
    // before.
    TextEditingValue in{QString::fromLatin1(row.input), 1, 1, 0, 1};  // cursor inside
    // Everything except digits is removed before grouping, so existing spaces and other separators
    // do not matter: "42424" becomes "4242 4".
    const TextEditingValue out = cardNumberFormat({}, in);
    EXPECT_EQ(out, typed(QString::fromLatin1(row.output))) << row.input;
  }
}

TEST(InputFormattersTest, ExpiryShowsTheSlashFromTheThirdDigit) {
  const struct {
    const char* input;
    const char* output;
    int cursor;
  } rows[] = {{"1", "1", 1},         {"12", "12", 2},     {"122", "12/2", 4},
              {"1228", "12/28", 5},  {"12/2", "12/2", 4}, {"12/", "12", 2},
              {"12289", "12/28", 5}, {"/", "", -1},       {"", "", -1}};
  // The slash is built from the digits and not kept from the input. "122" becomes "12/2" with the
  // cursor at 4, behind the added slash, while "12/" has only two digits and becomes "12". An
  // empty result has the cursor at -1.
  for (const auto& row : rows) {
    const TextEditingValue out = cardExpiryFormat({}, typed(QString::fromLatin1(row.input)));
    EXPECT_EQ(out.text, QString::fromLatin1(row.output)) << row.input;
    EXPECT_EQ(out.selectionBase, row.cursor) << row.input;
    EXPECT_EQ(out.selectionExtent, row.cursor) << row.input;
  }
}

TEST(InputFormattersTest, CheckoutChainsFilterLimitAndFormat) {
  InputFormatters f;
  auto field = [](const char* text) {
    return QVariantMap{{"text", QString::fromLatin1(text)},
                       {"selectionStart", int(strlen(text))},
                       {"selectionEnd", int(strlen(text))}};
  };
  // Typing 1, 2, 2, 8 into the expiry field, then deleting the last digit of 12/2.
  EXPECT_EQ(f.cardExpiryField(field(""), field("1")).value("text"), "1");
  EXPECT_EQ(f.cardExpiryField(field("1"), field("12")).value("text"), "12");
  EXPECT_EQ(f.cardExpiryField(field("12"), field("122")).value("text"), "12/2");
  EXPECT_EQ(f.cardExpiryField(field("12/2"), field("12/28")).value("text"), "12/28");
  // A fifth digit is dropped, so the full field stays as it was.
  EXPECT_EQ(f.cardExpiryField(field("12/28"), field("12/289")).value("text"), "12/28");
  // Deleting the 2 leaves "12/", and the slash has to go with it, or it would stay behind the two
  // remaining digits.
  EXPECT_EQ(f.cardExpiryField(field("12/2"), field("12/")).value("text"), "12");
  // The new text has 17 digits, of which 16 are kept.
  const QVariantMap card =
      f.cardNumberField(field("4242 4242 4242 424"), field("4242 4242 4242 42421"));
  EXPECT_EQ(card.value("text"), "4242 4242 4242 4242");
  // 16 digits and three spaces put the cursor at 19.
  EXPECT_EQ(card.value("selectionStart"), 19);
  EXPECT_EQ(f.upperCase(field(""), field("ab1")).value("text"), "AB1");
}

}  // namespace
}  // namespace velmora::common
