// The wallet and orders pages as a user meets them: loaded offscreen over the real provider
// against the operator stand-in, found by their view keys and tapped.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/common/messenger/qrk_messenger.h"
#include "app/screens/shop/wallet_page_state.h"
#include "tests/app/screens/page_view_fixture.h"
#include "tools/operator-standin/service_data.h"

Q_IMPORT_QML_PLUGIN(Velmora_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_StatePlugin)
Q_IMPORT_QML_PLUGIN(Velmora_ShopPlugin)

namespace velmora::shop {
namespace {

using namespace state::testing;

class WalletViewTest : public screens::testing::PageViewTest {
 public:
  WalletViewTest() : PageViewTest(QStringLiteral("Shop")) {}

  // The withdrawal form's fields take their text in their inner input.
  void type(const QString& field, const QString& text) {
    QQuickItem* input = anywhere(field + "-input");
    ASSERT_NE(input, nullptr) << field.toStdString();
    input->setProperty("text", text);
  }
  int withdrawals() {
    int n = 0;
    for (const auto& r : logged(si::kApiHost, "/v1/wallet")) n += r.method == "PUT";
    return n;
  }
};

TEST_F(WalletViewTest, AMemberWithdrawsTheAvailableBalance) {
  startUp();
  signInDemo();
  // Tall enough for the whole withdrawal form without scrolling.
  load("WalletPage.qml", QSize(900, 1500));
  ASSERT_TRUE(shows("wallet-balance"));
  ASSERT_TRUE(shows("wallet-transaction-0"));
  auto* state = view->rootObject()->findChild<WalletPageState*>();
  ASSERT_NE(state, nullptr);
  QSignalSpy opened(state, &WalletPageState::openWithdrawal);
  tap(anywhere("wallet-withdraw-button"));
  ASSERT_TRUE(driveUntil([&] { return opened.size() == 1; }))
      << common::QrkMessenger::instance()->barMessage().toStdString();
  ASSERT_TRUE(shows("withdrawal-summary"))
      << common::QrkMessenger::instance()->barMessage().toStdString();
  // An empty form sends nothing.
  tap(anywhere("withdrawal-submit"));
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(withdrawals(), 0);
  type("withdrawal-name", "Ann Lee");
  type("withdrawal-account1", "062000");
  type("withdrawal-account2", "12345678");
  type("withdrawal-address", "1 George St");
  type("withdrawal-city", "Sydney");
  type("withdrawal-postal", "NSW");
  type("withdrawal-postal2", "2000");
  tap(anywhere("withdrawal-submit"));
  ASSERT_TRUE(driveUntil([&] { return withdrawals() == 1; }));
  ASSERT_TRUE(driveUntil([&] { return anywhere("withdrawal-summary") == nullptr; }))
      << "the sheet closes once the request was accepted";
}

// A reload that changes one transaction and adds another keeps every tile that stays (the same
// delegate, updated in place) and the list's scroll position.
TEST_F(WalletViewTest, AReloadUpdatesTheTransactionsInPlace) {
  startUp();
  signInDemo();
  load("WalletPage.qml", QSize(900, 520));
  ASSERT_TRUE(shows("wallet-transaction-4"));
  auto* state = view->rootObject()->findChild<WalletPageState*>();
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(state->transactions()->count(), 5);
  auto* scroll = qobject_cast<QQuickItem*>(anywhere("wallet-scroll"));
  ASSERT_NE(scroll, nullptr);
  auto bottomOf = [&] { return scroll->property("contentHeight").toReal() - scroll->height(); };
  // The column takes its height once laid out.
  ASSERT_TRUE(driveUntil([&] { return bottomOf() > 100; })) << "the list scrolls in this window";
  const qreal bottom = bottomOf();
  scroll->setProperty("contentY", bottom - 40);
  std::vector<QPointer<QQuickItem>> tiles;
  for (int i = 0; i < 5; ++i)
    tiles.emplace_back(anywhere(QStringLiteral("wallet-transaction-%1").arg(i)));
  for (const auto& t : tiles) ASSERT_FALSE(t.isNull());
  const QString oldAmount = tiles[1]->property("record").toMap().value("amountText").toString();

  const int64_t demo = standin().model().userByEmail(kDemoEmail)->id;
  standin().model().change([demo](si::OperatorState& s) {
    auto& list = si::walletOf(s, demo).transactions;
    for (auto& t : list)
      if (t["id"] == "txn_80004") t["amount"] = 650;
    list.push_back(si::Json{{"id", "txn_79999"},
                            {"type", "credit"},
                            {"reason", "deposit"},
                            {"amount", 1000},
                            {"status", "completed"},
                            {"description", "Wallet top-up"},
                            {"created_at", "2026-01-02T10:00:00Z"}});
    return 0;
  });
  drive(provider->loadWallet());
  ASSERT_TRUE(driveUntil([&] { return state->transactions()->count() == 6; }));
  tick();

  for (int i = 0; i < 5; ++i) {
    ASSERT_FALSE(tiles[i].isNull()) << "tile " << i << " was made anew";
    EXPECT_EQ(tiles[i]->objectName(), QStringLiteral("wallet-transaction-%1").arg(i));
  }
  EXPECT_NE(oldAmount, "+A$6.50");
  EXPECT_EQ(tiles[1]->property("record").toMap().value("amountText").toString(), "+A$6.50");
  EXPECT_TRUE(shows("wallet-transaction-5"));
  EXPECT_EQ(scroll->property("contentY").toReal(), bottom - 40);
}

TEST_F(WalletViewTest, TheOrdersPageListsTheMembersOrders) {
  startUp();
  signInDemo();
  load("OrdersPage.qml");
  ASSERT_TRUE(driveUntil([&] { return !provider->orders().empty(); }));
  const QString first =
      QString::fromStdString(provider->orders().front().value("id", std::string()));
  ASSERT_TRUE(shows("order-card-" + first));
  EXPECT_EQ(anywhere("orders-total-count")->property("text").toString(),
            QString::number(provider->orders().size()));
  tap(anywhere("orders-filter-pending"));
  ASSERT_TRUE(driveUntil([&] { return provider->orderFilter() == "pending"; }));
}

// A reload in which one order changed its status keeps every card (updated in place).
TEST_F(WalletViewTest, AReloadUpdatesTheOrderCardsInPlace) {
  startUp();
  signInDemo();
  load("OrdersPage.qml");
  ASSERT_TRUE(shows("order-card-60003"));
  ASSERT_TRUE(shows("order-card-60002"));
  QPointer<QQuickItem> paid = anywhere("order-card-60002");
  QPointer<QQuickItem> unpaid = anywhere("order-card-60003");
  EXPECT_EQ(unpaid->property("record").toMap().value("statusLabel").toString(), "Pending");
  standin().model().change([](si::OperatorState& s) {
    for (auto& o : s.service.orders)
      if (o.id == 60003) o.status = "completed";
    return 0;
  });
  drive(provider->loadOrders());
  ASSERT_TRUE(driveUntil([&] {
    return !unpaid.isNull() &&
           unpaid->property("record").toMap().value("statusLabel").toString() == "Completed";
  })) << "the card of the changed order was made anew";
  EXPECT_FALSE(paid.isNull());
  EXPECT_EQ(paid, anywhere("order-card-60002"));
}

}  // namespace
}  // namespace velmora::shop
