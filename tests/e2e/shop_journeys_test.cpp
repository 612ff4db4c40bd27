// Whole-app journeys of the shop: a signed-in member buys a package with the wallet balance and
// with a card through the stand-in's processor, and the membership grows by the package's
// period; a guest is sent to register before paying.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/common/async/spawn.h"
#include "app/common/time/date_time.h"
#include "app/screens/shop/payment_sheet_state.h"
#include "app/shell/app_root_state.h"
#include "app/state/api_provider.h"
#include "tests/e2e/app_harness.h"
#include "tools/operator-standin/hosts.h"
#include "tools/operator-standin/service_data.h"
#include "tools/operator-standin/standin.h"

namespace velmora::e2e {
namespace {

namespace si = velmora::standin;

void signInDemo(AppHarness& app) {
  bool done = false, ok = false;
  auto run = [](state::ApiProvider* api, bool* finished, bool* signedIn) -> QCoro::Task<> {
    *signedIn = co_await api->login(QStringLiteral("demo@velmora.test"),
                                    QString::fromUtf8(si::kDemoUserPassword));
    *finished = true;
  };
  common::spawn(run(app.apiProvider(), &done, &ok), QStringLiteral("[E2E] sign-in"));
  ASSERT_TRUE(app.waitUntil([&] { return done; }, 20000));
  ASSERT_TRUE(ok);
}

// The member's expiry as the service holds it, in whole seconds since the epoch.
int64_t demoExpirySeconds() {
  const int64_t id = AppHarness::standin().model().userByEmail("demo@velmora.test")->id;
  return AppHarness::standin().model().read([id](const si::OperatorState& s) {
    for (const auto& m : s.memberships)
      if (m.userId == id) {
        const auto t = common::DateTime::parseIso8601(QString::fromStdString(m.expiredAt),
                                                      common::DateTime::NoZone::Utc);
        return t ? t->millisSinceEpoch() / 1000 : int64_t(0);
      }
    return int64_t(0);
  });
}

void openCheckoutFor(AppHarness& app, const char* product) {
  app.go("/shop");
  app.settle();
  ASSERT_TRUE(app.waitFor(QStringLiteral("shop-product-") + QLatin1String(product), 20000));
  app.settle();
  ASSERT_TRUE(app.tap(QStringLiteral("shop-product-") + QLatin1String(product)));
  ASSERT_TRUE(app.waitFor("plan_sheet_buy"));
  app.settle();
  ASSERT_TRUE(app.tap("plan_sheet_buy"));
  ASSERT_TRUE(app.waitFor("payment_methods", 20000));
  app.settle();
}

TEST(ShopJourneys, AMemberBuysAWeekWithTheWalletBalance) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  signInDemo(app);
  // The balance the checkout offers is the wallet's, as the wallet page last loaded it.
  bool loaded = false;
  auto load = [](state::ApiProvider* api, bool* done) -> QCoro::Task<> {
    co_await api->loadWallet();
    *done = true;
  };
  common::spawn(load(app.apiProvider(), &loaded), QStringLiteral("[E2E] wallet"));
  ASSERT_TRUE(app.waitUntil([&] { return loaded; }));
  ASSERT_GT(app.apiProvider()->availableBalance(), 299);
  const int64_t before = demoExpirySeconds();
  openCheckoutFor(app, "101");
  // The methods are the order's: their tiles come once the service has made it.
  ASSERT_TRUE(app.waitFor("payment-method-balance", 20000));
  // The tiles are placed a frame after they appear: until then they lie on one another.
  app.settle();
  ASSERT_TRUE(app.tap("payment-method-balance"));
  ASSERT_TRUE(app.tap("payment_primary_button"));
  EXPECT_TRUE(app.waitFor("payment_success_page", 20000));
  EXPECT_TRUE(app.waitForText("Purchase successful", 20000));
  EXPECT_EQ(demoExpirySeconds() - before, 7 * 86400);
}

TEST(ShopJourneys, AMemberBuysAMonthByCard) {
  shop::PaymentSheetState::setProcessorOriginForTesting(
      QStringLiteral("https://") +
      QString::fromUtf8(si::kCardProcessorHost.data(), qsizetype(si::kCardProcessorHost.size())));
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  signInDemo(app);
  const int64_t before = demoExpirySeconds();
  openCheckoutFor(app, "102");
  // The methods are the order's: their tiles come once the service has made it.
  ASSERT_TRUE(app.waitFor("payment-method-card", 20000));
  app.settle();
  ASSERT_TRUE(app.tap("payment-method-card"));
  ASSERT_TRUE(app.tap("payment_primary_button"));
  ASSERT_TRUE(app.waitFor("card_number_field"));
  ASSERT_TRUE(app.type("card_number_field", "4242424242424242"));
  EXPECT_EQ(app.textOf("card_number_field"), "4242 4242 4242 4242");
  ASSERT_TRUE(app.type("card_expiry_field", "1230"));
  ASSERT_TRUE(app.type("card_cvc_field", "123"));
  ASSERT_TRUE(app.tap("payment_primary_button"));
  // The card settles at the first status check, one 15-second window later.
  EXPECT_TRUE(app.waitFor("payment_success_page", 40000));
  EXPECT_TRUE(app.waitForText("Purchase successful", 20000));
  EXPECT_EQ(demoExpirySeconds() - before, 30 * 86400);
  shop::PaymentSheetState::setProcessorOriginForTesting(QString());
}

TEST(ShopJourneys, AGuestIsSentToRegisterBeforePaying) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(app.apiProvider()->isGuest());
  app.go("/shop");
  ASSERT_TRUE(app.waitFor("shop-product-101", 20000));
  app.settle();
  ASSERT_TRUE(app.tap("shop-product-101"));
  ASSERT_TRUE(app.waitFor("plan_sheet_buy"));
  app.settle();
  ASSERT_TRUE(app.tap("plan_sheet_buy"));
  ASSERT_TRUE(app.waitFor("guest_purchase_dialog"));
  app.settle();
  ASSERT_TRUE(app.tap("guest_dialog_create"));
  EXPECT_TRUE(app.waitUntil([&] { return app.location().startsWith("/register"); }));
  EXPECT_FALSE(app.isShown("payment_sheet"));
}

// A member who has not opened the wallet page yet opens the checkout: the balance tile loads
// the wallet and offers the balance, which is enough for a week.
TEST(ShopJourneys, TheCheckoutKnowsTheBalanceBeforeTheWalletPageWasOpened) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  signInDemo(app);
  ASSERT_FALSE(app.apiProvider()->walletKnown());
  openCheckoutFor(app, "101");
  ASSERT_TRUE(app.waitFor("payment-method-balance", 20000));
  ASSERT_TRUE(app.waitUntil([&] { return app.apiProvider()->walletKnown(); }, 20000));
  // Found again on every look: the method tiles are made anew when the sheet's state changes.
  ASSERT_TRUE(app.waitUntil(
      [&] {
        QQuickItem* tile = app.find("payment-method-balance");
        return tile != nullptr && tile->property("enabledTile").toBool();
      },
      20000));
  EXPECT_FALSE(app.showsText("Insufficient balance"));
  EXPECT_TRUE(app.showsText("Balance: A$10.50"));
  app.settle();
  ASSERT_TRUE(app.tap("payment-method-balance"));
  ASSERT_TRUE(app.tap("payment_primary_button"));
  EXPECT_TRUE(app.waitFor("payment_success_page", 20000));
}

}  // namespace
}  // namespace velmora::e2e
