// The wallet and orders pages as a user meets them: loaded offscreen over the real provider
// against the operator stand-in, found by their view keys and tapped.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QSignalSpy>
#include <functional>

#include "app/api/service/session_prompt_hook.h"
#include "app/common/messenger/qrk_messenger.h"
#include "app/screens/shop/wallet_orders_rules.h"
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
  // Opens the withdrawal sheet of the demo member's wallet page, tall enough for the whole
  // withdrawal form without scrolling.
  void openWithdrawal() {
    load("WalletPage.qml", QSize(900, 1500));
    ASSERT_TRUE(shows("wallet-balance"));
    ASSERT_TRUE(shows("wallet-transaction-0"));
    auto* state = view->rootObject()->findChild<WalletPageState*>();
    ASSERT_NE(state, nullptr);
    QSignalSpy opened(state, &WalletPageState::openWithdrawal);
    tap(anywhere("wallet-withdraw-button"));
    ASSERT_TRUE(driveUntil([&] { return opened.size() == 1; }))
        << common::QrkMessenger::instance()->barMessage().toStdString();
    ASSERT_TRUE(shows("withdrawal-summary"));
  }
  void fillAudForm() {
    type("withdrawal-name", "Ann Lee");
    type("withdrawal-account1", "062000");
    type("withdrawal-account2", "12345678");
    type("withdrawal-address", "1 George St");
    type("withdrawal-city", "Sydney");
    type("withdrawal-postal", "NSW");
    type("withdrawal-postal2", "2000");
  }
  QString errorUnder(const QString& field) {
    QQuickItem* f = anywhere(field);
    return f ? f->property("error").toString() : QStringLiteral("(no field)");
  }
  // The order cards that exist (made by the list), whatever their position.
  int orderCards() {
    int n = 0;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
      if (i->objectName().startsWith(QLatin1String("order-card-"))) ++n;
      for (QQuickItem* c : i->childItems()) walk(c);
    };
    walk(view->contentItem());
    return n;
  }
  QVariantMap cardRecord(const QString& id) {
    QQuickItem* card = anywhere("order-card-" + id);
    return card ? card->property("record").toMap() : QVariantMap();
  }
  static std::string ordersBody(const std::string& orders) {
    return R"({"code":0,"message":"","data":{"orders":[)" + orders + R"(],"total":0}})";
  }
};

TEST_F(WalletViewTest, AMemberWithdrawsTheAvailableBalance) {
  startUp();
  signInDemo();
  ASSERT_NO_FATAL_FAILURE(openWithdrawal());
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
  for (int i = 0; i < 5; ++i) tick();
  // Near the end of the list, as a user who scrolled down would be.
  QMetaObject::invokeMethod(scroll, "positionViewAtEnd");
  scroll->setProperty("contentY", scroll->property("contentY").toReal() - 40);
  std::vector<QPointer<QQuickItem>> tiles;
  for (int i = 0; i < 5; ++i)
    tiles.emplace_back(anywhere(QStringLiteral("wallet-transaction-%1").arg(i)));
  for (const auto& t : tiles) ASSERT_FALSE(t.isNull());
  const QString oldAmount = tiles[1]->property("record").toMap().value("amountText").toString();
  // Where a tile sits in the view: a list view may move its content's origin as it measures
  // its rows, so the scroll position is judged by what the user sees.
  auto shownAt = [&](QQuickItem* tile) { return tile->mapToItem(scroll, QPointF(0, 0)).y(); };
  tick();
  const qreal tileAt = shownAt(tiles[2]);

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
  EXPECT_EQ(shownAt(tiles[2]), tileAt);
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

// Without the catalogue every order would read as nameless and free: the page loads it, and an
// order whose amount stays unknown shows no figure rather than A$0.00.
TEST_F(WalletViewTest, TheOrdersPageLoadsTheCatalogueAndNeverShowsAMadeUpZero) {
  startUp();
  signInDemo();
  ASSERT_TRUE(provider->products().empty());
  load("OrdersPage.qml");
  ASSERT_TRUE(shows("order-card-60002"));
  ASSERT_TRUE(driveUntil([&] { return !provider->products().empty(); }))
      << "the page loads the catalogue";
  ASSERT_TRUE(driveUntil([&] {
    return cardRecord("60002").value("amountText").toString() != OrdersPageState::unknownFigure();
  }));
  EXPECT_TRUE(cardRecord("60002").value("amountText").toString().startsWith("A$"));
  EXPECT_NE(cardRecord("60002").value("amountText").toString(), "A$0.00");
  EXPECT_FALSE(cardRecord("60002").value("productName").toString().isEmpty());

  // A product the catalogue does not hold: its amount is not known, and it is not a zero.
  answerWith("GET", "/v1/order",
             ordersBody(R"({"id":"x","product_id":"999","amount":1,"status":"completed"})"));
  drive(provider->loadOrders());
  ASSERT_TRUE(shows("order-card-x"));
  EXPECT_EQ(cardRecord("x").value("amountText").toString(), OrdersPageState::unknownFigure());
  EXPECT_EQ(anywhere("orders-total-spent")->property("text").toString(),
            OrdersPageState::unknownFigure());
}

// A thousand orders: the list makes the cards on screen, not one per order, and still reaches
// the last one.
TEST_F(WalletViewTest, AThousandOrdersOpenWithoutAThousandCards) {
  startUp();
  signInDemo();
  std::string orders;
  for (int i = 0; i < 1000; ++i) {
    if (i) orders += ",";
    orders +=
        R"({"id":"o)" + std::to_string(i) +
        R"(","product_id":"101","amount":1,"status":"completed","created_at":"2026-01-01T10:00:00Z"})";
  }
  answerWith("GET", "/v1/order", ordersBody(orders));
  load("OrdersPage.qml");
  ASSERT_TRUE(shows("order-card-o0"));
  auto* list = qobject_cast<QQuickItem*>(anywhere("orders-list"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->property("count").toInt(), 1000);
  EXPECT_LT(orderCards(), 40);
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  ASSERT_TRUE(shows("order-card-o999"));
  EXPECT_LT(orderCards(), 40);
}

// The service's own word for each order: a cancelled one reads "Cancelled" in its own colour,
// only an order that is exactly "pending" counts under Pending and can be cancelled, and only
// completed orders are money spent.
TEST_F(WalletViewTest, OrderStatusesDecideLabelsChipsCancellingAndTheTotal) {
  startUp();
  signInDemo();
  drive(provider->fetchProducts());
  answerWith("GET", "/v1/order",
             ordersBody(R"({"id":"a","product_id":"102","amount":1,"status":"completed"},)"
                        R"({"id":"b","product_id":"102","amount":1,"status":"cancelled"},)"
                        R"({"id":"c","product_id":"102","amount":1,"status":"pending"},)"
                        R"({"id":"d","product_id":"102","amount":1,"status":"refunded"},)"
                        R"({"id":"e","product_id":"102","amount":2,"status":"PENDING"})"));
  load("OrdersPage.qml");
  ASSERT_TRUE(shows("order-card-e"));
  struct Row {
    const char* id;
    const char* label;
    bool cancellable;
  } rows[] = {{"a", "Completed", false},
              {"b", "Cancelled", false},
              {"c", "Pending", true},
              {"d", "Refunded", false},
              {"e", "Pending", false}};
  for (const Row& r : rows) {
    const QVariantMap record = cardRecord(r.id);
    EXPECT_EQ(record.value("statusLabel").toString(), r.label) << r.id;
    EXPECT_EQ(record.value("cancellable").toBool(), r.cancellable) << r.id;
  }
  EXPECT_EQ(QColor(cardRecord("b").value("statusColour").toString()), QColor(kCancelledColour));
  EXPECT_NE(cardRecord("b").value("statusColour"), cardRecord("c").value("statusColour"));
  EXPECT_EQ(anywhere("orders-total-spent")->property("text").toString(), "A$9.99");
  auto* state = view->rootObject()->findChild<OrdersPageState*>();
  ASSERT_NE(state, nullptr);
  for (const QVariant& chip : state->chips()) {
    const QVariantMap c = chip.toMap();
    if (c["value"] == "pending" || c["value"] == "completed") {
      EXPECT_EQ(c["count"].toInt(), 1) << c["value"].toString().toStdString();
    }
  }
}

// A load that fails shows the error view with the reason; Retry loads again and lists them.
TEST_F(WalletViewTest, AFailedOrderLoadShowsTheErrorAndRetryLoads) {
  startUp();
  signInDemo();
  fault(std::string(si::kApiHost), "GET", "/v1/order",
        si::limited(si::textFault(500, R"({"code":500,"message":"Orders are resting"})",
                                  "application/json"),
                    1));
  load("OrdersPage.qml");
  ASSERT_TRUE(shows("orders-error"));
  EXPECT_EQ(anywhere("orders-error-text")->property("text").toString(), "Orders are resting");
  EXPECT_EQ(orderCards(), 0);
  tap(anywhere("orders-retry"));
  ASSERT_TRUE(shows("order-card-60002"));
  EXPECT_FALSE(anywhere("orders-error")->isVisible());
}

// A field's message goes as soon as the field is valid; the others stay until they are.
TEST_F(WalletViewTest, AWithdrawalFieldLosesItsMessageOnceValid) {
  startUp();
  signInDemo();
  ASSERT_NO_FATAL_FAILURE(openWithdrawal());
  tap(anywhere("withdrawal-submit"));
  ASSERT_TRUE(driveUntil([&] { return !errorUnder("withdrawal-name").isEmpty(); }));
  ASSERT_FALSE(errorUnder("withdrawal-account1").isEmpty());
  type("withdrawal-name", "Ann Lee");
  tick();
  EXPECT_EQ(errorUnder("withdrawal-name"), "");
  EXPECT_FALSE(errorUnder("withdrawal-account1").isEmpty());
  type("withdrawal-account1", "062000");
  tick();
  EXPECT_EQ(errorUnder("withdrawal-account1"), "");
  EXPECT_FALSE(errorUnder("withdrawal-city").isEmpty());
  EXPECT_EQ(withdrawals(), 0);
}

// The payout happened but its answer came back as a server error: the wallet is read again, the
// sheet closes with the success message and the new figures, and nothing is sent twice.
TEST_F(WalletViewTest, AWithdrawalWhoseAnswerWasLostShowsWhatHappened) {
  startUp();
  signInDemo();
  ASSERT_NO_FATAL_FAILURE(openWithdrawal());
  const QString before = anywhere("wallet-balance")->property("text").toString();
  fault(
      std::string(si::kApiHost), "PUT", "/v1/wallet",
      si::limited(
          si::textFault(500, R"({"code":500,"message":"Internal error"})", "application/json"), 1));
  fillAudForm();
  tap(anywhere("withdrawal-submit"));
  ASSERT_TRUE(driveUntil([&] { return withdrawals() == 1; }));
  ASSERT_TRUE(driveUntil([&] { return anywhere("withdrawal-summary") == nullptr; }))
      << common::QrkMessenger::instance()->barMessage().toStdString();
  ASSERT_TRUE(driveUntil(
      [&] { return anywhere("wallet-balance")->property("text").toString() != before; }));
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(withdrawals(), 1);
}

// A wallet refresh that the service refuses with 401 raises the session-expired prompt, as a
// refused membership check does.
TEST_F(WalletViewTest, AWalletRefreshRefusedBy401RaisesTheSessionPrompt) {
  startUp();
  signInDemo();
  int prompts = 0;
  api::setSessionPromptHook([&prompts] { ++prompts; });
  fault(std::string(si::kApiHost), "GET", "/v1/wallet",
        si::textFault(401, R"({"code":401,"message":"Unauthorized"})", "application/json"));
  load("WalletPage.qml");
  const bool raised = driveUntil([&] { return prompts > 0; });
  api::setSessionPromptHook({});
  EXPECT_TRUE(raised);
}

// The commission breakdown opens the dialog that explains Clearing; Close closes it.
TEST_F(WalletViewTest, TheCommissionBreakdownExplainsClearing) {
  startUp();
  signInDemo();
  load("WalletPage.qml", QSize(900, 900));
  ASSERT_TRUE(shows("wallet-commission-breakdown"));
  ASSERT_TRUE(shows("wallet-commission-info"));
  tap(anywhere("wallet-commission-breakdown"));
  ASSERT_TRUE(shows("wallet-commission-dialog-close"));
  EXPECT_EQ(anywhere("wallet-commission-dialog-title")->property("text").toString(),
            "Commission balance");
  tap(anywhere("wallet-commission-dialog-close"));
  ASSERT_TRUE(driveUntil([&] { return anywhere("wallet-commission-dialog-title") == nullptr; }));
}

}  // namespace
}  // namespace velmora::shop
