// Resource actions against the stand-in: the 30-second guard, the 300-second shop throttle, the
// 30-second start-up bonus list, membership refresh, configuration and the over-quota rule,
// orders, devices, servers, wallet, bonuses, the referral programme, notices, tickets, legal
// documents and the rating.
#include <gtest/gtest.h>

#include "app/api/models/json_rules.h"
#include "app/state/store_keys.h"
#include "tests/app/state/provider_fixture.h"

namespace velmora::state::testing {
namespace {

// Requests are logged, counted and faulted per host, so this one key has to be the same in the
// `fault`, `count` and `logged` calls of a test.
const std::string kApi(si::kApiHost);

// Counts exact, case-sensitive matches; an empty log gives 0. It is needed because one path serves
// several methods: on `/v1/member` a GET loads the membership and a POST fetches the
// configuration, so a count by path alone would mix the two.
int countMethod(const std::vector<si::LoggedRequest>& log, const std::string& method) {
  int n = 0;
  for (const auto& r : log) n += r.method == method ? 1 : 0;
  return n;
}

// Holds the order request open and moves the clock by hand: 29.9 s leaves the load running, and
// 0.2 s more (30.1 s in all) carries it past the guard.
TEST_F(ProviderTest, AGuardedLoadGivesUpAfterThirtySecondsAndKeepsItsList) {
  startUp();
  signInDemo();
  drive(provider->loadOrders());
  // A copy, so the comparison after the timeout is with the list as it stood before the fault.
  const Json before = provider->orders();
  ASSERT_FALSE(before.empty());

  waitForQuiet();  // the held request is then the only one out while time jumps
  // The trace has to exist before the load starts, or it would miss the rise of the flag that
  // `front()` checks below.
  FlagTrace loading(provider.get(), [&] { return provider->isLoading(); });
  fault(kApi, "GET", "/v1/order", si::holdFault());
  // Started without being waited for: the held request cannot answer, so the load ends only when
  // the test moves the clock.
  auto& pending = start(provider->loadOrders());
  ASSERT_TRUE(waitForHeld(1));
  EXPECT_TRUE(provider->isLoading());
  time->advanceMillis(29'900);
  // Gives anything that fell due at 29.9 s its chance to run. Without this step the two checks
  // below could pass merely because no event had been handled yet.
  api::testing::drainEvents();
  EXPECT_TRUE(provider->isLoading());
  EXPECT_FALSE(pending.done());
  time->advanceMillis(200);
  ASSERT_TRUE(api::testing::processEventsUntil([&] { return pending.done(); }));
  EXPECT_FALSE(provider->isLoading());
  EXPECT_EQ(provider->errorMessage(), "Request timed out. Please try again.");
  // The timeout reports an error but must not empty or replace the orders already loaded.
  EXPECT_EQ(provider->orders(), before);
  EXPECT_EQ(loading.seen.front(), true);
  EXPECT_EQ(loading.seen.back(), false);
  standin().faults().clear();
}

// Walks the throttle up to its edge, then over it by force, then lets two refreshes overlap.
// Counts are compared with a baseline, so it does not matter whether the first refresh sent a
// request.
TEST_F(ProviderTest, TheShopIsRefreshedAtMostEveryFiveMinutesAndOnlyOnceAtATime) {
  startUp();
  const std::string products = "/v1/public/product";
  // The first refresh may be answered from the start-up bootstrap without a request of its own.
  drive(provider->refreshShopData());
  const int first = count(kApi, products);
  EXPECT_FALSE(provider->products().empty());
  EXPECT_EQ(appStore->cachedProducts(), provider->products());
  // 299 s plus the 1 s further down make exactly 300 s. The first jump must still be throttled and
  // the second must let a request through, so the limit itself already counts as expired.
  jumpWhenQuiet(299'000);
  drive(provider->refreshShopData());
  EXPECT_EQ(count(kApi, products), first);
  jumpWhenQuiet(1'000);
  drive(provider->refreshShopData());
  EXPECT_EQ(count(kApi, products), first + 1);
  // Sent straight after the previous refresh, well inside the 300 s, so only the `true` argument
  // can account for the extra request.
  drive(provider->refreshShopData(true));
  EXPECT_EQ(count(kApi, products), first + 2);

  // A second call while one runs waits for it and sends nothing of its own.
  fault(kApi, "POST", products, si::holdFault());
  // Forced, because the refresh just above has restarted the throttle and a plain call would send
  // nothing to hold.
  auto& running = start(provider->refreshShopData(true));
  ASSERT_TRUE(waitForHeld(1));
  // Not forced, so the throttle alone would let it return at once. That it stays unfinished shows
  // that a running refresh is joined before the throttle has its say.
  auto& second = start(provider->refreshShopData());
  api::testing::drainEvents();
  EXPECT_FALSE(second.done());
  // The fault goes before the held request is released, so that a request sent from here on is not
  // caught by it again.
  standin().faults().clear();
  standin().releaseHeld();
  ASSERT_TRUE(driveUntil([&] { return running.done() && second.done(); }));
  EXPECT_EQ(count(kApi, products), first + 3);
}

TEST_F(ProviderTest, TheStartUpBonusListServesForThirtySeconds) {
  startUp();
  signInDemo();
  // The sign-in's data load took the service's bonus answer instead of asking again.
  EXPECT_EQ(count(kApi, "/v1/bonus"), 1);
  EXPECT_FALSE(provider->bonuses().empty());
  EXPECT_TRUE(provider->bonusesInitialised());
  // The age is measured from the moment the service loaded the list, not from the sign-in, so the
  // test takes that moment as its zero point.
  const int64_t loadedAt = *service->bonusStatusLoadedAt();
  // Microseconds: at an age of exactly 30,000,000 the list still serves, and at 30,000,001 it does
  // not. The limit is inclusive here, unlike the shop's 300 s.
  time->setNowMicros(loadedAt + 30'000'000);
  EXPECT_TRUE(provider->takeRecentBonuses());
  time->setNowMicros(loadedAt + 30'000'001);
  EXPECT_FALSE(provider->takeRecentBonuses());
  // A signed-in user's bonus list is never written to the public cache.
  drive(provider->loadBonuses());
  EXPECT_FALSE(file->containsKey(keys::kCachedBonuses));
}

// An answer that says nothing about the membership must not cost the user a cached one; only a
// refusal in the service's own answer clears it. The three rows check memory, store and
// `isMember()` together, since these have to agree.
TEST_F(ProviderTest, AMembershipRefreshKeepsTheCachedMembershipWhenNoAnswerCame) {
  startUp();
  signInDemo();
  // Without a membership to begin with, the row that expects it to be gone would pass without
  // proving anything.
  ASSERT_TRUE(provider->membership());
  ASSERT_TRUE(appStore->hasCachedMembership());
  ASSERT_TRUE(provider->isMember());

  // `kept` is the expected state of the membership, the stored copy and `isMember()` alike after
  // the faulty refresh. The refusal arrives with HTTP status 200 and carries its 403 in the body,
  // so the status alone cannot tell the cases apart.
  struct Row {
    const char* what;
    si::Fault fault;
    bool kept;
  } rows[] = {
      {"unreadable answer", si::bodyFault(si::Fault::Body::NonJson), true},
      {"rate limited",
       si::textFault(429, R"({"code":429,"message":"Rate limit exceeded"})", "application/json"),
       true},
      {"refusal of the service",
       si::textFault(200, R"({"code":403,"message":"Membership suspended"})", "application/json"),
       false},
  };
  // The order of the rows matters: each one starts from the state the last one left. The refusal
  // drops the membership, so a row that expects it to be kept has to come before it.
  for (const auto& row : rows) {
    fault(kApi, "GET", "/v1/member", row.fault);
    FlagTrace refreshing(provider.get(), [&] { return provider->isRefreshingMembership(); });
    drive(provider->refreshMembership());
    EXPECT_EQ(provider->membership().has_value(), row.kept) << row.what;
    EXPECT_EQ(appStore->hasCachedMembership(), row.kept) << row.what;
    EXPECT_EQ(provider->isMember(), row.kept) << row.what;
    // Stops the test here if the flag never moved, because `front()` and `back()` on an empty list
    // are undefined.
    ASSERT_FALSE(refreshing.seen.empty());
    EXPECT_TRUE(refreshing.seen.front()) << row.what;
    EXPECT_FALSE(refreshing.seen.back()) << row.what;
    EXPECT_FALSE(provider->errorMessage()) << row.what;
  }
  standin().faults().clear();
  // The refusal is not final: once the service answers normally, a refresh brings the membership
  // back.
  drive(provider->refreshMembership());
  EXPECT_TRUE(provider->membership());
}

// Follows the number of configuration requests from 0 to 3: none without a session, one for the
// first fetch, one after the tunnel goes down and one when the stored text has aged out. The steps
// in between must leave the number as it was.
TEST_F(ProviderTest, TheConfigurationIsFetchedWhenStaleAndPutOffWhileTheTunnelIsUp) {
  startUp();
  EXPECT_FALSE(drive(provider->fetchConfig()));  // no session: nothing is sent
  EXPECT_EQ(count(kApi, "/v1/member"), 0);
  signInDemo();
  const std::string member = "/v1/member";
  // Only POST counts as a configuration request; membership loads use GET on the same path and
  // would inflate the figure.
  auto configRequests = [&] { return countMethod(logged(kApi, member), "POST"); };
  const auto first = drive(provider->getEncodedConfig());
  ASSERT_TRUE(first && !first->isEmpty());
  EXPECT_EQ(configRequests(), 1);
  EXPECT_EQ(appStore->encodedConfig(), first);
  EXPECT_EQ(drive(provider->getEncodedConfig()), first);
  EXPECT_EQ(configRequests(), 1);  // fresh for a day

  // Over quota while the tunnel is up: the refresh waits for the tunnel to go down.
  tunnel.state = tunnel_status::kStarted;
  Json data = {{"status", "active"},
               {"expired_at", "2031-01-01T00:00:00"},
               {"usage", {{"over_quota", true}, {"allowed_countries", {"Singapore"}}}}};
  drive(provider->applyMembershipInfo(data));
  EXPECT_TRUE(provider->configRefreshPending());
  // The date in the data has no zone and must be read as UTC, so the expected value is the same
  // time with a `Z` added.
  EXPECT_EQ(provider->membershipExpiryTime()->microsSinceEpoch(),
            common::DateTime::parseIso8601("2031-01-01T00:00:00Z", common::DateTime::NoZone::Utc)
                ->microsSinceEpoch());
  // With a refresh pending and the tunnel still up, the caller gets the old text and no request
  // goes out.
  EXPECT_EQ(drive(provider->getEncodedConfig()), first);
  EXPECT_EQ(configRequests(), 1);
  // Changing the state sends nothing by itself; the next `getEncodedConfig()` finds the tunnel
  // down, makes the postponed request and clears the pending mark.
  tunnel.state = tunnel_status::kStopped;
  ASSERT_TRUE(drive(provider->getEncodedConfig()));
  EXPECT_EQ(configRequests(), 2);
  EXPECT_FALSE(provider->configRefreshPending());
  // Already over quota: the same answer again starts nothing.
  drive(provider->applyMembershipInfo(data));
  api::testing::drainEvents();
  EXPECT_EQ(configRequests(), 2);

  // A day and a second later the stored text is stale.
  jumpWhenQuiet(86'401'000);
  ASSERT_TRUE(drive(provider->getEncodedConfig()));
  EXPECT_EQ(configRequests(), 3);
}

TEST_F(ProviderTest, OrdersAndDevicesLoadFilterCancelAndProtectTheCurrentDevice) {
  startUp();
  signInDemo();
  drive(provider->loadOrders());
  ASSERT_GE(provider->orders().size(), 3u);
  provider->setOrderFilter("pending");
  const Json pending = provider->filteredOrders();
  ASSERT_FALSE(pending.empty());
  for (const auto& o : pending) EXPECT_EQ(o.value("status", ""), "pending");
  // Taken before the cancel, while the order is still in the filtered list, and turned into the
  // text form that `cancelOrder` takes.
  const QString id = api::rules::textForm(pending.front().at("id"));
  // The views' models follow in place: the reload after the cancel takes out one row and
  // leaves the others where they are.
  EXPECT_EQ(provider->ordersModel()->records(), provider->orders());
  EXPECT_EQ(provider->filteredOrdersModel()->records(), pending);
  // The spies have to be attached before the cancel. A reset would also give the right records in
  // the end, so only the signals can show that the rows were changed in place.
  QSignalSpy resets(provider->ordersModel(), &QAbstractItemModel::modelReset);
  QSignalSpy removed(provider->filteredOrdersModel(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy inserted(provider->filteredOrdersModel(), &QAbstractItemModel::rowsInserted);
  EXPECT_TRUE(drive(provider->cancelOrder(id))) << provider->errorMessage()->toStdString();
  // The filter still asks for "pending", so the cancelled order leaves the filtered list: one row
  // removed, none inserted.
  EXPECT_EQ(provider->filteredOrders().size(), pending.size() - 1);
  EXPECT_EQ(provider->filteredOrdersModel()->records(), provider->filteredOrders());
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(inserted.count(), 0);
  EXPECT_FALSE(drive(provider->cancelOrder("no-such-order")));
  EXPECT_TRUE(provider->errorMessage());

  drive(provider->loadDevices());
  ASSERT_FALSE(provider->devices().empty());
  EXPECT_GT(provider->deviceLimit(), 0);
  // A baseline of all DELETE requests to the host. The refusal to remove the current device must
  // come without adding one, so it is decided before anything is sent.
  const int deletes = countMethod(logged(kApi), "DELETE");
  EXPECT_FALSE(drive(provider->removeDevice("serial-state-test")));
  EXPECT_EQ(provider->errorMessage(), "The current device cannot be removed");
  EXPECT_EQ(countMethod(logged(kApi), "DELETE"), deletes);
  EXPECT_TRUE(drive(provider->removeDevice("5c1e0b9d77a2f4e3")));
  for (const auto& d : provider->devices()) EXPECT_NE(d.value("serial", ""), "5c1e0b9d77a2f4e3");
  EXPECT_EQ(provider->devicesModel()->records(), provider->devices());
  EXPECT_EQ(provider->devicesModel()->count(), static_cast<int>(provider->devices().size()));
}

TEST_F(ProviderTest, ServersComeFromTheCacheFirstAndNeverTouchTheLoadingFlag) {
  startUp();
  FlagTrace loading(provider.get(), [&] { return provider->isLoading(); });
  drive(provider->loadServers());
  ASSERT_FALSE(provider->servers().empty());
  // A trace that recorded nothing passes too; what is ruled out is the flag being seen raised at
  // any time.
  for (bool v : loading.seen) EXPECT_FALSE(v);
  const Json& first = provider->servers().front();
  // The provider reshapes what it lists: the name is built as "city, country", and the id is the
  // same value as the zone.
  EXPECT_EQ(first.value("name", ""), first.value("city", "") + ", " + first.value("country", ""));
  EXPECT_EQ(first["id"], first["zone"]);
  EXPECT_TRUE(first["premium"].is_boolean());
  EXPECT_EQ(appStore->serverList(), provider->servers());

  // A failed fetch keeps the cached list and says nothing.
  ApiProvider other(*service);
  other.attachStore(appStore.get());
  fault(kApi, "GET", "/v1/public/server", si::bodyFault(si::Fault::Body::NonJson));
  drive(other.loadServers());
  EXPECT_EQ(other.servers(), provider->servers());
  EXPECT_FALSE(other.errorMessage());
}

// The held sum is `clearing_balance` if given, otherwise `held_balance`. The available sum is
// `available_balance` if given, otherwise the balance less the held sum, but not below zero: 1000
// - 300 = 700, while 100 - 300 gives 0 and not -200. In the third row 200 wins over 50, leaving
// 800; in the last the given 250 wins over the computed 700.
TEST_F(ProviderTest, WalletFiguresAndTheAvailableBalanceFallBack) {
  startUp();
  signInDemo();
  struct Row {
    // A fragment of JSON members without braces. It is spliced between the id and the currency
    // below, which supply the commas around it.
    const char* data;
    int64_t held, available;
  } rows[] = {
      {R"("balance":1000,"held_balance":300)", 300, 700},
      {R"("balance":100,"clearing_balance":300)", 300, 0},
      {R"("balance":1000,"clearing_balance":200,"held_balance":50)", 200, 800},
      {R"("balance":1000,"held_balance":300,"available_balance":250)", 300, 250},
  };
  for (const auto& row : rows) {
    answerWith("GET", "/v1/wallet",
               std::string(R"({"code":0,"data":{"id":"wlt_test",)") + row.data +
                   R"(,"currency":"USD","status":"active"}})");
    drive(provider->loadWallet());
    EXPECT_EQ(provider->heldBalance(), row.held) << row.data;
    EXPECT_EQ(provider->availableBalance(), row.available) << row.data;
    EXPECT_EQ(provider->walletId(), "wlt_test");
  }
  EXPECT_FALSE(provider->walletTransactions().empty());
  // The wallet load leaves an earlier error text in place.
  EXPECT_FALSE(drive(provider->cancelOrder("no-such-order")));
  const auto error = provider->errorMessage();
  ASSERT_TRUE(error);
  // A successful load neither clears nor replaces the message, so a failed cancel stays visible
  // while the wallet refreshes.
  drive(provider->loadWallet());
  EXPECT_EQ(provider->errorMessage(), error);
}

TEST_F(ProviderTest, BonusClaimsNeedASessionAndReloadBonusesAndMembership) {
  startUp();
  // Signed out, the claim gives false and no POST is sent.
  EXPECT_FALSE(drive(provider->claimBonus("share_bonus")));
  EXPECT_EQ(countMethod(logged(kApi, "/v1/bonus"), "POST"), 0);
  drive(provider->loadBonuses());  // signed out: the public list, cached
  EXPECT_FALSE(provider->bonuses().empty());
  EXPECT_TRUE(file->containsKey(keys::kCachedBonuses));
  signInDemo();
  // The sign-in has loaded the membership already, so the reload after the claim shows only as a
  // rise above this number.
  const int memberLoads = countMethod(logged(kApi, "/v1/member"), "GET");
  // The test does not fix whether the claim is granted. It requires that the reloaded list agrees:
  // the bonus is marked as claimed exactly when the call returned true.
  const bool accepted = drive(provider->claimBonus("share_bonus"));
  EXPECT_EQ(countMethod(logged(kApi, "/v1/bonus"), "POST"), 1);
  EXPECT_GT(countMethod(logged(kApi, "/v1/member"), "GET"), memberLoads);
  bool claimed = false;
  for (const auto& b : provider->bonuses())
    if (b.value("name", "") == "share_bonus") claimed = b.value("claimed", false);
  EXPECT_EQ(claimed, accepted);
}

TEST_F(ProviderTest, ReferralFiguresAreReadFromTheAnswersThatCarryThem) {
  startUp();
  signInDemo();
  drive(provider->loadReferralStats());
  EXPECT_FALSE(provider->errorMessage());
  // Asks the service directly for the same answer, so the provider's totals are compared with
  // their source and not with fixed numbers.
  const Json code = drive(service->getReferralCode());
  ASSERT_EQ(code.value("code", -1), 0);
  EXPECT_EQ(provider->totalReferrals(), code["data"]["total_count"].get<int64_t>());
  EXPECT_GT(provider->totalReferrals(), 0);
  EXPECT_EQ(provider->totalEarned(), code["data"]["total_commission"].get<int64_t>());
  EXPECT_GT(provider->activeReferrals(), 0);
  EXPECT_TRUE(provider->referralStatsText().contains("levels"));
  ASSERT_TRUE(appStore->cachedReferralStats());

  // A provider made later shows the cached figures before it asks.
  ApiProvider later(*service);
  later.attachStore(appStore.get());
  // While this request is held, figures in the new provider can only come from the store.
  fault(kApi, "POST", "/v1/affiliate", si::holdFault());
  auto& loading = start(later.loadReferralStats());
  api::testing::drainEvents();
  EXPECT_EQ(later.totalReferrals(), provider->totalReferrals());
  standin().faults().clear();
  standin().releaseHeld();
  // `later` is a local object, so its load has to end before the test leaves this scope.
  ASSERT_TRUE(driveUntil([&] { return loading.done(); }));

  drive(provider->loadReferralCode());
  EXPECT_FALSE(provider->referralCode().isEmpty());
  drive(provider->loadDownline());
  EXPECT_TRUE(provider->downlineData().contains("downline"));
  EXPECT_FALSE(provider->downlineCountsByLevel().empty());
  // The downline's view model holds every member once, with its distance (level + 1).
  int members = 0;
  for (const auto& [level, n] : provider->downlineCountsByLevel()) members += n;
  EXPECT_EQ(provider->downlineModel()->count(), members);
  for (const auto& m : provider->downlineModel()->records()) {
    // The default of 0 makes a record without a distance fail the next check.
    const int64_t distance = m.value("distance", int64_t{0});
    EXPECT_GE(distance, 1);
    // Levels count from 0 and distances from 1, so the greatest distance allowed equals the number
    // of levels: with three levels, 1 to 3.
    EXPECT_LE(distance, static_cast<int64_t>(provider->downlineData()["downline"].size()));
  }
  EXPECT_EQ(provider->downlineCountsByLevelVariant().size(),
            static_cast<qsizetype>(provider->downlineCountsByLevel().size()));
  drive(provider->loadCommissionHistory());
  EXPECT_FALSE(provider->commissionHistory().empty());
  EXPECT_EQ(provider->commissionHistoryModel()->records(), provider->commissionHistory());
  EXPECT_FALSE(provider->commissionStats().empty());
  EXPECT_TRUE(appStore->cachedCommissionHistory());
}

// The first rate becomes the direct commission and the rest the indirect ones, in whole percent:
// 0.2, 0.1, 0.05 give 20 and [10, 5] for every tier. Entry i of both requirement lists makes the
// threshold of tier i, and 10000.5 comes out as 10000.
TEST_F(ProviderTest, RewardTiersAndPayoutComeFromThePublicRules) {
  startUp();
  answerWith("GET", "/v1/public/rule",
             R"({"code":0,"data":{"rule":{"default_commission_rates":[0.2,0.1,0.05],)"
             R"("referral_requirements":[0,10,50],"revenue_requirements":[0,10000.5,50000]}}})");
  drive(provider->loadCommissionStats());
  const Json expected = Json::parse(R"([
    {"name":"Bronze","direct_commission":20,"indirect_commission":[10,5],
     "threshold":{"member":0,"commission":0}},
    {"name":"Silver","direct_commission":20,"indirect_commission":[10,5],
     "threshold":{"member":10,"commission":10000}},
    {"name":"Gold","direct_commission":20,"indirect_commission":[10,5],
     "threshold":{"member":50,"commission":50000}}])");
  EXPECT_EQ(provider->rewards(), expected);
  EXPECT_EQ(provider->firstCommissionRatePercent(), 20);
  // The answer above carries no payout keys, so these are the values used when the rule leaves
  // them out.
  EXPECT_EQ(provider->payoutConfig(),
            Json::parse(R"({"min_withdraw_config":50000,"withdrawal_fee_config":200,)"
                        R"("rate_fee_config":{},"supported_currencies":["HKD","AUD","CNY"]})"));
  EXPECT_EQ(provider->serverCountOffset(), 50);
  ASSERT_TRUE(appStore->cachedReferralRules());
  EXPECT_EQ((*appStore->cachedReferralRules())["rewards"], expected);
}

// The demo build has only the stand-in's own rule to go by.
TEST_F(ProviderTest, TheStandInsOwnRuleGivesTheReferralTiersAndThePayout) {
  startUp();
  drive(provider->loadCommissionStats());
  EXPECT_FALSE(provider->errorMessage()) << provider->errorMessage()->toStdString();
  ASSERT_EQ(provider->rewardCount(), 5);
  // Starts at -1 so that a first tier with a threshold of 0 passes the strict comparison; after
  // that each threshold must be higher than the one before.
  int64_t members = -1, earnings = -1;
  for (const Json& tier : provider->rewards()) {
    EXPECT_GT(tier["threshold"]["member"].get<int64_t>(), members) << tier.dump();
    EXPECT_GT(tier["threshold"]["commission"].get<int64_t>(), earnings) << tier.dump();
    members = tier["threshold"]["member"].get<int64_t>();
    earnings = tier["threshold"]["commission"].get<int64_t>();
    EXPECT_GT(tier["direct_commission"].get<int64_t>(), 0);
  }
  EXPECT_EQ(provider->firstCommissionRatePercent(), 20);
  EXPECT_EQ(provider->payoutConfig()["min_withdraw_config"], si::kMinimumWithdrawal);
  EXPECT_EQ(provider->payoutConfig()["withdrawal_fee_config"], si::kWithdrawalFee);
}

// Two of the three lists are present, yet no tiers are built from them and nothing is stored: the
// rule is taken whole or not at all.
TEST_F(ProviderTest, AMissingRuleKeyIsNamedAndChangesNothing) {
  startUp();
  answerWith("GET", "/v1/public/rule",
             R"({"code":0,"data":{"rule":{"default_commission_rates":[0.2],)"
             R"("referral_requirements":[0]}}})");
  drive(provider->loadCommissionStats());
  EXPECT_EQ(provider->errorMessage(), "API missing: revenue_requirements");
  EXPECT_TRUE(provider->rewards().empty());
  EXPECT_FALSE(appStore->cachedReferralRules());
}

TEST_F(ProviderTest, NoticesAreCountedMarkedReadAndPublishedByAdministratorsOnly) {
  startUp();
  signInDemo();
  // The notices load in the background after the sign-in, so the test waits both for the flag to
  // fall and for the list to fill before it counts.
  ASSERT_TRUE(
      driveUntil([&] { return !provider->isLoadingNotices() && !provider->notices().empty(); }));
  EXPECT_EQ(provider->unreadNoticeCount(), 3);
  // Counts every POST to the host, whatever its path, so an unchanged number means that marking
  // sent none at all.
  const auto marks = [&] { return countMethod(logged(kApi), "POST"); };
  int before = marks();
  EXPECT_FALSE(drive(provider->markNoticeRead("no-such-notice")));
  EXPECT_EQ(marks(), before);
  QString unread;
  // There is no break, so this picks the last unread notice; any unread one would do.
  for (const auto& n : provider->notices())
    if (!n.read) unread = n.id;
  ASSERT_FALSE(unread.isEmpty());
  EXPECT_TRUE(drive(provider->markNoticeRead(unread)));
  EXPECT_EQ(provider->unreadNoticeCount(), 2);
  before = marks();
  EXPECT_TRUE(drive(provider->markNoticeRead(unread)));  // already read: no request
  EXPECT_EQ(marks(), before);
  EXPECT_TRUE(drive(provider->markAllNoticesRead()));
  EXPECT_EQ(provider->unreadNoticeCount(), 0);
  for (const auto& n : provider->notices()) EXPECT_TRUE(n.read);
  before = marks();
  // With nothing left to mark the call still succeeds, but it sends nothing.
  EXPECT_TRUE(drive(provider->markAllNoticesRead()));
  EXPECT_EQ(marks(), before);
  EXPECT_TRUE(drive(provider->refreshUnreadNoticeCount()));
  EXPECT_EQ(provider->unreadNoticeCount(), 0);
  EXPECT_FALSE(drive(provider->publishNotice("A notice title", "Long enough content here")));
  EXPECT_EQ(count(kApi, "/v1/admin/notices"), 0);  // not an administrator

  drive(provider->logout(true));
  // Signed out, the load fails and leaves no notices or unread count behind from the previous
  // user.
  EXPECT_FALSE(drive(provider->loadNotices()));
  EXPECT_TRUE(provider->notices().empty());
  EXPECT_EQ(provider->unreadNoticeCount(), 0);

  // The service's role reaches the provider, so an administrator may publish.
  ASSERT_TRUE(drive(provider->login(si::kAdminUserEmail, si::kAdminUserPassword)));
  EXPECT_TRUE(provider->isAdmin());
  EXPECT_TRUE(drive(provider->publishNotice("A notice title", "Long enough content here")));
  EXPECT_EQ(count(kApi, "/v1/admin/notices"), 1);
}

// The two calls fail in different ways: `replyTicket` returns an object with `success` and
// `error`, while `submitTicket` ends in an error that the caller has to handle.
TEST_F(ProviderTest, TicketsAreListedSubmittedAndAnswered) {
  startUp();
  signInDemo();
  const Json tickets = drive(provider->loadTickets());
  EXPECT_FALSE(tickets.empty());
  auto created = drive(provider->submitTicket("Connection drops", "It drops every hour or so."));
  ASSERT_TRUE(created);
  const int64_t id = (*created)["id"].get<int64_t>();
  const Json reply = drive(provider->replyTicket(id, "More details: it happens on Wi-Fi."));
  EXPECT_EQ(reply.value("success", false), true) << reply.dump();
  const Json missing = drive(provider->replyTicket(999999, "Hello?"));
  // The default is true, so an answer without a `success` key fails the check instead of passing
  // for a refusal.
  EXPECT_EQ(missing.value("success", true), false);
  EXPECT_EQ(missing.value("error", ""), "Ticket not found");
  // A refused ticket fails to the caller with the server's text.
  auto& refused = start(provider->submitTicket("", "no subject"));
  ASSERT_TRUE(driveUntil([&] { return refused.done(); }));
  ASSERT_TRUE(refused.error);
  EXPECT_NE(refused.error->find("Subject and message are required"), std::string::npos);
}

TEST_F(ProviderTest, LegalDocumentsSyncOnceAtATimeAndAreKeptWhenComplete) {
  startUp();
  fault(kApi, "GET", "/v1/public/legal", si::holdFault());
  // Both calls are made before the first one can be answered, so the second must share the running
  // request; the count of 1 below proves it.
  auto a = provider->syncLegalDocuments();
  auto b = provider->syncLegalDocuments();
  ASSERT_TRUE(waitForHeld(1));
  standin().faults().clear();
  standin().releaseHeld();
  ASSERT_TRUE(driveUntil([&] { return a.isReady() && b.isReady(); }));
  EXPECT_EQ(count(kApi, "/v1/public/legal"), 1);
  // Two empty results would also be equal, so the comparison below needs this check first.
  ASSERT_FALSE(a.value().empty());
  EXPECT_EQ(a.value(), b.value());
  EXPECT_EQ(provider->legalDocuments(), a.value());
  EXPECT_TRUE(file->containsKey(keys::kLegalDocuments));

  // An answer without a complete document falls back to the stored ones.
  answerWith("GET", "/v1/public/legal",
             R"({"code":0,"data":{"legal":{"id":1,"hash":"h","user_agreement":"UA",)"
             R"("privacy_policy":"  ","created_at":"2030-01-01T00:00:00Z",)"
             R"("updated_at":"2030-01-01T00:00:00Z"}}})");
  auto c = provider->syncLegalDocuments();
  ASSERT_TRUE(driveUntil([&] { return c.isReady(); }));
  EXPECT_EQ(count(kApi, "/v1/public/legal"), 2);
  EXPECT_EQ(c.value(), a.value());
}

TEST_F(ProviderTest, RatingsNeedASession) {
  startUp();
  EXPECT_FALSE(drive(provider->loadRating()));
  EXPECT_FALSE(drive(provider->submitRating(4)));
  // Covers both calls above: without a session neither the read nor the submission reaches the
  // service.
  EXPECT_EQ(count(kApi, "/v1/review"), 0);
  signInDemo();
  EXPECT_TRUE(drive(provider->submitRating(4)));
  EXPECT_EQ(drive(provider->loadRating()), 4);
  // A rating of 9 is refused even with a session.
  EXPECT_FALSE(drive(provider->submitRating(9)));
}

}  // namespace
}  // namespace velmora::state::testing

namespace velmora::state::testing {
namespace {

// Entries may be plain text or objects with a `domain` key, and text is trimmed: "  vlm.to "
// becomes "vlm.to". The empty string, the number and the object without that key are skipped
// without spoiling the rest.
TEST_F(ProviderTest, ShortLinkDomainsAreTrimmedAndReplacedOnlyWhenTheyChange) {
  startUp();
  answerWith("GET", "/v1/public/rule",
             R"({"code":0,"data":{"rule":{"referral_short_domains":)"
             R"(["  vlm.to ", {"domain":"go.vlm.to"}, "", 5, {"host":"x"}]}}})");
  QSignalSpy spy(provider.get(), &ApiProvider::changed);
  drive(provider->refreshReferralShortDomains());
  EXPECT_EQ(provider->referralShortDomains(), (QStringList{"vlm.to", "go.vlm.to"}));
  EXPECT_EQ(spy.count(), 1);
  // The same answer gives the same list, so no second signal is sent and bound views are not
  // updated for nothing.
  drive(provider->refreshReferralShortDomains());
  EXPECT_EQ(spy.count(), 1);
  drive(provider->prefetchReferralRules());
  EXPECT_EQ(ApiProvider::parseReferralShortDomains(Json::object()), QStringList());
}

// The stored status says "active", but the date is long past, and the date decides. The record
// itself is still restored, so its expiry text and usage cap can be shown.
TEST_F(ProviderTest, AStoredMembershipThatHasRunOutIsRestoredAsNotActive) {
  startUp();
  signInDemo();
  drive(provider->runStartup());
  const auto expiryBefore = provider->membershipExpiryTime();
  // Written straight to the store behind the provider's back, so that what it holds in memory and
  // what it restores differ and can be told apart.
  appStore->cacheMembership(Json::parse(
      R"({"status":"active","expired_at":"2001-01-01T00:00:00","usage":{"cap_bytes":5}})"));
  provider->restoreMembership();
  ASSERT_TRUE(provider->membership());
  EXPECT_EQ((*provider->membership())["expired_at"], "2001-01-01T00:00:00");
  EXPECT_FALSE(provider->isMember());
  // The parsed expiry time keeps its earlier value, whereas `membershipExpiry()` below gives the
  // text of the restored record. The two can therefore disagree after a restore.
  EXPECT_EQ(provider->membershipExpiryTime(), expiryBefore);
  EXPECT_EQ(provider->usageCapBytes(), 5);
  EXPECT_TRUE(provider->isMembershipExpired());
  EXPECT_EQ(provider->membershipExpiry(), "2001-01-01T00:00:00");
  EXPECT_TRUE(provider->isUserMembershipExpired());
}

}  // namespace
}  // namespace velmora::state::testing
