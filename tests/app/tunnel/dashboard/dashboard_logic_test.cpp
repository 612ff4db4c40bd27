// The dashboard's view-free rules, table by table.
#include "app/tunnel/dashboard/dashboard_logic.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <limits>

#include "app/tunnel/config/config_document.h"
#include "app/tunnel/dashboard/log_lines_model.h"

namespace velmora::dashboard {
namespace {

using common::DateTime;

// Turns a literal into the moments these tests compare. The optional is dereferenced unchecked, so
// iso must be text that parses; a literal without a zone is taken as UTC.
DateTime at(const char* iso) {
  return *DateTime::parseIso8601(QString::fromLatin1(iso), DateTime::NoZone::Utc);
}

TEST(ExpiryPassed, ReadsZoneLessTimesAsUtcAndRefusesWhatDoesNotParse) {
  // The present moment is handed in rather than read from a clock, so the rows hold on whatever
  // day the test runs.
  const DateTime now = at("2026-12-19T05:00:00Z");
  struct Case {
    std::optional<QString> expiry;
    bool passed;
  };
  // Nothing, blanks and unreadable text all count as not passed. The offset rows need converting
  // first: 13:59:59+09:00 is 04:59:59 UTC, one second before now, and 14:00:01+09:00 is 05:00:01
  // UTC, one second after, though both clock readings look later than 05:00.
  const Case cases[] = {
      {std::nullopt, false},
      {QString(), false},
      {QStringLiteral("   "), false},
      {QStringLiteral("not a date"), false},
      {QStringLiteral("2026-12-19T04:59:59"), true},   // no zone: UTC, one second ago
      {QStringLiteral("2026-12-19T05:00:00"), false},  // the same instant is not past
      {QStringLiteral(" 2026-12-19T05:00:01Z "), false},
      {QStringLiteral("2026-12-19T13:59:59+09:00"), true},
      {QStringLiteral("2026-12-19T14:00:01+09:00"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isExpiryPassed(c.expiry, now), c.passed) << c.expiry.value_or("<none>").toStdString();
  }
}

TEST(CacheFileOff, SwitchesOnlyAnExistingCacheFileObjectOffAndReEncodes) {
  // Builds the input with the same writer that produces real documents, so the test can state its
  // JSON in plain text.
  auto encode = [](const char* json) {
    return tunnel::writeConfigDocument(tunnel::ConfigDocument::parse(json));
  };
  // The path sits beside enabled to show that a neighbouring member survives, and log comes before
  // experimental for the order check below.
  const QString with =
      encode(R"({"log":{},"experimental":{"cache_file":{"enabled":true,"path":"c.db"}}})");
  auto out = tunnel::readConfigDocument(disableCoreCacheFile(with));
  ASSERT_TRUE(out);
  EXPECT_EQ((*out)["experimental"]["cache_file"]["enabled"], false);
  EXPECT_EQ((*out)["experimental"]["cache_file"]["path"], "c.db");
  // A map sorted by key would put "experimental" first, so finding "log" here shows that insertion
  // order survived the round trip.
  EXPECT_EQ(out->begin().key(), "log");  // member order kept

  // Missing or mistyped members add nothing; the text is still re-encoded compactly.
  const QString spaced =
      QString::fromLatin1(QByteArray(R"({ "experimental" : { "cache_file" : true } })").toBase64());
  // Here cache_file is a plain true, not an object, so there is no place for an enabled member and
  // the value must come back as it was.
  const auto plain = tunnel::readConfigDocument(disableCoreCacheFile(spaced));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->dump(), R"({"experimental":{"cache_file":true}})");
  // The spaces are part of the encoded input, so text handed back untouched would be equal; a
  // difference proves it was written anew.
  EXPECT_NE(disableCoreCacheFile(spaced), spaced);

  // The percent sign is outside the base64 alphabet. Text that cannot be decoded is expected back
  // unchanged, not emptied.
  EXPECT_EQ(disableCoreCacheFile(QStringLiteral("%%%not base64")), QStringLiteral("%%%not base64"));
}

TEST(VisualState, FollowsStatusAndBusyInAnyCase) {
  struct Case {
    const char* status;
    bool busy;
    VisualState state;
  };
  // Busy shows a resting status as the change under way: STOPPED turns to Connecting and STARTED
  // to Disconnecting. STARTING and STOPPING already name their change, and the lower-case row
  // covers the case rule.
  const Case cases[] = {
      {"STOPPED", false, VisualState::Disconnected},
      {"STOPPED", true, VisualState::Connecting},
      {"INVALID", false, VisualState::Disconnected},
      {"INVALID", true, VisualState::Connecting},
      {"STARTING", false, VisualState::Connecting},
      {"starting", true, VisualState::Connecting},
      {"STARTED", false, VisualState::Connected},
      {"STARTED", true, VisualState::Disconnecting},
      {"STOPPING", false, VisualState::Disconnecting},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visualStateFor(QString::fromLatin1(c.status), c.busy), c.state)
        << c.status << " busy=" << c.busy;
  }
}

TEST(ConnectInputs, MatchThePageTableOneStateAtATime) {
  struct Case {
    const char* status;
    bool providerBusy;
    bool startRequested;
    TunnelText caption, statusText, toggle;
    VisualState visual;
    bool enabled;
  };
  using T = TunnelText;
  using V = VisualState;
  // The rows differ in who knows about the start. In the second, only the page has asked for it:
  // caption, status text and pose already say connecting, while the toggle still reads Connect but
  // is disabled. Once the provider is busy, the toggle reads Connecting too.
  const Case cases[] = {
      {"STOPPED", false, false, T::Disconnected, T::Disconnected, T::Connect, V::Disconnected,
       true},
      {"STOPPED", false, true, T::Connecting, T::Connecting, T::Connect, V::Connecting, false},
      {"STOPPED", true, true, T::Connecting, T::Connecting, T::Connecting, V::Connecting, false},
      {"STOPPED", true, false, T::Connecting, T::Connecting, T::Connecting, V::Connecting, false},
      {"STARTING", true, true, T::Connecting, T::Connecting, T::Connecting, V::Connecting, false},
      {"STARTING", true, false, T::Connecting, T::Connecting, T::Connecting, V::Connecting, false},
      // The tunnel is up before the page's hand-over has returned: still connecting, never the
      // disconnecting pose or texts between connecting and connected.
      {"STARTED", false, true, T::Connecting, T::Connecting, T::Connecting, V::Connecting, false},
      {"STARTED", false, false, T::Connected, T::Connected, T::Disconnect, V::Connected, true},
      {"STARTED", true, false, T::Disconnecting, T::Disconnecting, T::Disconnecting,
       V::Disconnecting, false},
      {"STOPPING", true, false, T::Disconnecting, T::Disconnecting, T::Disconnecting,
       V::Disconnecting, false},
  };
  for (const auto& c : cases) {
    const QString s = QString::fromLatin1(c.status);
    // Worked out from the row so that it cannot contradict the status. It is true for STOPPED and
    // STARTED with only a start requested, yet those rows expect enabled to be false: the request
    // alone must block the button.
    const bool canToggle = !c.providerBusy && s != "STARTING" && s != "STOPPING";
    const ConnectInputs in = connectInputsFor(s, c.providerBusy, canToggle, c.startRequested);
    // Five expectations share each row, so the label spells out its inputs. Inside this loop the
    // name hides the at() function above.
    const std::string at = std::string(c.status) + (c.providerBusy ? " busy" : "") +
                           (c.startRequested ? " start requested" : "");
    EXPECT_EQ(in.caption, c.caption) << at;
    EXPECT_EQ(in.statusText, c.statusText) << at;
    EXPECT_EQ(in.toggle, c.toggle) << at;
    EXPECT_EQ(in.visual, c.visual) << at;
    EXPECT_EQ(in.enabled, c.enabled) << at;
  }
}

TEST(LatencyBadge, ShowsTheMeasuredMillisecondsWithTheThresholdAtTwoSeconds) {
  struct Case {
    std::optional<LatencyTally> tally;
    BadgeKind kind;
    const char* text;
  };
  // With two of three done and no result the badge still waits; the third failure makes it
  // Unreachable. A best time shows at once, even with one of three done. The limit is inclusive:
  // 2000 is Good, 2001 is Slow.
  const Case cases[] = {
      {std::nullopt, BadgeKind::Waiting, ""},
      {LatencyTally{3, 2, std::nullopt}, BadgeKind::Waiting, ""},
      {LatencyTally{3, 3, std::nullopt}, BadgeKind::Unreachable, ""},
      {LatencyTally{3, 1, 9}, BadgeKind::Good, "9 ms"},
      {LatencyTally{3, 1, 1234}, BadgeKind::Good, "1234 ms"},
      {LatencyTally{3, 3, 2000}, BadgeKind::Good, "2000 ms"},
      {LatencyTally{3, 3, 2001}, BadgeKind::Slow, "2001 ms"},
  };
  for (const auto& c : cases) {
    const Badge b = badgeFor(c.tally);
    EXPECT_EQ(b.kind, c.kind) << c.text;
    EXPECT_EQ(b.text.toStdString(), c.text);
  }
  // Fed 80, a failure, 40 and 120, the best goes 80, 80, 40, 40 while done climbs to 4: a failure
  // counts as done but leaves the best alone.
  LatencyTally t{4, 0, std::nullopt};
  for (auto ms : {std::optional<int64_t>(80), std::optional<int64_t>(), std::optional<int64_t>(40),
                  std::optional<int64_t>(120)}) {
    t.add(ms);
  }
  EXPECT_EQ(t.done, 4);
  EXPECT_EQ(t.best, 40);
}

TEST(LogLines, TakeTheFirstMatchingLevelCaseSensitively) {
  // The [W] stands first in the text, yet Error wins: the levels are tried in order of severity,
  // not by position in the line.
  EXPECT_EQ(logLevelOf("[W] slow [E] broke"), LogLevel::Error);
  EXPECT_EQ(logLevelOf("x [W] y"), LogLevel::Warning);
  EXPECT_EQ(logLevelOf("[D] debug"), LogLevel::Debug);
  EXPECT_EQ(logLevelOf("[V] verbose"), LogLevel::Debug);
  EXPECT_EQ(logLevelOf("[e] lower case"), LogLevel::Plain);
}

TEST(LogLines, ModelFollowsTheTailInPlace) {
  LogLinesModel model;
  int inserted = 0, removed = 0, resets = 0;
  // Row ranges in these signals include both ends, hence the + 1 when counting.
  QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int a, int b) { inserted += b - a + 1; });
  QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                   [&](const QModelIndex&, int a, int b) { removed += b - a + 1; });
  QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  model.sync({"a", "b", "c"});
  model.sync({"a", "b", "c", "d"});
  model.sync({"c", "d", "e"});  // two dropped at the front, one appended
  // Three rows from the first sync, then one from each of the next two. Re-inserting lines that
  // were already there would raise the count.
  EXPECT_EQ(inserted, 5);
  EXPECT_EQ(removed, 2);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(model.count(), 3);
  EXPECT_EQ(model.data(model.index(2), LogLinesModel::TextRole).toString(), "e");
  model.sync({});  // a clear
  model.sync({"x"});
  // Emptying the model is the one step expected to reset it; filling it again from empty must
  // insert rows.
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(model.count(), 1);
}

TEST(PoseDecodeWidth, StepsOf128UpTo1024) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(poseCacheWidth(300, 400, 1.5), 512);
  EXPECT_EQ(poseCacheWidth(2000, 4000, 2.0), 1024);
  EXPECT_EQ(poseCacheWidth(0, 400, 1.0), std::nullopt);
  EXPECT_EQ(poseCacheWidth(inf, 400, 1.0), std::nullopt);
  EXPECT_EQ(poseCacheWidth(std::nan(""), 400, 1.0), std::nullopt);
}

TEST(Sizes, ControlBoxAndCard) {
  // The height is 0.46 of the input, held within 200..340: 1000 gives 460, cut to 340; 300 gives
  // 138, raised to 200; 600 gives 276 unclamped.
  EXPECT_EQ(controlBoxHeight(1000), 340);
  EXPECT_EQ(controlBoxHeight(300), 200);
  EXPECT_DOUBLE_EQ(controlBoxHeight(600), 276);
  const double inf = std::numeric_limits<double>::infinity();
  // Unbounded height: the window height less 230 within 232..430.
  EXPECT_EQ(connectCardSize(500, inf, 500, 600, true, true, 56), 370);
  // 900 − 230 = 670 is above the limit, so 430 is used.
  EXPECT_EQ(connectCardSize(500, inf, 500, 900, true, true, 56), 430);
  EXPECT_EQ(connectCardSize(150, 300, 500, 900, true, true, 56), 150);  // no lower bound
  // Inside tests: the screen width less the margin, within 232..cap.
  EXPECT_EQ(connectCardSize(500, 500, 1440, 900, false, true, 56), 356);
  EXPECT_EQ(connectCardSize(500, 500, 390, 844, false, false, 56), 312);
  EXPECT_EQ(connectCardSize(500, 500, 250, 844, false, false, 56), 232);
}

// Each pose is drawn inside its picture: what touched the picture's edge would show on the card
// as a straight cut, an outline that is not part of the drawing.
TEST(ConnectionPoses, StayInsideTheirPicture) {
  for (const char* pose : {"disconnected", "connecting", "connected", "disconnecting"}) {
    QSvgRenderer svg(QStringLiteral(VELMORA_SOURCE_DIR "/app/assets/velmora/pose_%1.svg")
                         .arg(QLatin1String(pose)));
    // A renderer without a valid picture paints nothing, and the blank image would pass the edge
    // check, so the test must stop here.
    ASSERT_TRUE(svg.isValid()) << pose;
    QImage image(256, 384, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without the fill, leftover pixels could count as
    // touching.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    painter.end();
    int touching = 0;
    for (int y = 0; y < image.height(); ++y) {
      // Each comparison adds 0 or 1. Corner pixels are counted again in the loop over x, which
      // does not matter as the total must be zero.
      touching += qAlpha(image.pixel(0, y)) > 0;
      touching += qAlpha(image.pixel(image.width() - 1, y)) > 0;
    }
    for (int x = 0; x < image.width(); ++x) {
      touching += qAlpha(image.pixel(x, 0)) > 0;
      touching += qAlpha(image.pixel(x, image.height() - 1)) > 0;
    }
    EXPECT_EQ(touching, 0) << pose;
  }
}

}  // namespace
}  // namespace velmora::dashboard
