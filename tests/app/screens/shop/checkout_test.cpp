// The checkout sheet's state machine against the operator stand-in over real HTTPS, in virtual
// time: order creation, each kind of payment (wallet, a payment page, card through the stand-in
// processor), the 1-second ticker and the 15-second status windows with their limit, promo
// codes, closing and retrying, and the faults this sheet must not have (a paid order
// cancelled, two status checks at once, a card request that never ends).
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "app/l10n/app_locale.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/l10n.h"
#include "app/screens/shop/payment_sheet_state.h"
#include "tests/app/state/provider_fixture.h"

namespace velmora::shop {
namespace {

using api::testing::qs;
using state::testing::ProviderTest;
namespace si = velmora::standin;
using PS = PaymentSheetState::PaymentState;

// The catalogue loads on the first call and the static pointer keeps it for the rest of the run,
// so the address passed to setCatalogue() stays good for every sheet a test makes.
const AppLocalizations& en() {
  static std::shared_ptr<const AppLocalizations> l =
      AppLocalizations::delegate.load(AppLocale(QStringLiteral("en"))).result();
  return *l;
}

// Product ids stay text because they go into the product map as they are and pendingOrders()
// compares them with std::to_string of an order's product number. Prices are passed separately in
// cents: 2.99 is 299.
constexpr const char* kWeekly = "101";     // 2.99
constexpr const char* kQuarterly = "103";  // 26.99; the demo wallet has 10.50 available
const std::string kApi(si::kApiHost);
const std::string kCards(si::kCardProcessorHost);

si::Fault serverError() {
  return si::textFault(500, R"({"code":500,"message":"Internal error"})", "application/json");
}

class CheckoutTest : public ProviderTest {
 public:
  std::unique_ptr<PaymentSheetState> sheet;
  // One entry for each closeRequested, in order: a map of results after a payment, an invalid
  // QVariant when the sheet closes unpaid. It is not emptied when a test replaces its sheet.
  std::vector<QVariant> closes;
  int refusedMethods = 0;

  void SetUp() override {
    ProviderTest::SetUp();
    startUp();
    signInDemo();
  }
  // The sheet holds a raw pointer to the fixture's provider, so it has to go before the base class
  // takes its own parts down.
  void TearDown() override {
    sheet.reset();
    ProviderTest::TearDown();
  }

  // Builds and fills in a sheet without starting it, so a test can still add faults or change a
  // setting before start() sends the order. A test that needs a second sheet resets the first one
  // beforehand; otherwise the new sheet would be constructed while the old one was still alive.
  void makeSheet(const char* productId, int64_t amount, int64_t balance, int quantity = 1) {
    sheet = std::make_unique<PaymentSheetState>();
    sheet->setProvider(provider.get());
    sheet->setCatalogue(&en());
    sheet->setProcessorOrigin(QStringLiteral("https://") + qs(si::kCardProcessorHost));
    sheet->setProduct({{"id", productId}});
    sheet->setAmount(amount);
    sheet->setBalance(balance);
    sheet->setQuantity(quantity);
    QObject::connect(sheet.get(), &PaymentSheetState::closeRequested,
                     [this](const QVariant& r) { closes.push_back(r); });
    QObject::connect(sheet.get(), &PaymentSheetState::methodNotAccepted,
                     [this] { ++refusedMethods; });
  }

  // Starts a sheet and waits until its order is there. An ASSERT that fails in here leaves only
  // this helper and the test body runs on, so the first failure reported is the one to read.
  void open(const char* productId, int64_t amount, int64_t balance = 1050) {
    makeSheet(productId, amount, balance);
    sheet->start();
    EXPECT_EQ(sheet->paymentState(), PS::processing);
    // Waits for the end of processing, not for selectMethod, so that a failed creation stops the
    // wait at once and the next line can print the sheet's error text.
    ASSERT_TRUE(driveUntil([&] { return sheet->paymentState() != PS::processing; }));
    ASSERT_EQ(sheet->paymentState(), PS::selectMethod) << sheet->errorTextShown().toStdString();
  }

  // Returns false when the limit runs out and reports nothing itself, so callers wrap it in
  // ASSERT_TRUE.
  bool waitFor(PS s, int limitMs = 15000) {
    return driveUntil([&] { return sheet->paymentState() == s; }, limitMs);
  }
  // Waits in real time, virtual time standing still: for steps that go through the card
  // processor's own client, whose request the fixture's pacing does not see.
  bool waitReal(PS s, int limitMs = 15000) {
    return velmora::testing::processEventsUntil([&] { return sheet->paymentState() == s; },
                                                limitMs);
  }

  // Lets `ms` of virtual time pass; while a request is out, time only moves at real pace, so
  // every request reaches the stand-in and is answered before the next window.
  void pass(int64_t ms) {
    const int64_t end = time->monotonicMillis() + ms;
    driveUntil([&] { return time->monotonicMillis() >= end && client->pendingRequests() == 0; },
               60000);
  }

  int statusChecks() { return count(kApi, "/v1/confirm/payment/*"); }
  int deletes() {
    int n = 0;
    // The pattern needs something after the slash, so creations, which go to the bare path, do not
    // match; the method test then leaves out other requests about a single order.
    for (const auto& r : logged(kApi, "/v1/order/*"))
      if (r.method == "DELETE") ++n;
    return n;
  }
  int orderCreations() {
    int n = 0;
    // The sheet also sends GET to this path to look for an order whose creation went unanswered;
    // counting POST alone keeps those lookups out.
    for (const auto& r : logged(kApi, "/v1/order"))
      if (r.method == "POST") ++n;
    return n;
  }
  void payWith(const QString& method) {
    sheet->selectMethod(method);
    // selectMethod() ignores a method whose tile is disabled, so this check stops the helper
    // before the button is pressed with nothing chosen.
    ASSERT_EQ(sheet->selectedMethod(), method);
    ASSERT_TRUE(sheet->primaryEnabled());
    sheet->primaryAction();
  }
  void answerStatus(const char* status, int times = -1) {
    answerWith("PUT", "/v1/confirm/payment/*",
               std::string(R"({"code":0,"message":"","data":{"status":")") + status + "\"}}",
               times);
  }
  // Gives an empty map both when nothing has closed and when the last close was unpaid, so a
  // lookup in it fails the expectation instead of reading past the end of the list.
  QVariantMap lastResult() { return closes.empty() ? QVariantMap() : closes.back().toMap(); }
};

TEST_F(CheckoutTest, OpeningCreatesTheOrderAndOffersItsKnownMethods) {
  open(kWeekly, 299);
  EXPECT_EQ(orderCreations(), 1);
  EXPECT_FALSE(sheet->orderId()->isEmpty());
  EXPECT_EQ(sheet->publishableKey(), QString::fromUtf8(si::kPublishableKey));
  QStringList tiles;
  for (const QVariant& t : sheet->methodTiles()) tiles << t.toMap()["id"].toString();
  // The order of the ids matters here as well as the set: QStringList compares element by element.
  EXPECT_EQ(tiles,
            QStringList({"balance", "card", "alipay", "wechat_pay", "link", "au_becs_debit"}));
  EXPECT_FALSE(sheet->primaryEnabled());  // until a tile is chosen
}

TEST_F(CheckoutTest, EachMethodTileHasItsOwnTitleMarkAndNote) {
  open(kWeekly, 299, 1050);
  struct Row {
    const char* id;
    const char* title;
    const char* subtitle;
    const char* letter;
    bool brands;
  };
  const Row rows[] = {
      {"balance", "Wallet Balance", "Balance: ", "", false},
      {"card", "Credit Card", "", "", true},
      {"alipay", "Alipay", "", "", false},
      {"wechat_pay", "WeChat Pay", "", "", false},
      {"link", "Link", "Fast checkout by Stripe", "", false},
      {"au_becs_debit", "AU Bank Debit", "Direct debit from Australian bank account", "", false},
  };
  const QVariantList tiles = sheet->methodTiles();
  ASSERT_EQ(tiles.size(), qsizetype(std::size(rows)));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.id);
    const QVariantMap tile = tiles[i].toMap();
    EXPECT_EQ(tile["id"].toString(), row.id);
    EXPECT_EQ(tile["title"].toString(), row.title);
    const QString subtitle = tile["subtitle"].toString();
    // An empty prefix would match any text with startsWith(), so rows without a note need the
    // separate check that the subtitle really is empty.
    if (*row.subtitle)
      EXPECT_TRUE(subtitle.startsWith(QString::fromUtf8(row.subtitle))) << subtitle.toStdString();
    else
      EXPECT_TRUE(subtitle.isEmpty()) << subtitle.toStdString();
    EXPECT_EQ(tile["letter"].toString(), row.letter);
    EXPECT_EQ(tile["brands"].toBool(), row.brands);
    EXPECT_TRUE(tile["accent"].value<QColor>().isValid());
    EXPECT_FALSE(tile["glyph"].value<common::IconGlyph>().isNull());
  }
  // The wallet's note is the balance while it covers the amount, else that it does not.
  EXPECT_EQ(tiles[0].toMap()["subtitle"].toString(), "Balance: " + sheet->balanceText());
  // 100 is less than the amount of 299, so the note must change on the open sheet, with no new
  // order and no reload.
  sheet->setBalance(100);
  EXPECT_EQ(sheet->methodTiles()[0].toMap()["subtitle"].toString(), "Insufficient balance");
}

TEST_F(CheckoutTest, TheTitleAndTheButtonFollowTheStateAndTheLanguage) {
  makeSheet(kWeekly, 299, 1050);
  // Takes away the fixed English catalogue from makeSheet() so that the texts come from the L10n
  // object, whose language can change while the sheet is open.
  sheet->setCatalogue(nullptr);
  L10n catalogue;
  sheet->setCatalogueObject(&catalogue);
  sheet->start();
  ASSERT_TRUE(driveUntil([&] { return sheet->paymentState() == PS::selectMethod; }));
  EXPECT_EQ(sheet->title(), "Select Payment Method");
  EXPECT_EQ(sheet->primaryLabel(), "Continue");
  sheet->selectMethod("card");
  sheet->primaryAction();
  ASSERT_EQ(sheet->paymentState(), PS::cardInput);
  EXPECT_EQ(sheet->title(), "Enter Card Details");
  EXPECT_EQ(sheet->primaryLabel(), "Pay Now");
  // The spy starts after the step to the card form, so the signal it counts comes from the change
  // of language and not from the change of state.
  QSignalSpy changes(sheet.get(), &PaymentSheetState::changed);
  ASSERT_TRUE(catalogue.setLocale(QStringLiteral("de")));
  EXPECT_GE(changes.count(), 1);
  EXPECT_EQ(sheet->title(), "Kartendaten eingeben");
  EXPECT_EQ(sheet->primaryLabel(), "Jetzt bezahlen");
  EXPECT_EQ(sheet->methodTiles()[1].toMap()["title"].toString(), "Kreditkarte");
}

TEST_F(CheckoutTest, BalancePaysAtOnceAndClosesAfterOneSecond) {
  open(kWeekly, 299);
  payWith("balance");
  ASSERT_TRUE(waitFor(PS::success));
  EXPECT_TRUE(sheet->isPaid());
  EXPECT_FALSE(sheet->closeEnabled());
  EXPECT_TRUE(closes.empty());
  // The sheet asks to close 1000 ms after success; the extra 100 ms puts the check clearly past
  // that point. The empty list just above shows that it did not close at the moment of payment.
  pass(1100);
  ASSERT_EQ(closes.size(), 1u);
  const QVariantMap r = lastResult();
  EXPECT_EQ(r["success"], true);
  EXPECT_EQ(r["order_id"].toString(), *sheet->orderId());
  EXPECT_EQ(r["payment_method"], "balance");
  EXPECT_EQ(r["cashback_credited"], false);
  EXPECT_EQ(count(kApi, "/v1/confirm/order/*"), 0);  // paid at once: no confirmation needed
  EXPECT_EQ(deletes(), 0);
}

TEST_F(CheckoutTest, TooLittleBalanceDisablesTheTileAndTheServerRefusalIsShown) {
  // 2699 is more than the default balance of 1050, so the tile is off and selecting it leaves the
  // selection empty.
  open(kQuarterly, 2699);
  EXPECT_FALSE(sheet->methodEnabled("balance"));
  sheet->selectMethod("balance");
  EXPECT_EQ(sheet->selectedMethod(), "");
  sheet.reset();
  // A balance the sheet believed enough, refused by the service.
  open(kQuarterly, 2699, 5000);
  // With 5000 set on the sheet the tile is enabled and the payment goes out, but the service goes
  // by the wallet's real 10.50 and refuses 26.99.
  payWith("balance");
  ASSERT_TRUE(waitFor(PS::error));
  EXPECT_EQ(sheet->errorTextShown(), "Insufficient balance");
}

TEST_F(CheckoutTest, PaymentPageIsPolledOncePerWindowAndConfirmed) {
  open(kWeekly, 299);
  payWith("alipay");
  ASSERT_TRUE(waitFor(PS::qrCode));  // desktop: the page as a QR code
  EXPECT_TRUE(sheet->redirectUrlText().startsWith("https://"));
  EXPECT_EQ(sheet->secondsLeft(), 15);
  pass(1000);
  EXPECT_EQ(sheet->secondsLeft(), 14);
  // The clock is now at 13,000 ms from the QR code, still inside the first window, so a check seen
  // here would have been sent too early.
  pass(12000);
  EXPECT_EQ(statusChecks(), 0);
  pass(2500);  // one window after polling began: the first check (the stand-in answers "pending")
  EXPECT_EQ(statusChecks(), 1);
  EXPECT_EQ(sheet->paymentState(), PS::qrCode);
  // 1000 + 12,000 + 2500 + 15,000 = 30,500 ms, which is 500 ms past the end of the second window.
  pass(15000);  // the second check settles it
  EXPECT_EQ(statusChecks(), 2);
  ASSERT_TRUE(waitFor(PS::success));
  // A succeeded status is not the end of it: the sheet then confirms the order with a request of
  // its own, and success is shown after that.
  EXPECT_EQ(count(kApi, "/v1/confirm/order/*"), 1);
  pass(1100);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(lastResult()["payment_method"], "alipay");
  EXPECT_EQ(deletes(), 0);
}

TEST_F(CheckoutTest, FiftyNineRequestsThenTheTimeOutText) {
  open(kWeekly, 299);
  answerStatus("pending");
  payWith("wechat_pay");
  ASSERT_TRUE(waitFor(PS::qrCode));
  // 59 windows of 15 s are 885,000 ms; the extra 500 ms lets the 59th check go out and be answered
  // while the 60th window is still open.
  pass(59 * 15000 + 500);
  EXPECT_EQ(statusChecks(), 59);
  EXPECT_EQ(sheet->paymentState(), PS::qrCode);
  pass(15000);
  EXPECT_EQ(statusChecks(), 59);  // the 60th check sends nothing
  EXPECT_EQ(sheet->paymentState(), PS::error);
  EXPECT_EQ(sheet->errorTextShown(),
            "Payment verification timed out. Please check your order status.");
  // Two more windows of time, to show that the polling has stopped and not merely changed the
  // text.
  pass(30000);
  EXPECT_EQ(statusChecks(), 59);
}

TEST_F(CheckoutTest, OnlySucceededCountsWhilePolling) {
  // "completed" is not taken as paid here: like "pending" it leaves the page waiting. Both
  // spellings of cancelled end the polling with the same text as "failed".
  struct Row {
    const char* status;
    PS state;
  } rows[] = {{"completed", PS::qrCode},
              {"pending", PS::qrCode},
              {"canceled", PS::error},
              {"cancelled", PS::error},
              {"failed", PS::error}};
  for (const Row& r : rows) {
    open(kWeekly, 299);
    answerStatus(r.status);
    payWith("alipay");
    ASSERT_TRUE(waitFor(PS::qrCode));
    // The request log carries over from one row to the next, so each row compares with its own
    // starting count.
    const int before = statusChecks();
    pass(15500);
    EXPECT_EQ(statusChecks(), before + 1) << r.status;
    EXPECT_EQ(sheet->paymentState(), r.state) << r.status;
    if (r.state == PS::error) {
      EXPECT_EQ(sheet->errorTextShown(), "Payment verification failed") << r.status;
    }
    standin().faults().clear();
    sheet.reset();
  }
}

TEST_F(CheckoutTest, OneStatusCheckInFlightAndTheSheetCompletesOnce) {
  open(kWeekly, 299);
  payWith("alipay");
  ASSERT_TRUE(waitFor(PS::qrCode));
  // Holds the first status check alone; later ones are answered as usual.
  fault(kApi, "PUT", "/v1/confirm/payment/*", si::limited(si::holdFault(), 1));
  ASSERT_TRUE(driveUntil([&] { return standin().heldCount() >= 1; }, 30000));
  // The next window passes while the first check is still out (within the client's own 30 s
  // limit): nothing else is asked.
  time->advanceMillis(29000);
  // advanceMillis() only moves the clock. The due timers, and a second check if the sheet wrongly
  // sent one, need turns of the event loop before the count below means anything.
  for (int i = 0; i < 50; ++i) velmora::testing::drainEvents();
  EXPECT_EQ(statusChecks(), 1);
  standin().releaseHeld();
  pass(1000);
  answerStatus("succeeded");
  pass(30000);
  ASSERT_TRUE(waitFor(PS::success));
  // Leaves time beyond the one-second closing delay, so that a second close request or a second
  // confirmation would show up in the counts.
  pass(3000);
  EXPECT_EQ(closes.size(), 1u);
  EXPECT_EQ(count(kApi, "/v1/confirm/order/*"), 1);
}

TEST_F(CheckoutTest, ALateCloseKeepsAPaidOrderAndShowsItPaid) {
  open(kWeekly, 299);
  payWith("alipay");
  ASSERT_TRUE(waitFor(PS::qrCode));
  pass(15500);
  ASSERT_EQ(statusChecks(), 1);  // "pending"; the stand-in settles at the next check
  // The user paid on the phone and closes before the next window: the close asks once more.
  sheet->closeSheet();
  ASSERT_TRUE(waitFor(PS::success));
  EXPECT_EQ(deletes(), 0);
  // One check from the window that passed and one sent by the close itself. That last one finds
  // the payment, and so no DELETE follows.
  EXPECT_EQ(statusChecks(), 2);
  pass(1100);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(lastResult()["success"], true);
  // Looks at the newest order on the service's side too: the sheet could show success while the
  // order there was still open.
  const auto orders = standin().model().read(
      [](const si::OperatorState& s) { return s.service.orders.back().status; });
  EXPECT_EQ(orders, "completed");
}

TEST_F(CheckoutTest, CloseOfAnUnpaidOrderCancelsIt) {
  open(kWeekly, 299);
  payWith("alipay");
  ASSERT_TRUE(waitFor(PS::qrCode));
  sheet->closeSheet();
  EXPECT_TRUE(sheet->isClosing());
  EXPECT_FALSE(sheet->primaryEnabled());
  ASSERT_TRUE(driveUntil([&] { return !closes.empty(); }));
  // An invalid QVariant, not a map with success set to false, tells the caller that nothing was
  // paid.
  EXPECT_FALSE(closes[0].isValid());
  EXPECT_EQ(deletes(), 1);
  EXPECT_EQ(statusChecks(), 1);  // the one look before cancelling
}

TEST_F(CheckoutTest, CloseDuringCreationWaitsAndCancelsTheNewOrder) {
  makeSheet(kWeekly, 299, 1050);
  // While the creation is held the sheet has no order id, so there is nothing it could cancel yet.
  // The close has to be remembered until the answer arrives.
  fault(kApi, "POST", "/v1/order", si::limited(si::holdFault(), 1));
  sheet->start();
  ASSERT_TRUE(waitForHeld(1));
  sheet->closeSheet();
  // Gives an early close or an early DELETE the time to happen before the two checks below.
  time->advanceMillis(500);
  for (int i = 0; i < 50; ++i) velmora::testing::drainEvents();
  EXPECT_TRUE(closes.empty());
  EXPECT_EQ(deletes(), 0);
  standin().releaseHeld();
  ASSERT_TRUE(driveUntil([&] { return !closes.empty(); }));
  EXPECT_EQ(deletes(), 1);
  EXPECT_FALSE(closes[0].isValid());
}

TEST_F(CheckoutTest, CloseTwiceAgainstARefusedCancellation) {
  open(kWeekly, 299);
  // This fault has no limit, so the second DELETE is refused as well. The first refusal keeps the
  // sheet open with an error; after the second it closes all the same, so a failing service cannot
  // hold the user there.
  fault(kApi, "DELETE", "/v1/order/*", serverError());
  sheet->closeSheet();
  ASSERT_TRUE(waitFor(PS::error));
  EXPECT_EQ(sheet->errorTextShown(),
            "Could not cancel the pending order on the server. Please try again.");
  EXPECT_FALSE(sheet->isClosing());
  EXPECT_TRUE(closes.empty());
  sheet->closeSheet();
  ASSERT_TRUE(driveUntil([&] { return !closes.empty(); }));
  EXPECT_EQ(deletes(), 2);
}

TEST_F(CheckoutTest, RetryCancelsTheOldOrderBeforeCreatingANewOne) {
  open(kWeekly, 299);
  const QString first = *sheet->orderId();
  // Only the payment fails, so an order already exists when the retry starts and has to be
  // cancelled first.
  fault(kApi, "POST", "/v1/payment", si::limited(serverError(), 1));
  payWith("alipay");
  ASSERT_TRUE(waitFor(PS::error));
  ASSERT_TRUE(sheet->primaryEnabled());
  sheet->primaryAction();
  // Waits for an id other than the first one; the test for a missing id comes first because
  // orderId() can be empty between the two orders.
  ASSERT_TRUE(driveUntil([&] {
    return sheet->paymentState() == PS::selectMethod && sheet->orderId() &&
           *sheet->orderId() != first;
  }));
  // Without the slash the pattern takes in both the creations and the requests for a single order,
  // in the order they arrived. Reading the last two entries from the end shows DELETE before POST,
  // whatever came earlier.
  const auto log = logged(kApi, "/v1/order*");
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 2].method, "DELETE");
  EXPECT_EQ(log[log.size() - 2].path, "/v1/order/" + first.toStdString());
  EXPECT_EQ(log.back().method, "POST");
  EXPECT_EQ(sheet->selectedMethod(), "");
}

TEST_F(CheckoutTest, RetryAfterAFailedCreationSendsNoCancellation) {
  makeSheet(kWeekly, 299, 1050);
  // A refusal: the service says it made nothing, so there is nothing to look for.
  fault(kApi, "POST", "/v1/order",
        si::limited(
            si::textFault(400, R"({"code":400,"message":"BadRequest: busy"})", "application/json"),
            1));
  sheet->start();
  ASSERT_TRUE(waitFor(PS::error));
  sheet->primaryAction();
  ASSERT_TRUE(waitFor(PS::selectMethod));
  EXPECT_EQ(deletes(), 0);
  // The refused creation and the one sent by the retry. A 500 is treated differently: its outcome
  // is unknown, so the sheet looks for the order before it would create another.
  EXPECT_EQ(orderCreations(), 2);
}

TEST_F(CheckoutTest, PromoCodes) {
  open(kWeekly, 299);
  sheet->applyPromoCodeAsync();  // empty: the format error, no request
  EXPECT_EQ(sheet->promoErrorText(), "Promo code must be 8 characters (A-Z, 0-9).");
  EXPECT_EQ(count(kApi, "/v1/promo"), 0);

  struct Row {
    const char* typed;
    std::optional<si::Fault> fault;
    const char* error;  // "" = applied
    int discount;
  } rows[] = {
      {"spring20", std::nullopt, "", 20},
      {"NOSUCH12", std::nullopt, "This promo code isn't valid or is no longer available.", 0},
      {"WINTER15", std::nullopt, "This promo code isn't valid or is no longer available.", 0},
      {"ABCD1234", si::textFault(404, R"({"code":404,"message":"Not here"})", "application/json"),
       "This promo code isn't valid or is no longer available.", 0},
      {"ABCD1234", si::textFault(500, R"({"code":500,"message":"Boom"})", "application/json"),
       "We couldn't complete this payment. Please try again or choose another payment method.", 0},
      {"ABCD1234", si::dropFault(), "Please check your internet connection", 0},
  };
  for (const Row& r : rows) {
    standin().faults().clear();
    if (r.fault) fault(kApi, "POST", "/v1/promo", *r.fault);
    // Typing in lower case is accepted: editPromo() returns the text as the field should show it,
    // in capitals.
    EXPECT_EQ(sheet->editPromo(QString::fromLatin1(r.typed)),
              QString::fromLatin1(r.typed).toUpper());
    drive(sheet->applyPromoCodeAsync());
    EXPECT_FALSE(sheet->promoApplying());
    EXPECT_EQ(sheet->promoErrorText(), QString::fromUtf8(r.error)) << r.typed;
    EXPECT_EQ(sheet->promoDiscountShown(), r.discount) << r.typed;
    EXPECT_EQ(sheet->promoCode().has_value(), r.error[0] == 0) << r.typed;
  }
  standin().faults().clear();
  sheet->editPromo("SPRING20");
  drive(sheet->applyPromoCodeAsync());
  // 299 * 20 / 100 = 59.8, which rounds to 60.
  EXPECT_EQ(sheet->cashbackAmount(), 60);  // 20 % of 299, rounded once
  payWith("alipay");
  ASSERT_TRUE(waitFor(PS::qrCode));
  const auto payment = logged(kApi, "/v1/payment").back();
  EXPECT_NE(payment.body.find("\"promo_code\":\"SPRING20\""), std::string::npos);
  pass(30000);
  ASSERT_TRUE(waitFor(PS::success));
  pass(1100);
  EXPECT_EQ(lastResult()["cashback_credited"], true);
}

TEST_F(CheckoutTest, PromoDiscountCanEnableTheBalanceTile) {
  open(kQuarterly, 2699, 1500);
  EXPECT_FALSE(sheet->methodEnabled("balance"));
  sheet->editPromo("SPRING20");  // 80 % of 26.99 = 21.59: still too much
  drive(sheet->applyPromoCodeAsync());
  EXPECT_FALSE(sheet->methodEnabled("balance"));
  sheet.reset();
  open(kQuarterly, 2000, 1600);
  sheet->editPromo("SPRING20");  // 80 % of 20.00 = 16.00: exactly enough
  drive(sheet->applyPromoCodeAsync());
  EXPECT_TRUE(sheet->methodEnabled("balance"));
  // Without the code the full 2000 counts against the balance of 1600 again, so the tile must go
  // off at once.
  sheet->removePromoCode();
  EXPECT_FALSE(sheet->methodEnabled("balance"));
}

// ---- card ----

class CardCheckoutTest : public CheckoutTest {
 public:
  // Choosing card sends nothing yet: payWith() opens the form in the same call, so no wait is
  // needed. The button stays off until the fields are filled.
  void toCardForm() {
    open(kWeekly, 299);
    payWith("card");
    ASSERT_EQ(sheet->paymentState(), PS::cardInput);
    EXPECT_FALSE(sheet->primaryEnabled());
  }
  void typeCard(const char* number, const char* cvc = "123") {
    // The expiry is month then year in two digits each: "1230" reaches the processor as
    // exp_month=12 and exp_year=2030. The number may contain spaces, which are gone from the token
    // request.
    sheet->setCardFieldsForTesting(QString::fromLatin1(number), QStringLiteral("1230"),
                                   QString::fromLatin1(cvc));
    ASSERT_TRUE(sheet->primaryEnabled());
  }
};

TEST_F(CardCheckoutTest, TokenThenPaymentThenOneCheck) {
  toCardForm();
  typeCard("4242 4242 4242 4242");
  sheet->primaryAction();
  EXPECT_EQ(sheet->paymentState(), PS::processing);
  // Virtual time must stand still here: the fixture does not see the token request as pending and
  // could run the clock into that request's own time limit before the answer came.
  ASSERT_TRUE(waitReal(PS::polling));
  const auto tokens = logged(kCards, "/v1/tokens");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].body,
            "card[number]=4242424242424242&card[exp_month]=12&card[exp_year]=2030&card[cvc]=123");
  bool auth = false;
  // The token request is authorised with the key that came with the order, not with the member's
  // session.
  for (const auto& [name, value] : tokens[0].headers)
    if (name == "Authorization") auth = value == std::string("Bearer ") + si::kPublishableKey;
  EXPECT_TRUE(auth);
  const auto payment = logged(kApi, "/v1/payment").back();
  EXPECT_NE(payment.body.find("\"token\":\"tok_"), std::string::npos);
  pass(15500);
  ASSERT_TRUE(waitFor(PS::success));
  pass(1100);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(lastResult()["payment_method"], "card");
  EXPECT_TRUE(sheet->cardNumberEmpty());  // wiped when the sheet closed
  EXPECT_FALSE(sheet->isCvcValid());
}

TEST_F(CardCheckoutTest, ProcessorRefusalsAndSilence) {
  struct Row {
    const char* number;
    std::optional<si::Fault> fault;
    int64_t waitMs;
    const char* error;
  } rows[] = {
      {"4000 0000 0000 0002", std::nullopt, 0, "Your card was declined."},
      {"4242 4242 4242 4242",
       si::textFault(402, R"({"error":{"type":"card_error"}})", "application/json"), 0,
       "Failed to process card"},
      {"4242 4242 4242 4242", si::textFault(200, R"({"object":"token"})", "application/json"), 0,
       "Failed to process card"},
      {"4242 4242 4242 4242", si::holdFault(), CardTokenClient::kTimeoutMs,
       "Failed to process card: "},
  };
  for (const Row& r : rows) {
    standin().faults().clear();
    if (r.fault) fault(kCards, "POST", "/v1/tokens", *r.fault);
    toCardForm();
    typeCard(r.number);
    sheet->primaryAction();
    if (r.waitMs > 0) {
      ASSERT_TRUE(waitForHeld(1));
      // pass() can be used although a request is held, because the card client is not counted by
      // pendingRequests(). One second before the limit the sheet must still be waiting; the 1500
      // ms below then take it 500 ms past the limit.
      pass(r.waitMs - 1000);
      EXPECT_EQ(sheet->paymentState(), PS::processing);
      time->advanceMillis(1500);
    }
    ASSERT_TRUE(r.waitMs > 0 ? waitFor(PS::error) : waitReal(PS::error)) << r.number;
    EXPECT_TRUE(sheet->errorTextShown().startsWith(QString::fromUtf8(r.error)))
        << sheet->errorTextShown().toStdString();
    if (r.waitMs > 0) {
      // The expected text is only the beginning; something must follow the colon to say what went
      // wrong.
      EXPECT_GT(sheet->errorTextShown().size(), qsizetype(strlen(r.error)));
    }
    EXPECT_EQ(count(kApi, "/v1/payment"), 0);
    // Lets the held request go so that the next row does not start with it still waiting.
    standin().releaseHeld();
    sheet->closeSheet();
    // Waits on the sheet itself because closes still has the entries of earlier rows and would
    // satisfy the wait too soon.
    ASSERT_TRUE(driveUntil([&] { return !sheet->isShown(); }));
    standin().requests().clear();
    sheet.reset();
  }
}

TEST_F(CardCheckoutTest, AKeyOfTheWrongFormNeverReachesTheProcessor) {
  answerWith("POST", "/v1/order",
             R"({"code":0,"message":"","data":{"id":"77","payment_methods":["card"],)"
             R"("pk":"cGtfdGVzdF9hYgpYLUV2aWw6IDE="}})");  // "pk_test_ab\nX-Evil: 1"
  makeSheet(kWeekly, 299, 0);
  sheet->start();
  ASSERT_TRUE(waitFor(PS::selectMethod));
  // The form still opens with this key. The error comes when the filled form is sent, before any
  // token request leaves.
  payWith("card");
  typeCard("4242 4242 4242 4242");
  sheet->primaryAction();
  ASSERT_TRUE(waitFor(PS::error));
  EXPECT_EQ(sheet->errorTextShown(), "Payment configuration error");
  EXPECT_EQ(count(kCards), 0);
}

TEST_F(CardCheckoutTest, AFreeOrderSkipsTheCardForm) {
  // A discount of 100 % brings the 299 down to 0, so there is nothing to charge to a card. The
  // order still goes through the payment request, but without a token.
  answerWith("POST", "/v1/promo", R"({"code":0,"message":"","data":{"discount":100}})");
  open(kWeekly, 299);
  sheet->editPromo("ABCD1234");
  drive(sheet->applyPromoCodeAsync());
  ASSERT_EQ(sheet->promoDiscountShown(), 100);
  payWith("card");
  EXPECT_NE(sheet->paymentState(), PS::cardInput);
  ASSERT_TRUE(driveUntil([&] { return count(kApi, "/v1/payment") == 1; }));
  EXPECT_EQ(count(kCards), 0);
}

// ---- answers lost after the service acted, the wallet figure, failing checks ----

// The service's pending orders of the demo member for one product.
std::vector<std::string> pendingOrders(si::OperatorStandin& standin, const char* productId) {
  const int64_t demo = standin.model().userByEmail("demo@velmora.test")->id;
  // The ids are copied out as text, so the list outlives the read and can be compared directly
  // with orderIdText(). They keep the service's own order, which puts the newest last.
  return standin.model().read([productId, demo](const si::OperatorState& s) {
    std::vector<std::string> ids;
    for (const si::OrderRecord& o : s.service.orders)
      if (o.userId == demo && o.status == "pending" && std::to_string(o.productId) == productId)
        ids.push_back(std::to_string(o.id));
    return ids;
  });
}

// The order is created but its answer comes back as a server error: the sheet finds that order
// and offers its methods; it never asks for a second one, and closing cancels the one there is.
TEST_F(CheckoutTest, AnOrderWhoseAnswerWasLostIsFoundNotCreatedTwice) {
  const auto before = pendingOrders(standin(), kWeekly);
  // The fault replaces the answer, not the work behind it: the service still records the order,
  // which is why one POST leaves one more pending order below.
  fault(kApi, "POST", "/v1/order", si::limited(serverError(), 1));
  makeSheet(kWeekly, 299, 1050);
  sheet->start();
  ASSERT_TRUE(driveUntil([&] { return sheet->paymentState() != PS::processing; }));
  ASSERT_EQ(sheet->paymentState(), PS::selectMethod) << sheet->errorTextShown().toStdString();
  EXPECT_EQ(orderCreations(), 1);
  const auto after = pendingOrders(standin(), kWeekly);
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(sheet->orderIdText().toStdString(), after.back());
  EXPECT_TRUE(sheet->paymentMethods().contains("balance"));

  sheet->closeSheet();
  ASSERT_TRUE(driveUntil([&] { return closes.size() == 1; }));
  EXPECT_EQ(deletes(), 1);
  // The list is back to exactly what it was before, so the order cancelled is the one found and
  // not an older one for the same product.
  EXPECT_EQ(pendingOrders(standin(), kWeekly), before);
  EXPECT_EQ(orderCreations(), 1);
}

// When even the orders cannot be read, the sheet says it does not know, and its "Try again"
// looks again before it would order anything.
TEST_F(CheckoutTest, AnUnknownOutcomeIsLookedUpBeforeAnotherOrder) {
  const auto before = pendingOrders(standin(), kWeekly);
  fault(kApi, "POST", "/v1/order", si::limited(serverError(), 1));
  // Limited to one request, so the first lookup fails and the one made by "Try again" succeeds.
  fault(kApi, "GET", "/v1/order", si::limited(serverError(), 1));
  makeSheet(kWeekly, 299, 1050);
  sheet->start();
  ASSERT_TRUE(waitFor(PS::error));
  EXPECT_EQ(sheet->errorTextShown(), en().orderOutcomeUnknown());
  sheet->primaryAction();
  ASSERT_TRUE(waitFor(PS::selectMethod)) << sheet->errorTextShown().toStdString();
  // Still one creation after the retry: the lookup found the order, and the service has one more
  // pending, not two.
  EXPECT_EQ(orderCreations(), 1);
  EXPECT_EQ(pendingOrders(standin(), kWeekly).size(), before.size() + 1);
}

// Opened before any wallet load, the sheet loads the wallet: the balance tile shows that it is
// loading and then takes the member's true available balance (10.50, enough for 2.99).
TEST_F(CheckoutTest, ASheetOpenedBeforeTheWalletLoadsItsBalanceFirst) {
  ASSERT_FALSE(provider->walletKnown());
  makeSheet(kWeekly, 299, 0);
  // Marks the 0 above as not known yet; otherwise it would count as an empty wallet and the tile
  // would show too little balance instead of loading.
  sheet->setBalanceKnown(false);
  sheet->start();
  EXPECT_TRUE(sheet->balanceLoading());
  EXPECT_FALSE(sheet->methodEnabled("balance"));
  // The order and the wallet figure must both be in; asking for the two together makes no
  // assumption about which arrives first.
  ASSERT_TRUE(driveUntil(
      [&] { return !sheet->balanceLoading() && sheet->paymentState() == PS::selectMethod; }));
  EXPECT_TRUE(provider->walletKnown());
  EXPECT_EQ(sheet->balance(), 1050);
  EXPECT_TRUE(sheet->methodEnabled("balance"));
  ASSERT_FALSE(sheet->methodTiles().isEmpty());
  EXPECT_FALSE(sheet->methodTiles().front().toMap()["loading"].toBool());
  payWith("balance");
  ASSERT_TRUE(waitFor(PS::success));
}

// Status checks that keep failing do not end the polling, but after three in a row the waiting
// page says so; once the service answers again the notice goes.
TEST_F(CheckoutTest, StatusChecksThatKeepFailingAreShownWhilePollingGoesOn) {
  open(kWeekly, 299);
  fault(kApi, "PUT", "/v1/confirm/payment/*", serverError());
  payWith("alipay");
  ASSERT_TRUE(waitFor(PS::qrCode));
  // Two failed checks, one short of the three that bring up the notice.
  pass(2 * 15000 + 500);
  EXPECT_EQ(statusChecks(), 2);
  EXPECT_EQ(sheet->checkNotice(), "");
  pass(15000);
  EXPECT_EQ(statusChecks(), 3);
  EXPECT_EQ(sheet->checkNotice(), en().paymentCheckTrouble());
  EXPECT_EQ(sheet->paymentState(), PS::qrCode);
  standin().faults().clear();
  pass(15000);
  ASSERT_TRUE(waitFor(PS::success));
  EXPECT_EQ(sheet->checkNotice(), "");
}

// A paid order whose confirmation fails is not reported as done: the page says the order is
// not confirmed yet, the next window confirms it again, and nothing is cancelled.
TEST_F(CheckoutTest, AFailedConfirmationIsShownAndTriedAgain) {
  open(kWeekly, 299);
  fault(kApi, "PUT", "/v1/confirm/order/*", si::limited(serverError(), 1));
  payWith("alipay");
  ASSERT_TRUE(waitFor(PS::qrCode));
  pass(2 * 15000 + 500);  // "pending", then "succeeded" (the stand-in settles at the second)
  ASSERT_EQ(statusChecks(), 2);
  EXPECT_EQ(count(kApi, "/v1/confirm/order/*"), 1);
  EXPECT_EQ(sheet->paymentState(), PS::qrCode);
  EXPECT_EQ(sheet->checkNotice(), en().orderConfirmationRetrying());
  // The payment is already known to have succeeded, so this window sends the confirmation again
  // and no status check: confirmations go from 1 to 2 while status checks stay at 2.
  pass(15000);
  ASSERT_TRUE(waitFor(PS::success));
  EXPECT_EQ(count(kApi, "/v1/confirm/order/*"), 2);
  EXPECT_EQ(statusChecks(), 2);
  EXPECT_EQ(deletes(), 0);
}

}  // namespace
}  // namespace velmora::shop
