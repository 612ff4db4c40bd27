// Whole-app journeys of the wallet and the orders: a member opens the wallet from the profile,
// has a payout to Alipay refused by the service (the message shown, the form kept as typed),
// then withdraws to a Hong Kong bank account; and a member buys a package in the shop and
// finds its order, completed with its total, on the orders page.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/common/async/spawn.h"
#include "app/common/messenger/qrk_messenger.h"
#include "app/state/api_provider.h"
#include "tests/e2e/app_harness.h"
#include "tools/operator-standin/hosts.h"
#include "tools/operator-standin/service_data.h"
#include "tools/operator-standin/standin.h"

namespace velmora::e2e {
namespace {

namespace si = velmora::standin;
using common::Json;

// Tall enough that the withdrawal sheet's form and the currency list fit without scrolling.
HarnessOptions tallWindow() {
  HarnessOptions options;
  options.windowSize = QSize(1165, 1300);
  return options;
}

// The header's notice bell may open the newest unseen notice over the page: close it.
void closeNoticePopup(AppHarness& app) {
  if (app.waitUntil([&] { return app.isShown("notice-popup-close-button"); }, 3000)) {
    app.settle(400);
    app.tap("notice-popup-close-button");
    app.waitUntil([&] { return !app.isShown("notice-popup-close-button"); }, 3000);
    app.settle(300);
  }
}

// The profile tab, then one of its entries.
void openFromProfile(AppHarness& app, const QString& entry) {
  app.go("/profile");
  ASSERT_TRUE(app.waitFor(entry, 20000));
  closeNoticePopup(app);
  app.settle();
  ASSERT_TRUE(app.tap(entry));
}

// The withdrawal requests the stand-in received, oldest first.
std::vector<Json> withdrawalBodies() {
  std::vector<Json> out;
  for (const si::LoggedRequest& r : AppHarness::standin().requests().entries({}, "/v1/wallet"))
    if (r.method == "PUT") out.push_back(Json::parse(r.body, nullptr, false));
  return out;
}

// Every text shown inside an item, in tree order.
QStringList textsUnder(QQuickItem* item) {
  QStringList out;
  if (item == nullptr) return out;
  const QVariant text = item->property("text");
  if (text.isValid() && item->isVisible() && !text.toString().isEmpty())
    out << AppHarness::readText(item);
  for (QQuickItem* child : item->childItems()) out << textsUnder(child);
  return out;
}

void chooseCurrency(AppHarness& app, const QString& code) {
  ASSERT_TRUE(app.tap("withdrawal-currency"));
  ASSERT_TRUE(app.waitFor("withdrawal-currency-" + code));
  app.settle();
  ASSERT_TRUE(app.tap("withdrawal-currency-" + code));
  ASSERT_TRUE(app.waitUntil([&] { return !app.isShown("withdrawal-currency-" + code); }));
  app.settle();
}

TEST(WalletJourneys, AMemberHasOnePayoutRefusedAndWithdrawsInAnotherCurrency) {
  AppHarness app(tallWindow());
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(app.signInDemo());
  openFromProfile(app, "profile-wallet-entry");
  ASSERT_TRUE(app.waitForLocation("/wallet"));
  ASSERT_TRUE(app.waitFor("wallet-transaction-4", 20000));
  // 12.50 in all, 2.00 of it still clearing.
  EXPECT_EQ(app.textOf("wallet-balance"), "A$12.50");
  // Shown once its column is laid out, with the frame after the figures came.
  EXPECT_TRUE(app.waitFor("wallet-commission-breakdown"));
  AppHarness::standin().requests().clear();
  app.settle();

  ASSERT_TRUE(app.tap("wallet-withdraw-button"));
  ASSERT_TRUE(app.waitFor("withdrawal-summary", 20000))
      << common::QrkMessenger::instance()->barMessage().toStdString();
  app.settle();

  // Alipay: a name and an account only; the service takes a phone number or an e-mail address.
  chooseCurrency(app, "CNY");
  EXPECT_FALSE(app.isShown("withdrawal-address"));
  EXPECT_FALSE(app.isShown("withdrawal-city"));
  ASSERT_TRUE(app.type("withdrawal-name-input", "Zhang Wei"));
  ASSERT_TRUE(app.type("withdrawal-account1-input", "zhangwei"));
  ASSERT_TRUE(app.tap("withdrawal-submit"));
  EXPECT_TRUE(
      app.waitForText("The Alipay account must be a phone number or an e-mail address", 20000));
  ASSERT_EQ(withdrawalBodies().size(), 1u);
  EXPECT_EQ(withdrawalBodies()[0]["target_currency"], "CNY");
  EXPECT_EQ(withdrawalBodies()[0]["account"], "zhangwei");
  // The sheet stays with the form as typed, and nothing was sent again.
  EXPECT_TRUE(app.isShown("withdrawal-summary"));
  EXPECT_EQ(app.textOf("withdrawal-name-input"), "Zhang Wei");
  EXPECT_EQ(app.textOf("withdrawal-account1-input"), "zhangwei");
  app.settle(600);
  EXPECT_EQ(withdrawalBodies().size(), 1u);

  // A Hong Kong bank account: bank code and account number, then the holder's address.
  chooseCurrency(app, "HKD");
  EXPECT_EQ(app.textOf("withdrawal-account1-input"), "");
  ASSERT_TRUE(app.isShown("withdrawal-address"));
  ASSERT_TRUE(app.type("withdrawal-account1-input", "004"));
  ASSERT_TRUE(app.type("withdrawal-account2-input", "123456789"));
  ASSERT_TRUE(app.type("withdrawal-address-input", "18 Harbour Road"));
  ASSERT_TRUE(app.type("withdrawal-city-input", "Hong Kong"));
  ASSERT_TRUE(app.type("withdrawal-postal-input", "999077"));
  ASSERT_TRUE(app.tap("withdrawal-submit"));
  EXPECT_TRUE(app.waitForMessage("Withdrawal request submitted successfully", 20000));
  EXPECT_TRUE(app.waitUntil([&] { return !app.isShown("withdrawal-summary"); }));
  const std::vector<Json> sent = withdrawalBodies();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], (Json{{"name", "Zhang Wei"},
                           {"account", "004 123456789"},
                           {"address", "18 Harbour Road"},
                           {"city", "Hong Kong"},
                           {"post", "999077"},
                           {"target_currency", "HKD"}}));

  // The page reloads: the available 10.50 has left, the withdrawal heads the list.
  EXPECT_TRUE(app.waitUntil([&] { return app.textOf("wallet-balance") == "A$2.00"; }, 20000));
  EXPECT_TRUE(app.waitFor("wallet-transaction-5"));
  // The list's rows are made as the list lays itself out: the head row is read until it shows.
  QStringList first;
  EXPECT_TRUE(app.waitUntil([&] {
    first = textsUnder(app.find("wallet-transaction-0"));
    return first.contains("Withdraw") && first.contains("-A$10.50");
  })) << first.join(" | ").toStdString();
}

TEST(WalletJourneys, AMemberFindsTheOrderOfAPurchaseMadeInTheShop) {
  AppHarness app(tallWindow());
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(app.signInDemo());
  // The checkout offers the balance the wallet last loaded.
  bool loaded = false;
  auto load = [](state::ApiProvider* api, bool* done) -> QCoro::Task<> {
    co_await api->loadWallet();
    *done = true;
  };
  common::spawn(load(app.apiProvider(), &loaded), QStringLiteral("[E2E] wallet"));
  ASSERT_TRUE(app.waitUntil([&] { return loaded; }));

  app.go("/shop");
  ASSERT_TRUE(app.waitFor("shop-product-101", 20000));
  closeNoticePopup(app);
  app.settle();
  ASSERT_TRUE(app.tap("shop-product-101"));
  ASSERT_TRUE(app.waitFor("plan_sheet_buy"));
  app.settle();
  ASSERT_TRUE(app.tap("plan_sheet_buy"));
  ASSERT_TRUE(app.waitFor("payment_methods", 20000));
  app.settle();
  // The methods are the order's: their tiles come once the service has made it.
  ASSERT_TRUE(app.waitFor("payment-method-balance", 20000));
  ASSERT_TRUE(app.tap("payment-method-balance"));
  ASSERT_TRUE(app.tap("payment_primary_button"));
  ASSERT_TRUE(app.waitForText("Purchase successful", 20000));

  // The service's newest order of the member is the one just paid.
  const int64_t demo = AppHarness::standin().model().userByEmail("demo@velmora.test")->id;
  const auto [orderId, count] =
      AppHarness::standin().model().read([demo](const si::OperatorState& s) {
        int64_t newest = 0;
        int n = 0;
        for (const si::OrderRecord& o : s.service.orders)
          if (o.userId == demo) {
            newest = o.id;
            ++n;
          }
        return std::pair<QString, int>(QString::number(newest), n);
      });

  app.go("/dashboard");
  app.settle();
  openFromProfile(app, "profile-orders-entry");
  ASSERT_TRUE(app.waitForLocation("/order"));
  ASSERT_TRUE(app.waitFor("order-card-" + orderId, 20000));
  app.settle();
  EXPECT_EQ(app.textOf("orders-total-count"), QString::number(count));
  const QStringList card = textsUnder(app.find("order-card-" + orderId));
  EXPECT_TRUE(card.contains("Weekly Package")) << card.join(" | ").toStdString();
  EXPECT_TRUE(card.contains("Completed")) << card.join(" | ").toStdString();
  EXPECT_TRUE(card.contains("A$2.99")) << card.join(" | ").toStdString();
  EXPECT_TRUE(card.contains(orderId)) << card.join(" | ").toStdString();

  // Its details: the id and the status, and only "Close" for a paid order.
  ASSERT_TRUE(app.tap("order-card-" + orderId));
  EXPECT_TRUE(app.waitForText("Order Details"));
  EXPECT_TRUE(app.waitForText(orderId));
  EXPECT_FALSE(app.isShown("order-cancel-button"));
}

// The commission breakdown on the wallet explains Clearing in its own dialog.
TEST(WalletJourneys, AMemberReadsWhatClearingMeans) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(app.signInDemo());
  openFromProfile(app, "profile-wallet-entry");
  ASSERT_TRUE(app.waitForLocation("/wallet"));
  ASSERT_TRUE(app.waitFor("wallet-commission-breakdown", 20000));
  app.settle();
  ASSERT_TRUE(app.tap("wallet-commission-breakdown"));
  ASSERT_TRUE(app.waitFor("wallet-commission-dialog-close"));
  EXPECT_EQ(app.textOf("wallet-commission-dialog-title"), "Commission balance");
  const QString text = app.textOf("wallet-commission-dialog-text");
  EXPECT_TRUE(text.contains("stays in Clearing") && text.contains("125 days") &&
              text.contains("at least 500 AUD available"))
      << text.toStdString();
  app.settle();
  ASSERT_TRUE(app.tap("wallet-commission-dialog-close"));
  EXPECT_TRUE(app.waitUntil([&] { return !app.isShown("wallet-commission-dialog-close"); }));
  EXPECT_TRUE(app.isShown("wallet-balance"));
}

// The orders cannot be loaded at first: the page says so with the reason, and Retry lists them.
TEST(WalletJourneys, AMemberRetriesOrdersThatFailedToLoad) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(app.signInDemo());
  si::Fault failure =
      si::textFault(500, R"({"code":500,"message":"Orders are resting"})", "application/json");
  failure.times = 1;
  AppHarness::standin().faults().set({std::string(si::kApiHost), "GET", "/v1/order", failure});
  openFromProfile(app, "profile-orders-entry");
  ASSERT_TRUE(app.waitForLocation("/order"));
  ASSERT_TRUE(app.waitFor("orders-error", 20000));
  EXPECT_TRUE(app.showsText("Something went wrong"));
  EXPECT_EQ(app.textOf("orders-error-text"), "Orders are resting");
  app.settle();
  ASSERT_TRUE(app.tap("orders-retry"));
  ASSERT_TRUE(app.waitFor("order-card-60002", 20000));
  EXPECT_FALSE(app.isShown("orders-error"));
}

}  // namespace
}  // namespace velmora::e2e
