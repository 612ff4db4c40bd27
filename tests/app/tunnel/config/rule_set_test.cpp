// Rule-set files: names taken from download URLs, the validity test, seeding from the assets, and
// the daily refresh against the operator stand-in over real HTTPS (200, 304, broken answers,
// refusals, the 24-hour gate, the entity tag only with a sound local file, the size cap).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/api/http/http_client.h"
#include "app/api/preference_keys.h"
#include "app/common/storage/key_value_store.h"
#include "app/common/time/clock.h"
#include "app/tunnel/config/rule_set_files.h"
#include "tests/app/tunnel/config/rule_set_fixture.h"
#include "tools/operator-standin/route_sets.h"

namespace velmora::tunnel {
namespace {

namespace si = velmora::standin;
using velmora::testing::processEventsUntil;
using namespace velmora::tunnel::testing;

ConfigDocument entry(const std::string& url) { return ConfigDocument{{"url", url}}; }

TEST(RuleSetNames, TakenFromTheLastPathSegmentOnlyWhenPlain) {
  const std::vector<std::pair<std::string, std::optional<QString>>> cases = {
      {"https://h.example/a/geoip-cn.srs", "geoip-cn.srs"},
      {"https://h.example/a/geoip-cn.srs?token=1&x=/b.srs#frag", "geoip-cn.srs"},
      {"https://h.example/geo%2Dip.srs", "geo-ip.srs"},
      {"http://h.example/rules/v2.1_list.srs", "v2.1_list.srs"},
      {"https://h.example/a%5Cb.srs", std::nullopt},  // decodes to a backslash
      {"https://h.example/a%2Fb.srs", std::nullopt},  // decodes to a slash
      {"https://h.example/x/..%2F..%2Fetc.srs", std::nullopt},
      {"https://h.example/a..b.srs", std::nullopt},
      {"https://h.example/.hidden.srs", std::nullopt},
      {"https://h.example/-x.srs", std::nullopt},
      {"https://h.example/a%20b.srs", std::nullopt},
      {"https://h.example/.srs", std::nullopt},
      {"https://h.example/geoip.json", std::nullopt},
      {"https://h.example/dir/", std::nullopt},
      {"https://h.example", std::nullopt},
      {"", std::nullopt},
      {"https://h.example/" + std::string(252, 'a') + ".srs", std::nullopt},
      {"https://h.example/" + std::string(251, 'a') + ".srs",
       QString(251, u'a') + QStringLiteral(".srs")},
  };
  // Percent escapes are decoded before the name is judged: geo%2Dip.srs passes as geo-ip.srs,
  // while an escaped slash is refused. The last two cases mark the length limit: 251 letters plus
  // the four of ".srs" make 255 and pass, 252 make 256 and do not.
  for (const auto& [url, name] : cases) EXPECT_EQ(ruleSetFileName(entry(url)), name) << url;
  // A url of the wrong type, like an absent one, yields no name instead of an exception.
  EXPECT_FALSE(ruleSetFileName(ConfigDocument{{"url", 5}}));
  EXPECT_FALSE(ruleSetFileName(ConfigDocument{{"path", "rules/a.srs"}}));
}

TEST(RuleSetNames, MagicNeedsFourBytesBeginningWithSrs) {
  EXPECT_FALSE(hasRuleSetMagic("SRS"));
  // The length is given explicitly because a plain C string would end at the NUL and leave three
  // bytes, the case refused above.
  EXPECT_TRUE(hasRuleSetMagic(QByteArray("SRS\0", 4)));
  EXPECT_TRUE(hasRuleSetMagic("SRSx and more"));
  EXPECT_FALSE(hasRuleSetMagic("<html>"));
  // The comparison is case-sensitive.
  EXPECT_FALSE(hasRuleSetMagic("srs1"));
}

TEST_F(RuleSetFilesTest, DownloadThenUnchangedThenNewContent) {
  const QString name = QStringLiteral("geosite-cn.srs");
  const QString tagKey = kRuleSetEtagKeyPrefix + name;
  EXPECT_EQ(download(), 2);
  EXPECT_TRUE(read(file(name)).startsWith("SRS"));
  EXPECT_EQ(prefs.getString(tagKey),
            QString::fromStdString(si::ruleSetEntityTag("geosite-cn.srs")));
  auto first = ruleRequests();
  ASSERT_EQ(first.size(), 2u);
  // No tag is stored before the first run, so both requests must be unconditional.
  for (const auto& r : first) EXPECT_TRUE(headerOf(r, "if-none-match").empty());
  // The .new name must not stay behind after a finished download.
  EXPECT_FALSE(QFile::exists(file(name) + ".new"));

  // Within the day nothing is asked.
  standin().requests().clear();
  // 3,600,000,000 microseconds are one hour, well inside the 24-hour gate.
  time->setNowMicros(time->nowMicros() + 3'600'000'000LL);
  EXPECT_EQ(download(), 0);
  EXPECT_TRUE(ruleRequests().empty());

  // The next day the stored tag turns an unchanged file into 304.
  nextDay();
  const QByteArray before = read(file(name));
  // The clock now stands 25 hours after the first run, so the gate is open. The result is still 0,
  // because a 304 writes no file; the two logged requests show that the run took place.
  EXPECT_EQ(download(), 0);
  auto second = ruleRequests();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(headerOf(second[0], "if-none-match"), si::ruleSetEntityTag("geosite-cn.srs"));
  EXPECT_EQ(second[0].status, 304);
  EXPECT_EQ(read(file(name)), before);
  EXPECT_EQ(prefs.getString(tagKey),
            QString::fromStdString(si::ruleSetEntityTag("geosite-cn.srs")));

  // New content replaces the file and the tag.
  si::publishRuleSet("geosite-cn.srs", std::string("SRS\x01 revision 3\n"));
  nextDay();
  EXPECT_EQ(download(), 1);
  // The space after \x01 matters: a hex escape swallows every hex digit that follows it.
  EXPECT_EQ(read(file(name)), QByteArray("SRS\x01 revision 3\n"));
  EXPECT_EQ(prefs.getString(tagKey),
            QString::fromStdString(si::ruleSetEntityTag("geosite-cn.srs")));
}

TEST_F(RuleSetFilesTest, TagIsSentOnlyForASoundLocalFile) {
  const QString name = QStringLiteral("geoip-cn.srs");
  RuleSetUrlMap one;
  // A map with one entry keeps the expected counts at one request and one file.
  one.put(name, *urls.url(name));
  const QString tag = QString::fromStdString(si::ruleSetEntityTag("geoip-cn.srs"));
  prefs.setString(kRuleSetEtagKeyPrefix + name, tag);
  // Missing, then broken: a 304 would keep either for good, so no tag is sent and the file comes
  // back whole.
  for (const QByteArray& local : {QByteArray(), QByteArray("<html>oops")}) {
    // The null array of the first pass means "write nothing", which leaves the file missing; the
    // second pass writes a body without the SRS header.
    if (!local.isNull()) write(file(name), local);
    standin().requests().clear();
    // Without this the first pass would close the gate for the second.
    prefs.remove(kRuleSetLastRefreshKey);
    EXPECT_EQ(download(one), 1) << local.toStdString();
    auto asked = ruleRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(headerOf(asked[0], "if-none-match").empty());
    EXPECT_TRUE(isValidRuleSetFile(file(name)));
    if (local.isNull()) QFile::remove(file(name));
  }
}

TEST_F(RuleSetFilesTest, BrokenAnswersLeaveTheOldFileAndStillCountAsARun) {
  const QString name = QStringLiteral("geosite-cn.srs");
  RuleSetUrlMap one;
  one.put(name, *urls.url(name));
  const QByteArray old("SRS\x01 the old list\n");
  const std::string path = "/rules/geosite-cn.srs";
  // One way for a download to fail: either a fault for the file's path or a refusal of the whole
  // host, which needs no fault.
  struct Case {
    const char* name;
    std::optional<si::Fault> fault;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"server error", si::statusFault(500), false},
      {"three bytes", si::textFault(200, "SRS"), false},
      {"an error page with 200", si::bodyFault(si::Fault::Body::NonJson, 200), false},
      {"empty body", si::bodyFault(si::Fault::Body::Empty, 200), false},
      {"connection dropped", si::dropFault(), false},
      {"host refused", std::nullopt, true},
  };
  for (const auto& c : cases) {
    write(file(name), old);
    // The quotation marks belong to the entity tag. The value matches no real tag, so any
    // overwrite would show.
    prefs.setString(kRuleSetEtagKeyPrefix + name, QStringLiteral("\"kept\""));
    prefs.remove(kRuleSetLastRefreshKey);
    standin().faults().clear();
    standin().faults().setRefused(std::string(si::kApiHost), c.refused);
    if (c.fault) standin().faults().set({std::string(si::kApiHost), "GET", path, *c.fault});
    EXPECT_EQ(download(one), 0) << c.name;
    EXPECT_EQ(read(file(name)), old) << c.name;
    EXPECT_EQ(prefs.getString(kRuleSetEtagKeyPrefix + name), QStringLiteral("\"kept\"")) << c.name;
    // The run's time is stored even when nothing arrived, so a failing host is not asked again
    // until the next day.
    EXPECT_TRUE(prefs.getInt(kRuleSetLastRefreshKey).has_value()) << c.name;
    EXPECT_FALSE(QFile::exists(file(name) + ".new")) << c.name;
  }
  // The last case leaves the host refused.
  standin().faults().setRefused(std::string(si::kApiHost), false);
}

TEST_F(RuleSetFilesTest, OnlyHttpsAndOnlyUpTo16MiB) {
  RuleSetUrlMap plain;
  plain.put(QStringLiteral("geoip-cn.srs"),
            QStringLiteral("http://") +
                QString::fromLatin1(si::kApiHost.data(), si::kApiHost.size()) +
                QStringLiteral("/rules/geoip-cn.srs"));
  EXPECT_EQ(download(plain), 0);
  // The empty log shows that the http address was turned down before a request was made, not after
  // a failed one.
  EXPECT_TRUE(ruleRequests().empty());

  // With the key gone, the gate cannot be the reason for the next 0.
  prefs.remove(kRuleSetLastRefreshKey);
  std::string huge = "SRS\x01";
  // 16 * 1024 * 1024 + 1 is 16,777,217 bytes, one over the limit, behind a valid header so that
  // size alone decides.
  huge.resize(16 * 1024 * 1024 + 1, 'x');
  si::publishRuleSet("geoip-cn.srs", huge);
  RuleSetUrlMap one;
  one.put(QStringLiteral("geoip-cn.srs"), *urls.url(QStringLiteral("geoip-cn.srs")));
  EXPECT_EQ(download(one), 0);
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("geoip-cn.srs"))));

  prefs.remove(kRuleSetLastRefreshKey);
  // Dropping the last byte gives 16,777,216, and the limit itself is allowed.
  huge.resize(16 * 1024 * 1024);
  si::publishRuleSet("geoip-cn.srs", huge);
  EXPECT_EQ(download(one), 1);
  EXPECT_EQ(QFileInfo(file(QStringLiteral("geoip-cn.srs"))).size(), 16 * 1024 * 1024);
}

TEST_F(RuleSetFilesTest, DailyGate) {
  // Virtual time moves only when the test moves it, so the stored refresh time can be compared
  // exactly below.
  const qint64 now = time->nowMillis();
  // A stored time in the future does not hold the refresh back.
  prefs.setInt(kRuleSetLastRefreshKey, now + 3'600'000);
  EXPECT_EQ(download(), 2);
  EXPECT_EQ(prefs.getInt(kRuleSetLastRefreshKey), now);
  // 24 hours less a millisecond later: held back; at 24 hours: runs.
  time->setNowMicros(time->nowMicros() + 86'399'999'000LL);
  standin().requests().clear();
  EXPECT_EQ(download(), 0);
  EXPECT_TRUE(ruleRequests().empty());
  // 86,399,999 ms have passed since the run; these 1,000 microseconds are the missing millisecond
  // and complete 86,400,000.
  time->setNowMicros(time->nowMicros() + 1'000);
  download();
  // The content is unchanged, so the log and not the download count proves that the gate opened.
  EXPECT_EQ(ruleRequests().size(), 2u);
  // Without a store: no gate, no tags, no time.
  withStore = false;
  standin().requests().clear();
  EXPECT_EQ(download(), 2);  // no tags: both come whole
  // The tags are still in prefs; they go unused because the environment now hands out no store.
  for (const auto& r : ruleRequests()) EXPECT_TRUE(headerOf(r, "if-none-match").empty());
}

TEST_F(RuleSetFilesTest, QuietRefreshUsesTheCacheThenTheStoredMapOnce) {
  // Nothing known: nothing asked.
  RuleSetFiles::refreshRuleSetsQuietly();
  EXPECT_FALSE(RuleSetFiles::refreshRunning());
  // The stored map, with an unsafe name that is dropped when read back.
  prefs.setString(
      kRuleSetUrlsKey,
      QString::fromStdString(
          R"({"../../evil.srs":"https://api.velmora.test/rules/geoip-cn.srs",)"
          R"("geoip-cn.srs":"https://api.velmora.test/rules/geoip-cn.srs","x.srs":""})"));
  // Of the three stored entries, one falls for its path-like name and x.srs for its empty URL,
  // which leaves geoip-cn.srs.
  RuleSetUrlMap loaded = RuleSetFiles::loadRuleSetUrls();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded.entries()[0].first, "geoip-cn.srs");
  RuleSetFiles::refreshRuleSetsQuietly();
  // The call returns while its download is still under way, so the flag is already set here and
  // the next call meets a running refresh.
  EXPECT_TRUE(RuleSetFiles::refreshRunning());
  RuleSetFiles::refreshRuleSetsQuietly();  // single flight: no second run
  ASSERT_TRUE(processEventsUntil([] { return !RuleSetFiles::refreshRunning(); }, 30000));
  // One entry and one run make one request; a second run would have shown up as another.
  EXPECT_EQ(ruleRequests().size(), 1u);
  EXPECT_TRUE(isValidRuleSetFile(file(QStringLiteral("geoip-cn.srs"))));
  EXPECT_FALSE(QFile::exists(dir.path() + "/evil.srs"));
}

TEST_F(RuleSetFilesTest, SeedingFillsOnlyMissingOrBrokenFiles) {
  // Each name stands for one outcome: a replaces a broken local file, b is an empty asset and is
  // skipped, c is copied although it has no SRS header, and d must not overwrite a sound download.
  write(assets() + "/rules/a.srs", "SRS\x01 seed a");
  write(assets() + "/rules/b.srs", "");
  write(assets() + "/rules/c.srs", "not a rule set");
  write(assets() + "/rules/d.srs", "SRS\x01 seed d");
  write(file("d.srs"), "SRS\x01 downloaded d");
  write(file("a.srs"), "broken");
  runTask(RuleSetFiles::seedRuleSetsOnce(
      rules(), {"a.srs", "b.srs", "c.srs", "d.srs", "missing.srs", "../x.srs"}));
  EXPECT_EQ(read(file("a.srs")), "SRS\x01 seed a");
  EXPECT_FALSE(QFile::exists(file("b.srs")));
  EXPECT_EQ(read(file("c.srs")), "not a rule set");  // copied, and then not valid
  EXPECT_FALSE(isValidRuleSetFile(file("c.srs")));
  EXPECT_EQ(read(file("d.srs")), "SRS\x01 downloaded d");
  EXPECT_FALSE(QFile::exists(file("missing.srs")));
  // No .seed file may remain in the folder once seeding is done.
  EXPECT_TRUE(QDir(rules()).entryList({"*.seed"}, QDir::Files).isEmpty());
}

}  // namespace
}  // namespace velmora::tunnel
