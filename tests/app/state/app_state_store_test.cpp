/*
 * Runs the app's state store against a JSON settings file in a temporary folder, under a virtual
 * clock, and checks what it loads, saves, signals and drops. The fixture gives a store a raw
 * pointer to the file and fixed answers for its other dependencies, then pumps events until it is
 * ready. Tests either put values into the file before a load, or set them through the store and
 * read them back from the file or a second store over the reopened file. A signal spy attached
 * after loading counts only what the test causes; two tests attach it earlier to count the load
 * itself.
 */
#include "app/state/app_state_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

#include "app/common/storage/json_file_store.h"
#include "app/common/time/clock.h"
#include "app/state/app_settings.h"
#include "app/state/store_keys.h"
#include "tests/support/event_loop.h"

namespace velmora::state {
namespace {

using common::JsonFileStore;

// A coroutine, as the store's identity dependency is asynchronous; its three entries come back
// unchanged from deviceInfo().
QCoro::Task<QVariantMap> fixedIdentity() {
  co_return QVariantMap{{"name", "test-host"}, {"serial", "abc123"}, {"system", "linux test"}};
}

// A store over a real settings file in a temporary folder, in virtual time.
struct StoreFixture : ::testing::Test {
  QTemporaryDir dir;
  // Counted in microseconds since the epoch. Time moves only when a test moves it, so limits can
  // be tested to the millisecond.
  common::VirtualTime time{1'900'000'000'000'000};  // 2030-03-17T17:46:40Z
  std::unique_ptr<JsonFileStore> file;
  // Every value the store hands to the route mode sink, in order, including those sent while
  // loading.
  std::vector<bool> routeModes;

  void SetUp() override {
    time.install();
    // The package version is remembered by the class and not by one store, so it would otherwise
    // carry over from an earlier test.
    AppStateStore::forgetPackageVersionForTesting();
    reopenFile();
  }
  QString path() const { return dir.path() + "/settings.json"; }
  // Destroys the previous file object. Stores made over it hold its raw pointer, so they must not
  // be used after this call.
  void reopenFile() { file = std::make_unique<JsonFileStore>(path()); }

  // The store comes back before its load has finished. A spy attached right after this call
  // therefore sees the load's own signals.
  std::unique_ptr<AppStateStore> makeStore(common::KeyValueStore* prefs) {
    AppStateStoreDeps deps;
    deps.preferences = prefs;
    deps.routeModeSink = [this](bool g) { routeModes.push_back(g); };
    deps.deviceIdentity = fixedIdentity;
    // The part after the plus sign is cut off: the store reports 1.4.2 as the version and v1.4.2
    // as the label.
    deps.packageVersion = [] { return QStringLiteral("1.4.2+77"); };
    return std::make_unique<AppStateStore>(std::move(deps));
  }
  std::unique_ptr<AppStateStore> loaded(common::KeyValueStore* prefs) {
    auto s = makeStore(prefs);
    // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(testing::processEventsUntil([&] { return s->isReady(); }));
    return s;
  }
  // A fresh store over the file as it is on disk now.
  std::unique_ptr<AppStateStore> restarted() {
    reopenFile();
    AppStateStore::forgetPackageVersionForTesting();
    return loaded(file.get());
  }
};

// Lets expectations compare parsed values, so spacing and key order in the saved text do not
// matter.
Json j(const char* text) { return Json::parse(text); }

TEST_F(StoreFixture, EveryValueRoundTripsThroughTheSettingsFile) {
  {
    auto s = loaded(file.get());
    EXPECT_TRUE(s->setThemeMode(AppStateStore::Light));
    EXPECT_TRUE(s->setAppLanguage("pt_BR"));
    s->setRouteModeGlobal(true);
    EXPECT_TRUE(s->setSelectedZone("Japan"));
    EXPECT_TRUE(s->saveEncodedConfig("ZW5jb2RlZA=="));
    EXPECT_TRUE(s->cacheServerList(j(R"([{"id":"Japan_Auto","name":"Tokyo, Japan"}])")));
    EXPECT_TRUE(
        s->cacheMembership(j(R"({"status":"active","expired_at":"2031-01-01T00:00:00Z"})")));
    EXPECT_TRUE(s->cacheProducts(j(R"([{"id":"p1","period":30}])")));
    EXPECT_TRUE(s->cacheBonuses(j(R"([{"name":"welcome_bonus","days":3}])")));
    EXPECT_TRUE(s->cacheReferralRules(j(R"({"server_count_offset":50})")));
    EXPECT_TRUE(s->cacheDownline(j(R"({"levels":1,"downline":[[]]})")));
    EXPECT_TRUE(s->cacheCommissionStats(j(R"({"total_earned":5})")));
    EXPECT_TRUE(s->cacheCommissionHistory(j(R"([{"id":1,"amount":5}])")));
    EXPECT_TRUE(s->cacheReferralStats(j(R"({"total_referrals":2})")));
    EXPECT_TRUE(s->cacheSupportTickets(j(R"([{"id":7,"subject":"Hi"}])")));
    s->markTicketSeen("7", "2030-03-01T10:00:00Z");
    // Five taps at the same virtual moment have no pause between them, so they switch the log
    // panel on.
    for (int i = 0; i < 5; ++i) s->registerHiddenTap();
  }
  auto s = restarted();
  EXPECT_EQ(s->themeMode(), AppStateStore::Light);
  EXPECT_TRUE(s->hasThemePreference());
  EXPECT_EQ(s->chosenLocale(), (ChosenLocale{"pt", "BR"}));
  EXPECT_TRUE(s->routeModeGlobal());
  EXPECT_EQ(routeModes.back(), true);  // the loaded flag reaches the API client
  EXPECT_EQ(s->selectedZone(), "Japan");
  EXPECT_EQ(s->encodedConfig(), "ZW5jb2RlZA==");
  // The clock has not moved since the save, so the reloaded time stamp is still fresh.
  EXPECT_FALSE(s->isEncodedConfigStale());
  EXPECT_EQ(s->serverList(), j(R"([{"id":"Japan_Auto","name":"Tokyo, Japan"}])"));
  EXPECT_EQ(s->membershipExpiredAt(), "2031-01-01T00:00:00Z");
  EXPECT_FALSE(s->isMembershipExpired());
  EXPECT_TRUE(s->hasCachedMembership());
  EXPECT_TRUE(s->hasCachedProducts());
  EXPECT_EQ(s->cachedBonuses(), j(R"([{"name":"welcome_bonus","days":3}])"));
  EXPECT_EQ(s->cachedReferralRules(), j(R"({"server_count_offset":50})"));
  EXPECT_EQ(s->cachedDownlineData(), j(R"({"levels":1,"downline":[[]]})"));
  EXPECT_EQ(s->cachedCommissionStats(), j(R"({"total_earned":5})"));
  EXPECT_EQ(s->cachedCommissionHistory(), j(R"([{"id":1,"amount":5}])"));
  EXPECT_EQ(s->cachedReferralStats(), j(R"({"total_referrals":2})"));
  EXPECT_EQ(s->cachedSupportTickets(), j(R"([{"id":7,"subject":"Hi"}])"));
  EXPECT_EQ(s->ticketSeenMap().value("7"), "2030-03-01T10:00:00Z");
  EXPECT_TRUE(s->showServiceLogs());
  EXPECT_EQ(s->appVersion(), "1.4.2");
  EXPECT_EQ(s->versionLabel(), "v1.4.2");
  EXPECT_EQ(s->deviceInfo(), j(R"({"name":"test-host","serial":"abc123","system":"linux test"})"));
}

TEST_F(StoreFixture, ThemeTextsLoadByWhatTheyContain) {
  struct Row {
    // Empty means the key is absent. Absent and false act alike: the theme text is ignored and the
    // mode stays System.
    std::optional<bool> preference;
    QString text;
    AppStateStore::ThemeMode expected;
  } rows[] = {
      {true, "ThemeMode.dark", AppStateStore::Dark},
      {true, "ThemeMode.light", AppStateStore::Light},
      {true, "sepia", AppStateStore::System},
      {true, "darklight", AppStateStore::Light},  // light is tested first
      {std::nullopt, "ThemeMode.dark", AppStateStore::System},
      {false, "ThemeMode.dark", AppStateStore::System},
  };
  for (const auto& row : rows) {
    // The rows share one file, so the preference of the row before has to go first.
    file->remove(keys::kHasThemePreference);
    if (row.preference) file->setBool(keys::kHasThemePreference, *row.preference);
    file->setString(keys::kThemeMode, row.text);
    auto s = loaded(file.get());
    EXPECT_EQ(s->themeMode(), row.expected) << row.text.toStdString();
  }
}

TEST_F(StoreFixture, ToggleFromSystemGoesDarkAndRecordsThePreference) {
  auto s = loaded(file.get());
  QSignalSpy spy(s.get(), &AppStateStore::changed);
  EXPECT_TRUE(s->toggleTheme());
  EXPECT_EQ(s->themeMode(), AppStateStore::Dark);
  // Two keys are written, the mode and the preference flag, but the change is signalled once.
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(file->getBool(keys::kHasThemePreference), true);
  EXPECT_EQ(file->getString(keys::kThemeMode), "ThemeMode.dark");
  EXPECT_TRUE(s->setThemeMode(AppStateStore::Dark));  // unchanged: nothing happens
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(StoreFixture, ValuesOfTheWrongKindOrShapeLoadAsMissing) {
  file->setInt(keys::kThemeMode, 2);
  // A text that spells a boolean is not a boolean, and below, digits in a text are not a number:
  // nothing is converted on load.
  file->setString(keys::kHasThemePreference, "true");
  file->setInt(keys::kAppLanguage, 5);
  file->setString(keys::kShowServiceLogs, "true");
  file->setInt(keys::kEncodedConfig, 1);
  file->setString(keys::kEncodedConfigSavedAt, "1700000000000");
  file->setString(keys::kServerList, R"({"servers":[]})");  // an object, not a list
  file->setInt(keys::kSelectedZone, 3);
  file->setString(keys::kCachedMembership, R"([{"status":"active"}])");  // a list
  file->setString(keys::kCachedProducts, "not json");
  // One element that is not an object discards the whole list, the good ticket included. The
  // history below fails the same way, its one element being a list.
  file->setString(keys::kCachedSupportTickets, R"([{"id":1}, 42])");  // holds a number
  file->setString(keys::kCachedCommissionHistory, R"([[]])");
  file->setString(keys::kSupportTicketLastSeen, R"(["a"])");
  // Becoming ready is checked inside loaded(), so this also shows that bad values do not stop the
  // load.
  auto s = loaded(file.get());
  EXPECT_EQ(s->themeMode(), AppStateStore::System);
  EXPECT_FALSE(s->hasThemePreference());
  EXPECT_FALSE(s->chosenLocale());
  EXPECT_FALSE(s->showServiceLogs());
  EXPECT_FALSE(s->encodedConfig());
  EXPECT_FALSE(s->encodedConfigSavedAt());
  EXPECT_FALSE(s->serverList());
  EXPECT_FALSE(s->selectedZone());
  EXPECT_FALSE(s->cachedMembership());
  EXPECT_FALSE(s->cachedProducts());
  EXPECT_FALSE(s->cachedSupportTickets());
  EXPECT_FALSE(s->cachedCommissionHistory());
  EXPECT_TRUE(s->ticketSeenMap().isEmpty());
}

TEST_F(StoreFixture, WithoutPreferencesEveryLoaderFallsBackAndReadyStillCompletes) {
  auto s = makeStore(nullptr);
  QSignalSpy spy(s.get(), &AppStateStore::changed);
  // The spy was attached before the event loop ran, so it counts the load's signals from the
  // first.
  ASSERT_TRUE(testing::processEventsUntil([&] { return s->isReady(); }));
  // Version and theme notify; language and zone stay silent on a failed load.
  EXPECT_EQ(spy.count(), 2);
  EXPECT_EQ(s->themeMode(), AppStateStore::System);
  EXPECT_FALSE(s->chosenLocale());
  EXPECT_FALSE(s->cachedMembership());
  // Missing data counts against the user's cache: no expiry text reads as expired, and no saved
  // time reads as stale.
  EXPECT_TRUE(s->isMembershipExpired());
  EXPECT_TRUE(s->isEncodedConfigStale());
  // Writes report the failure after the value was taken.
  EXPECT_FALSE(s->setSelectedZone("Japan"));
  EXPECT_EQ(s->selectedZone(), "Japan");
  EXPECT_FALSE(s->setAppLanguage("de"));  // written first: nothing changes
  EXPECT_FALSE(s->chosenLocale());
}

TEST_F(StoreFixture, LoadNotifiesOnlyFromItsFourNotifyingSteps) {
  // Only the zone is on file, yet the language step signals too: reading an absent key is a
  // successful load. Without preferences that step and the zone's fail, which is why the count
  // there is 2 and here 4.
  file->setString(keys::kSelectedZone, "Japan");
  auto s = makeStore(file.get());
  QSignalSpy spy(s.get(), &AppStateStore::changed);
  ASSERT_TRUE(testing::processEventsUntil([&] { return s->isReady(); }));
  EXPECT_EQ(spy.count(), 4);  // version, theme, language, zone
  EXPECT_EQ(s->selectedZone(), "Japan");
}

TEST_F(StoreFixture, AFailedWriteReportsAndKeepsTheOldFileWhole) {
  auto s = loaded(file.get());
  ASSERT_TRUE(s->setSelectedZone("Japan"));
  // The hook answers false just before the new file would replace the old one, so the write fails
  // with the old file still in place.
  file->setBeforeRenameHookForTesting([] { return false; });
  EXPECT_FALSE(s->setAppLanguage("de"));
  // The language is written before the field changes, so a failed write leaves it unset. Products
  // go the other way round, as the next check shows.
  EXPECT_FALSE(s->chosenLocale());
  EXPECT_FALSE(s->cacheProducts(j(R"([{"id":"p"}])")));
  EXPECT_TRUE(s->hasCachedProducts());  // the field is set before the write
  file->setBeforeRenameHookForTesting({});
  // A new store over the same path sees only what reached the disk: the zone from before the
  // failure, and no products.
  auto again = restarted();
  EXPECT_EQ(again->selectedZone(), "Japan");
  EXPECT_FALSE(again->cachedProducts());
}

TEST_F(StoreFixture, LocaleTagsSplitOnUnderscoreAndUseCurrentSubtags) {
  struct Row {
    // Parts after the second are dropped, so pt_BR_extra gives pt_BR. Outdated codes are replaced
    // one by one: iw becomes he and BU becomes MM.
    QString stored, tag;
  } rows[] = {{"de", "de"}, {"pt_BR_extra", "pt_BR"}, {"iw_BU", "he_MM"}, {"zh_TW", "zh_TW"}};
  for (const auto& row : rows) {
    file->setString(keys::kAppLanguage, row.stored);
    auto s = loaded(file.get());
    EXPECT_EQ(s->localeTag(), row.tag) << row.stored.toStdString();
  }
  auto s = loaded(file.get());
  // An empty language means no choice: the key is removed, not stored as an empty text.
  EXPECT_TRUE(s->setAppLanguage(QString()));
  EXPECT_FALSE(file->containsKey(keys::kAppLanguage));
  EXPECT_FALSE(s->chosenLocale());
}

TEST_F(StoreFixture, RouteModeWritesOnlyOnChange) {
  auto s = loaded(file.get());
  // Drops what the load itself sent to the sink, so that only the calls below are counted.
  routeModes.clear();
  QSignalSpy spy(s.get(), &AppStateStore::changed);
  // The flag is already false, so there is no signal, no call to the sink and no key in the file.
  s->setRouteModeGlobal(false);
  EXPECT_EQ(spy.count(), 0);
  EXPECT_TRUE(routeModes.empty());
  EXPECT_FALSE(file->containsKey(keys::kRouteModeGlobal));
  s->setRouteModeGlobal(true);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(routeModes, std::vector<bool>{true});
  EXPECT_EQ(file->getBool(keys::kRouteModeGlobal), true);
}

TEST_F(StoreFixture, FiveQuickHiddenTapsUnlockTheLogPanel) {
  auto s = loaded(file.get());
  QSignalSpy spy(s.get(), &AppStateStore::changed);
  for (int i = 0; i < 4; ++i) s->registerHiddenTap();
  // The limit is between 1999 and 2001 ms. Four taps are forgotten here; if they still counted,
  // the first tap of the next loop would be the fifth and unlock the panel.
  time.advanceMillis(2001);  // the pause resets the count
  for (int i = 0; i < 4; ++i) {
    s->registerHiddenTap();
    // The pause is measured from the tap before, not from the first one: the fifth tap comes 4 x
    // 1999 = 7996 ms after the first and still counts.
    time.advanceMillis(1999);
  }
  EXPECT_FALSE(s->showServiceLogs());
  EXPECT_EQ(spy.count(), 0);  // counted taps are silent
  s->registerHiddenTap();
  EXPECT_TRUE(s->showServiceLogs());
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(file->getBool(keys::kShowServiceLogs), true);
  // After sign-out the count is still at five, so one tap unlocks again.
  s->clearAll();
  EXPECT_FALSE(s->showServiceLogs());
  s->registerHiddenTap();
  EXPECT_TRUE(s->showServiceLogs());
}

TEST_F(StoreFixture, MembershipExpiryKeepsTheEarlierTextAndReadsZonelessTimesAsUtc) {
  auto s = loaded(file.get());
  s->cacheMembership(j(R"({"status":"active","expired_at":"2030-03-17T18:00:00"})"));
  // An empty expiry does not wipe the one already known, neither in the store nor in the file.
  s->cacheMembership(j(R"({"status":"active","expired_at":""})"));
  EXPECT_EQ(s->membershipExpiredAt(), "2030-03-17T18:00:00");
  EXPECT_EQ(file->getString(keys::kMembershipExpiredAt), "2030-03-17T18:00:00");
  // The clock stands at 17:46:40Z and the test runs in Tokyo time: read as local time the
  // expiry would have passed at 09:00Z; read as UTC it is still ahead.
  EXPECT_FALSE(s->isMembershipExpired());
  // One second past the expiry, given with its zone so that the test's own time does not depend on
  // the local one.
  time.setNowMicros(
      common::DateTime::parseIso8601("2030-03-17T18:00:01Z", common::DateTime::NoZone::Utc)
          ->microsSinceEpoch());
  EXPECT_TRUE(s->isMembershipExpired());
  // A text that is no date replaces the earlier expiry and reads as expired, not as unlimited.
  s->cacheMembership(j(R"({"status":"active","expired_at":"soon"})"));
  EXPECT_TRUE(s->isMembershipExpired());
  s->clearMembership();
  EXPECT_FALSE(file->containsKey(keys::kCachedMembership));
  EXPECT_FALSE(file->containsKey(keys::kMembershipExpiredAt));
}

TEST_F(StoreFixture, EncodedConfigStampAndItsOneDayFreshness) {
  auto s = loaded(file.get());
  s->saveEncodedConfig("A");
  const auto first = *s->encodedConfigSavedAt();
  time.advanceMillis(1000);
  s->saveEncodedConfig("A");
  // Saving the same text again keeps the first time stamp, so repeated saves do not make an old
  // config look fresh.
  EXPECT_EQ(*s->encodedConfigSavedAt(), first);
  // With the 1000 ms above this makes exactly 86,400,000 ms, one day. The limit itself still
  // counts as fresh; one second more does not.
  time.advanceMillis(86'399'000);  // 86400 s after the first save
  EXPECT_FALSE(s->isEncodedConfigStale());
  time.advanceMillis(1000);
  EXPECT_TRUE(s->isEncodedConfigStale());
  // A different text gets a new time stamp, which ends the stale state at once.
  s->saveEncodedConfig("B");
  EXPECT_FALSE(s->isEncodedConfigStale());
  EXPECT_EQ(file->getInt(keys::kEncodedConfigSavedAt),
            s->encodedConfigSavedAt()->millisSinceEpoch());
}

TEST_F(StoreFixture, TicketSeenMarksOnlyMoveForward) {
  auto s = loaded(file.get());
  QSignalSpy spy(s.get(), &AppStateStore::changed);
  s->markTicketSeen("7", "2030-03-01T10:00:00Z");
  s->markTicketSeen("7", "2030-03-01T09:00:00Z");  // older
  s->markTicketSeen("7", "2030-03-01T10:00:00");   // equal (zoneless is UTC)
  s->markTicketSeen("7", "yesterday");
  s->markTicketSeen("", "2030-03-02T10:00:00Z");
  // Of the five calls only the first took effect. The older and the equal time, the text that is
  // no date and the empty ticket id were all dropped without a signal.
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(s->ticketSeenMap().value("7"), "2030-03-01T10:00:00Z");
  s->markTicketSeen("7", "2030-03-01T10:00:01Z");
  // One second later is enough to move the mark, and the text is kept as it was given.
  EXPECT_EQ(spy.count(), 2);
  EXPECT_EQ(s->ticketSeenMap().value("7"), "2030-03-01T10:00:01Z");
}

TEST_F(StoreFixture, LegalDocumentsAreSavedOnlyWhenComplete) {
  auto s = loaded(file.get());
  QSignalSpy spy(s.get(), &AppStateStore::changed);
  EXPECT_FALSE(s->saveLegalDocuments(Json::array()));
  // Blank text counts as missing, and so does a value that is not a text; either one refuses the
  // whole save and leaves the file without the key.
  EXPECT_FALSE(s->saveLegalDocuments(j(R"([{"user_agreement":"UA","privacy_policy":"   "}])")));
  EXPECT_FALSE(s->saveLegalDocuments(j(R"([{"user_agreement":"UA","privacy_policy":5}])")));
  EXPECT_FALSE(s->saveLegalDocuments(j(R"([1])")));
  EXPECT_FALSE(file->containsKey(keys::kLegalDocuments));
  EXPECT_TRUE(
      s->saveLegalDocuments(j(R"([{"user_agreement":"UA","privacy_policy":"PP","hash":" h1 "}])")));
  // The hash is trimmed for its own key: " h1 " is stored as h1.
  EXPECT_EQ(file->getString(keys::kLegalDocumentsHash), "h1");
  EXPECT_TRUE(file->getInt(keys::kLegalDocumentsSyncedAt));
  EXPECT_TRUE(
      s->saveLegalDocuments(j(R"([{"user_agreement":"UA","privacy_policy":"PP","hash":" "}])")));
  // A blank hash removes the key left by the save before, so an old hash never stands beside newer
  // documents. The documents themselves keep the blank as it came.
  EXPECT_FALSE(file->containsKey(keys::kLegalDocumentsHash));
  // Refused or successful, saving legal documents signals no change.
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(s->loadLegalDocuments(),
            j(R"([{"user_agreement":"UA","privacy_policy":"PP","hash":" "}])"));
  file->setString(keys::kLegalDocuments, R"({"legals":[]})");
  EXPECT_FALSE(s->loadLegalDocuments());
}

TEST_F(StoreFixture, ClearAllDropsEveryAccountValueAndKeepsTheSettings) {
  {
    auto s = loaded(file.get());
    s->setThemeMode(AppStateStore::Dark);
    s->setAppLanguage("fr");
    s->setRouteModeGlobal(true);
    s->setSelectedZone("Japan");
    s->saveEncodedConfig("config");
    s->cacheServerList(j(R"([{"id":"a"}])"));
    s->cacheMembership(j(R"({"status":"active","expired_at":"2031-01-01T00:00:00Z"})"));
    s->cacheProducts(j(R"([{"id":"p"}])"));
    s->cacheBonuses(j(R"([{"name":"b"}])"));
    s->cacheReferralRules(j(R"({"rewards":[]})"));
    s->cacheDownline(j(R"({"levels":1})"));
    s->cacheCommissionStats(j(R"({"total_earned":1})"));
    s->cacheCommissionHistory(j(R"([{"id":1}])"));
    s->cacheReferralStats(j(R"({"total_referrals":1})"));
    s->cacheSupportTickets(j(R"([{"id":1}])"));
    s->markTicketSeen("1", "2030-01-01T00:00:00Z");
    s->saveLegalDocuments(j(R"([{"user_agreement":"UA","privacy_policy":"PP","hash":"h"}])"));
    // Written straight into the file, as the store is given no such value in this test; clearAll
    // has to remove the key all the same.
    file->setString(keys::kUserBonusStatus, R"({"code":0})");
    for (int i = 0; i < 5; ++i) s->registerHiddenTap();
    // Keys of others stay untouched.
    file->setString(QStringLiteral("tarnwick.velmora.v1.api_endpoint_encoded"), "x");

    EXPECT_TRUE(s->clearAll());
    EXPECT_FALSE(s->encodedConfig());
    EXPECT_FALSE(s->cachedMembership());
    EXPECT_FALSE(s->cachedReferralStats());
    EXPECT_TRUE(s->ticketSeenMap().isEmpty());
    EXPECT_FALSE(s->showServiceLogs());
    // The device's identity belongs to the machine and not to the account, so it survives.
    EXPECT_EQ(s->deviceInfo()->value("serial", ""), "abc123");
  }
  // Compares the whole set of keys, not just the known ones, so an account key that clearAll
  // misses shows up here. The selected zone is absent from the expected keys: it goes with the
  // account.
  const QStringList left = file->keys();
  const QStringList expected{keys::kThemeMode, keys::kHasThemePreference, keys::kAppLanguage,
                             keys::kRouteModeGlobal,
                             QStringLiteral("tarnwick.velmora.v1.api_endpoint_encoded")};
  EXPECT_EQ(QSet<QString>(left.begin(), left.end()),
            QSet<QString>(expected.begin(), expected.end()));
  // Loads once more from disk, to show that the values were dropped there and not only in memory.
  auto s = restarted();
  EXPECT_EQ(s->themeMode(), AppStateStore::Dark);
  EXPECT_EQ(s->chosenLocale(), (ChosenLocale{"fr", ""}));
  EXPECT_TRUE(s->routeModeGlobal());
  EXPECT_FALSE(s->selectedZone());
  EXPECT_FALSE(s->cachedDownlineData());
  EXPECT_FALSE(s->cachedCommissionHistory());
  EXPECT_FALSE(s->loadLegalDocuments());
}

TEST_F(StoreFixture, TheApiClientAndTheStoreShareOneSettingsFile) {
  // The app folder does not exist yet in the temporary directory, so it has to be created on the
  // way to the first write.
  AppSettings settings(dir.path() + "/app/settings.json");
  // The same file object seen through the general interface; the writes below go through it, and
  // the store later uses that very object.
  common::KeyValueStore& prefs = settings.file;
  prefs.writeString("tarnwick.velmora.v1.api_endpoint_encoded", "ZW5k");
  prefs.writeInt("tarnwick.velmora.v1.app_open_count", 3);
  prefs.writeBool("flag", true);
  prefs.writeStringList("list", {"a", "b"});
  {
    auto s = loaded(&settings.file);
    s->setSelectedZone("Japan");
  }
  // Opens the path anew, so the checks read what is on disk. The store's write must have kept the
  // keys it does not know.
  common::JsonFileStore again(dir.path() + "/app/settings.json");
  EXPECT_EQ(again.getString("tarnwick.velmora.v1.api_endpoint_encoded"), "ZW5k");
  EXPECT_EQ(again.getInt("tarnwick.velmora.v1.app_open_count"), 3);
  EXPECT_EQ(again.getStringList("list"), (QStringList{"a", "b"}));
  EXPECT_EQ(again.getString(keys::kSelectedZone), "Japan");
  EXPECT_FALSE(prefs.getString("flag"));  // another kind reads as missing
  // A write that cannot be made durable throws to the API client.
  settings.file.setBeforeRenameHookForTesting([] { return false; });
  // Through this interface a failed write throws, while the store's own setters answer false.
  EXPECT_THROW(prefs.writeString("k", "v"), std::exception);
  EXPECT_THROW(prefs.erase("flag"), std::exception);
  // The failed erase leaves the key in place.
  EXPECT_TRUE(prefs.containsKey("flag"));
}

}  // namespace
}  // namespace velmora::state
