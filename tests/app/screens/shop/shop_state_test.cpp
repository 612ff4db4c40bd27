// The shop tab's refresh rules and purchase steps against the stand-in, in virtual time: what a
// return to the tab or to the foreground asks of the service, the 30-second throttle and what
// bypasses it, and the checkout's arguments in whole minor units.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/common/providers/app_navigation.h"
#include "app/common/providers/click_throttle.h"
#include "app/l10n/l10n.h"
#include "app/screens/shop/shop_page_state.h"
#include "tests/app/state/provider_fixture.h"

namespace velmora::shop {
namespace {

using state::testing::ProviderTest;
namespace si = velmora::standin;
const std::string kApi(si::kApiHost);

// The stand-in's catalogue plus a two-year package, so that nothing is missing.
const char* kProductsWithTwoYear =
    R"({"code":0,"message":"","data":{"products":[)"
    R"({"id":"101","name":"Weekly Pass","price":299,"period":7,"status":"active"},)"
    R"({"id":"102","name":"Monthly","price":999,"period":30,"status":"active"},)"
    R"({"id":"105","name":"Two-Year","price":14999,"period":730,"status":"active"}],"total":3}})";

class ShopStateTest : public ProviderTest {
 public:
  ShopPageState page;

  void SetUp() override {
    ProviderTest::SetUp();
    common::ClickThrottle::reset();
    answerWith("POST", "/v1/public/product", kProductsWithTwoYear);
    startUp();
    page.setProvider(provider.get());
  }

  int memberFetches() {
    int n = 0;
    for (const auto& r : logged(kApi, "/v1/member"))
      if (r.method == "GET") ++n;
    return n;
  }
  int bonusFetches() {
    int n = 0;
    for (const auto& r : logged(kApi, "/v1/bonus"))
      if (r.method == "GET") ++n;
    return n;
  }
  int productFetches() { return count(kApi, "/v1/public/product"); }
  void refresh(bool sub = false) { drive(page.refreshShopOnResume(sub)); }
};

TEST_F(ShopStateTest, FirstRefreshTakesTheMembershipThenNothingIsMissing) {
  signInDemo();
  drive(provider->loadShopData());
  ASSERT_FALSE(provider->bonuses().empty());
  const int members = memberFetches();
  refresh();  // no user key yet: the membership is refreshed
  EXPECT_EQ(memberFetches(), members + 1);
  EXPECT_TRUE(page.lastUserKey().has_value());
  const int before = int(standin().requests().entries().size());
  refresh();  // products with a two-year package, bonuses, same user: nothing at all
  EXPECT_EQ(int(standin().requests().entries().size()), before);
}

TEST_F(ShopStateTest, AnEmptyBonusListWaitsThirtySeconds) {
  signInDemo();
  answerWith("GET", "/v1/bonus", R"({"code":0,"message":"","data":[]})");
  drive(provider->loadShopData());
  refresh();
  // The refresh leaves a shop refresh running in the background: it ends before time moves on.
  waitForQuiet();
  const int bonuses = bonusFetches();
  time->advanceMillis(20000);
  refresh();  // within 30 s of the last refresh
  EXPECT_EQ(bonusFetches(), bonuses);
  jumpWhenQuiet(11000);
  refresh();
  EXPECT_GT(bonusFetches(), bonuses);
}

TEST_F(ShopStateTest, AnotherUserBypassesTheThrottleAndSigningOutForgetsTheKey) {
  signInDemo();
  answerWith("GET", "/v1/bonus", R"({"code":0,"message":"","data":[]})");
  drive(provider->loadShopData());
  refresh();
  const QString demoKey = *page.lastUserKey();
  drive(provider->logout());
  refresh();
  EXPECT_FALSE(page.lastUserKey().has_value());
  ASSERT_TRUE(drive(provider->login("admin@velmora.test", si::kAdminUserPassword)));
  const int members = memberFetches();
  refresh();  // within 30 s, but a new user
  EXPECT_EQ(memberFetches(), members + 1);
  EXPECT_NE(*page.lastUserKey(), demoKey);
}

TEST_F(ShopStateTest, ReturningToTheTabRefreshesOnce) {
  signInDemo();
  answerWith("GET", "/v1/bonus", R"({"code":0,"message":"","data":[]})");
  drive(provider->loadShopData());
  page.loadAfterFirstFrame();
  settleAll();
  time->advanceMillis(31000);
  const int bonuses = bonusFetches();
  page.onRouteChanged("/shop");  // the first check only records
  settleAll();
  EXPECT_EQ(bonusFetches(), bonuses);
  page.onRouteChanged("/shop?x=1");  // from "/shop" to "/shop": nothing
  settleAll();
  EXPECT_EQ(bonusFetches(), bonuses);
  page.onRouteChanged("/dashboard");
  page.onRouteChanged("/shop");
  settleAll();
  EXPECT_EQ(bonusFetches(), bonuses + 1);
}

TEST_F(ShopStateTest, PurchaseStepsAndCheckoutArguments) {
  EXPECT_EQ(page.beginPurchase({{"id", "101"}}, 1), "");  // signed out: a message, no checkout
  signInDemo();
  drive(provider->loadWallet());
  // The sign-in moves virtual time at the pace of real time: the throttle is checked with
  // nothing driven between its two taps.
  time->advanceMillis(1100);
  EXPECT_EQ(page.beginPurchase({{"id", "101"}}, 1), "checkout");
  EXPECT_EQ(page.beginPurchase({{"id", "101"}}, 1), "");  // the same product within 1 s
  EXPECT_EQ(page.beginPurchase({{"id", "102"}}, 1), "checkout");

  QVariantMap a = page.checkoutArguments({{"id", "101"}, {"displayPrice", 899}, {"price", 999}}, 3);
  EXPECT_EQ(a["amount"].toLongLong(), 2697);
  EXPECT_EQ(a["product"].toMap()["quantity"].toInt(), 3);
  EXPECT_EQ(a["balance"].toLongLong(), provider->availableBalance());
  a = page.checkoutArguments({{"id", "104"}, {"price", 1000}}, 2);
  EXPECT_EQ(a["amount"].toLongLong(), 2000);

  EXPECT_FALSE(drive(page.finishPurchaseAsync(QVariant())));
  EXPECT_FALSE(drive(page.finishPurchaseAsync(QVariantMap{{"order_id", "1"}})));
}

// The router as far as the purchase sees it: the pages pushed, and the last one closed when the
// test says so.
struct RecordingNavigation : common::NavigationBackend {
  QStringList pushed;
  std::function<void(const QVariant&)> closeLast;
  RecordingNavigation() { common::Navigation::instance()->setBackend(this); }
  ~RecordingNavigation() override { common::Navigation::instance()->setBackend(nullptr); }
  void go(const QString&) override {}
  void push(const QString& location, std::function<void(const QVariant&)> onClosed) override {
    pushed << location;
    closeLast = std::move(onClosed);
  }
  void pop(const QVariant&) override {}
  bool canPop() const override { return false; }
  QString location() const override { return QStringLiteral("/shop"); }
};

TEST_F(ShopStateTest, TheWayToTheCheckoutForAVisitorAUserAndAGuest) {
  QSignalSpy guestAsked(&page, &ShopPageState::guestConfirmationRequested);
  QSignalSpy checkouts(&page, &ShopPageState::checkoutRequested);
  const QVariantMap weekly{{"id", "101"}, {"price", 299}};

  page.purchase(weekly, 2);  // signed out: a message only
  EXPECT_EQ(guestAsked.count(), 0);
  EXPECT_EQ(checkouts.count(), 0);

  ASSERT_TRUE(drive(provider->createGuestAccountSilently()));
  ASSERT_TRUE(provider->isGuest());
  RecordingNavigation router;
  time->advanceMillis(1100);
  page.purchase(weekly, 2);
  EXPECT_EQ(guestAsked.count(), 1);
  EXPECT_TRUE(page.hasPendingPurchase());
  page.dropPendingPurchase();  // "cancel": nothing follows
  page.continueAsRegistered();
  EXPECT_TRUE(router.pushed.isEmpty());

  time->advanceMillis(1100);
  page.purchase(weekly, 2);
  page.continueAsRegistered();
  EXPECT_EQ(router.pushed, QStringList{"/register?from=purchase"});
  EXPECT_FALSE(page.hasPendingPurchase());
  router.closeLast(QVariant());  // back without an account: still a guest, no checkout
  EXPECT_EQ(checkouts.count(), 0);

  time->advanceMillis(1100);
  page.purchase(weekly, 2);
  page.continueAsRegistered();
  signInDemo();  // registered meanwhile
  router.closeLast(QVariant());
  ASSERT_EQ(checkouts.count(), 1);
  const QVariantMap args = checkouts.takeFirst().at(0).toMap();
  EXPECT_EQ(args["amount"].toLongLong(), 598);
  EXPECT_EQ(args["quantity"].toInt(), 2);
  EXPECT_EQ(args["product"].toMap()["id"].toString(), "101");

  // Signed in: straight to the checkout.
  time->advanceMillis(1100);
  page.purchase(weekly, 1);
  EXPECT_EQ(checkouts.count(), 1);
  EXPECT_EQ(guestAsked.count(), 3);
}

TEST_F(ShopStateTest, SheetsAreKeptUntilTheyCloseAndGoWithThePage) {
  auto tab = std::make_unique<ShopPageState>();
  QSignalSpy refused(tab.get(), &ShopPageState::methodRefused);
  QPointer<QObject> plan = new QObject;
  QPointer<QObject> checkout = new QObject;
  QPointer<QObject> left = new QObject;
  tab->adoptSheet(plan);
  tab->adoptSheet(checkout);
  tab->adoptSheet(left);
  EXPECT_EQ(tab->openSheetCount(), 3);
  tab->releaseSheet(plan);
  tab->checkoutClosed(checkout, QVariant(), true);  // the method was refused
  EXPECT_EQ(refused.count(), 1);
  EXPECT_EQ(tab->openSheetCount(), 1);
  // Closed here, outside any event's handling (as a timer moved on by hand closes a sheet): the
  // sheets go as the loop is driven, without a loop of their own.
  api::testing::drainEvents();
  EXPECT_TRUE(plan.isNull());
  EXPECT_TRUE(checkout.isNull());
  ASSERT_FALSE(left.isNull());
  tab.reset();  // the page goes: the sheet still open goes with it
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(left.isNull());
}

// Hidden while another tab shows, the purchase ends as it would with the page: the sheets go,
// the guest's question and a checkout waiting on the registration are dropped, and a sheet that
// closes meanwhile asks for nothing. Shown again, the state is a new page's.
TEST_F(ShopStateTest, HidingEndsThePurchaseAndShowingStartsOverAsANewPage) {
  QSignalSpy checkouts(&page, &ShopPageState::checkoutRequested);
  QSignalSpy refused(&page, &ShopPageState::methodRefused);
  const QVariantMap weekly{{"id", "101"}, {"price", 299}};
  ASSERT_TRUE(drive(provider->createGuestAccountSilently()));
  drive(provider->loadShopData());
  RecordingNavigation router;
  time->advanceMillis(1100);
  page.purchase(weekly, 1);
  page.continueAsRegistered();  // the registration page is open
  ASSERT_EQ(router.pushed.size(), 1);
  time->advanceMillis(1100);
  page.purchase(weekly, 2);  // and the guest's question
  ASSERT_TRUE(page.hasPendingPurchase());
  QPointer<QObject> plan = new QObject;
  QPointer<QObject> checkout = new QObject;
  page.adoptSheet(plan);
  page.adoptSheet(checkout);
  page.toggleBonusSection();

  page.hidden();
  EXPECT_FALSE(page.hasPendingPurchase());
  EXPECT_EQ(page.openSheetCount(), 0);
  page.checkoutClosed(checkout, QVariant(), true);
  EXPECT_EQ(refused.count(), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(plan.isNull());
  EXPECT_TRUE(checkout.isNull());
  signInDemo();  // registered meanwhile
  router.closeLast(QVariant());
  EXPECT_EQ(checkouts.count(), 0);

  page.shown();
  page.continueAsRegistered();  // nothing was waiting
  EXPECT_EQ(router.pushed.size(), 1);
  EXPECT_FALSE(page.bonusSectionExpanded());
  EXPECT_FALSE(page.lastUserKey().has_value());
  ShopPageState fresh;
  fresh.setProvider(provider.get());
  ASSERT_FALSE(fresh.cards().isEmpty());
  EXPECT_EQ(page.cards(), fresh.cards());
  EXPECT_EQ(page.bonusCards(), fresh.bonusCards());
  time->advanceMillis(1100);
  page.purchase(weekly, 1);  // signed in now: the flow works as on a new page
  EXPECT_EQ(checkouts.count(), 1);
}

TEST_F(ShopStateTest, CardTextsFollowTheProductsAndTheLanguage) {
  L10n catalogue;
  page.setCatalogue(&catalogue);
  EXPECT_TRUE(page.cards().isEmpty());
  QSignalSpy changes(&page, &ShopPageState::changed);
  drive(provider->loadShopData());
  ASSERT_EQ(page.cards().size(), 3);
  EXPECT_GE(changes.count(), 1);
  const QVariantMap weekly = page.cards()[0].toMap();
  EXPECT_EQ(weekly["id"].toString(), "101");
  EXPECT_FALSE(weekly["priceText"].toString().isEmpty());
  EXPECT_FALSE(weekly["periodText"].toString().isEmpty());
  const QVariantMap monthly = page.cards()[1].toMap();
  const QString englishPeriod = monthly["periodText"].toString();
  const QStringList englishFeatures = page.featureLines();
  ASSERT_FALSE(englishFeatures.isEmpty());
  changes.clear();
  ASSERT_TRUE(catalogue.setLocale(QStringLiteral("de")));
  EXPECT_GE(changes.count(), 1);
  const QVariantMap german = page.cards()[1].toMap();
  EXPECT_NE(german["periodText"].toString(), englishPeriod);
  EXPECT_EQ(german["priceText"], monthly["priceText"]);
  EXPECT_NE(page.featureLines(), englishFeatures);
}

// A product that cannot be sold as the service describes it (a negative price, a period of zero
// or less, a price no purchase can carry) is left out of the catalogue, the rest kept.
TEST_F(ShopStateTest, UnsellableProductsAreLeftOutOfTheCatalogue) {
  answerWith("POST", "/v1/public/product",
             R"({"code":0,"message":"","data":{"products":[)"
             R"({"id":"1","name":"Monthly","price":-999,"period":30},)"
             R"({"id":"2","name":"Monthly","price":999,"period":0},)"
             R"({"id":"3","name":"Monthly","price":999,"period":-30},)"
             R"({"id":"4","name":"Monthly","price":9223372036854775807,"period":30},)"
             R"({"id":"5","name":"Monthly","price":999,"period":30}],"total":5}})");
  time->advanceMillis(31000);  // past the start-up answer that later asks share
  drive(provider->fetchProducts());
  ASSERT_EQ(provider->products().size(), 1u);
  EXPECT_EQ(provider->products()[0]["id"], "5");
}

}  // namespace
}  // namespace velmora::shop
