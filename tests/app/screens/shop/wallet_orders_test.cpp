// The wallet and orders rules as tables (currencies, fees and estimate in integers, field checks
// and the six texts, transaction signs and titles, order statuses, names, amounts and ages) and
// the withdrawal against the operator stand-in: one request per confirmation, a refusal keeps the
// sheet as typed.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/common/messenger/qrk_messenger.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/screens/shop/wallet_orders_rules.h"
#include "app/screens/shop/wallet_page_state.h"
#include "app/screens/shop/withdrawal_rules.h"
#include "tests/app/state/provider_fixture.h"

namespace velmora::shop {
namespace {

const AppLocalizations& en() { return localizationsFor(nullptr); }
// A time without a zone is read as UTC, so results do not depend on the machine. The parsed value
// is dereferenced unchecked: pass valid ISO 8601 text only.
common::DateTime at(const char* iso) {
  return *common::DateTime::parseIso8601(QString::fromLatin1(iso), common::DateTime::NoZone::Utc);
}

TEST(WithdrawalCurrencies, SupportedSetOrderAndDefault) {
  struct Case {
    const char* payout;
    const char* selected;
  };
  // A missing and an empty list both mean no restriction, with AUD chosen. Codes match in any
  // letter case, so "hkd" gives HKD. When nothing listed is known, as with KRW alone, the choice
  // falls to AED, the first in display order.
  const Case cases[] = {
      {"{}", "AUD"},
      {R"({"supported_currencies": []})", "AUD"},
      {R"({"supported_currencies": ["hkd", "cny"]})", "HKD"},
      {R"({"supported_currencies": ["CNY"]})", "CNY"},
      {R"({"supported_currencies": ["KRW"]})", "AED"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(setupCurrencies(Json::parse(c.payout)).selected->code, c.selected) << c.payout;
  // Alphabetical from AED to USD, with CNY and VND after them, so sorting the whole list would
  // break this order.
  QStringList order;
  for (const auto* s : setupCurrencies(Json::object()).ordered) order << s->code;
  EXPECT_EQ(order.join(","),
            "AED,AUD,BDT,CAD,EUR,GBP,HKD,IDR,INR,JPY,MXN,MYR,NZD,PHP,PKR,SGD,THB,"
            "TRY,USD,CNY,VND");
  // AED is selected in this case merely as a placeholder: it must not be counted as supported.
  EXPECT_FALSE(
      setupCurrencies(Json::parse(R"({"supported_currencies": ["KRW"]})")).supported.count("AED"));
}

TEST(WithdrawalFigures, FeeRateAndEstimateInMinorUnits) {
  // The fee is in minor units and the rate is a factor per currency.
  const Json payout = Json::parse(
      R"({"withdrawal_fee_config": 200, "rate_fee_config": {"AUD": 0.97, "HKD": 1.05}})");
  auto f = withdrawalFigures(60000, payout, "AUD");
  EXPECT_EQ(f.fee, 200);
  EXPECT_EQ(f.feePercent, 3);
  // The fee comes off before the rate is applied: (60000 - 200) x 0.97 = 58006. The other order
  // would give 58000.
  EXPECT_EQ(f.receivedMinor, 58006);
  f = withdrawalFigures(60000, payout, "HKD");
  // A rate above 1 gives a negative percentage: 1.05 is -5, and 59800 x 1.05 = 62790.
  EXPECT_EQ(f.feePercent, -5);
  EXPECT_EQ(f.receivedMinor, 62790);
  // Without settings there is no fee and the amount passes through unchanged.
  f = withdrawalFigures(60000, Json::object(), "EUR");
  EXPECT_EQ(f.fee, 0);
  EXPECT_EQ(f.receivedMinor, 60000);
  // (100 - 200) x 0.97 would be -97, which is held at zero.
  f = withdrawalFigures(100, payout, "AUD");
  EXPECT_EQ(f.receivedMinor, 0) << "an estimate that would be negative shows zero";
}

// Returns the entry of the rule table itself, and throws on an unknown code so that a mistyped one
// stops the test at once.
const WithdrawalCurrencyRules& rulesFor(const char* code) {
  for (const auto& s : withdrawalCurrencies())
    if (s.code == code) return s;
  throw std::runtime_error("no such currency");
}

TEST(WithdrawalForm, ChecksAndTheSixTexts) {
  const QVariantMap empty;
  // The result maps a field's key to its error text. A field that is in order, or that the
  // currency does not ask for, has no entry.
  EXPECT_EQ(validateWithdrawal(en(), rulesFor("CNY"), empty).value("name").toString(),
            "Enter name (pinyin)");
  EXPECT_EQ(validateWithdrawal(en(), rulesFor("CNY"), empty).value("account1").toString(),
            "Enter account number");
  // CNY needs no address, so leaving it empty is no error.
  EXPECT_FALSE(validateWithdrawal(en(), rulesFor("CNY"), empty).contains("address"));
  const QVariantMap jpyErrors = validateWithdrawal(en(), rulesFor("JPY"), empty);
  EXPECT_EQ(jpyErrors.value("account3").toString(), "Required");
  EXPECT_EQ(jpyErrors.value("postal").toString(), "Enter postal code");
  EXPECT_EQ(validateWithdrawal(en(), rulesFor("AUD"), empty).value("postal2").toString(),
            "Required");
  // For AUD the field "postal" holds the state and "postal2" the postcode; here the state has 25
  // characters.
  QVariantMap longState{{"name", "A"},
                        {"account1", "062000"},
                        {"account2", "12345678"},
                        {"address", "1 George St"},
                        {"city", "Sydney"},
                        {"postal", QString(25, 'N')},
                        {"postal2", "2000"}};
  EXPECT_TRUE(validateWithdrawal(en(), rulesFor("AUD"), longState).isEmpty())
      << "a state longer than 20 characters is accepted";

  const QVariantMap aud{{"name", " Ann Lee "},    {"account1", "062000"},
                        {"account2", "12345678"}, {"address", "1 George St"},
                        {"city", "Sydney"},       {"postal", "NSW"},
                        {"postal2", "2000"}};
  // The order is name, account, address, city, post, currency. Outer spaces are trimmed, account
  // parts are joined by a space (BSB, then number), and state and postcode are joined the same
  // way.
  EXPECT_EQ(
      withdrawalRequestTexts(rulesFor("AUD"), aud),
      (QStringList{"Ann Lee", "062000 12345678", "1 George St", "Sydney", "NSW 2000", "AUD"}));
  const QVariantMap jpy{{"name", "Taro"},        {"account1", "0001"}, {"account2", "123"},
                        {"account3", "4567890"}, {"address", "x"},     {"city", "Tokyo"},
                        {"postal", "100-0001"}};
  // Three account parts are joined in field order, so leading zeros survive as text.
  EXPECT_EQ(withdrawalRequestTexts(rulesFor("JPY"), jpy)[1], "0001 123 4567890");
  const QVariantMap cny{
      {"name", "Li Lei"}, {"account1", "li@example.test"}, {"address", "ignored"}};
  // An address was typed, but CNY does not use one: it goes out empty, and the list still has six
  // entries because the positions carry the meaning.
  EXPECT_EQ(withdrawalRequestTexts(rulesFor("CNY"), cny),
            (QStringList{"Li Lei", "li@example.test", "", "", "", "CNY"}));
  EXPECT_TRUE(isWithdrawalComplete(rulesFor("CNY"), cny));
  // The same map is complete for CNY and not for AUD, as completeness depends on the currency's
  // own fields.
  EXPECT_FALSE(isWithdrawalComplete(rulesFor("AUD"), cny));
  EXPECT_EQ(fieldLabel(en(), "iban"), "IBAN");
  EXPECT_EQ(fieldHint(en(), "bsbHint"), "e.g., 062000");
}

TEST(WalletTransactions, SignsColoursAndTitles) {
  struct Case {
    const char* json;
    const char* text;
    QRgb colour;
  };
  // A given type decides the sign, whatever the sign of the amount and the letter case: a credit
  // of -300 shows +A$3.00. Without a type the amount's own sign decides, and zero counts as a
  // credit.
  const Case cases[] = {
      {R"({"type":"DEBIT","amount":500})", "-A$5.00", 0xFFF44336},
      {R"({"type":"credit","amount":-300})", "+A$3.00", 0xFF4CAF50},
      {R"({"amount":-250})", "-A$2.50", 0xFFF44336},
      {R"({})", "+A$0.00", 0xFF4CAF50},
      {R"({"amount":12345})", "+A$123.45", 0xFF4CAF50},
  };
  for (const Case& c : cases) {
    const Json t = Json::parse(c.json);
    EXPECT_EQ(transactionAmountText(t), c.text) << c.json;
    EXPECT_EQ(transactionColor(t).rgba(), c.colour) << c.json;
  }
  const Json products = Json::parse(R"([{"id":"p1","name":"Monthly"}])");
  struct Title {
    const char* json;
    const char* title;
  };
  // The product name is added when the reason is lower-case "purchase" and the reference has a
  // "product:" part directly after the comma whose id is in the list. A capitalised reason, a
  // space after the comma or the unknown p2 all give the plain "Purchase". An unknown reason is
  // shown as it came.
  const Title titles[] = {
      {R"({"reason":"purchase","reference":"order:9,product:p1"})", "Purchase: Monthly Package"},
      {R"({"reason":"PURCHASE","reference":"order:9,product:p1"})", "Purchase"},
      {R"({"reason":"purchase","reference":"order:9, product:p1"})", "Purchase"},
      {R"({"reason":"purchase","reference":"product:p2"})", "Purchase"},
      {R"({"reason":"promo_cashback"})", "Promo cashback"},
      {R"({"reason":"bonus_adjust"})", "bonus_adjust"},
      {R"({})", ""},
  };
  for (const Title& t : titles)
    EXPECT_EQ(transactionTitle(en(), Json::parse(t.json), products), t.title) << t.json;
  // A withdrawal is named as one, not with the wallet button's verb.
  const auto de = AppLocalizations::delegate.load(AppLocale(QStringLiteral("de"))).result();
  EXPECT_EQ(reasonTitle(*de, QStringLiteral("withdrawal")), "Auszahlung");
  // With no type given, the filter goes by the amount's sign, as the displayed sign does.
  EXPECT_TRUE(passesTransactionFilter(Json::parse(R"({"amount":1})"), "credit"));
  EXPECT_FALSE(passesTransactionFilter(Json::parse(R"({"amount":1})"), "debit"));
}

TEST(Orders, StatusesNamesAmountsAndAges) {
  const auto now = at("2024-03-12T12:00:00Z");
  struct Age {
    const char* when;
    const char* text;
  };
  // Ages are whole elapsed units, not calendar days: 47 hours is still "Yesterday" although the
  // date is two days back, and 48 hours is "2 days ago". From exactly seven days on, the date is
  // shown, day before month.
  const Age ages[] = {
      {"2024-03-12T11:59:30Z", "Just now"},    {"2024-03-12T11:01:00Z", "59 min ago"},
      {"2024-03-12T11:00:00Z", "1 hours ago"}, {"2024-03-11T12:01:00Z", "23 hours ago"},
      {"2024-03-11T12:00:00Z", "Yesterday"},   {"2024-03-10T13:00:00Z", "Yesterday"},
      {"2024-03-10T12:00:00Z", "2 days ago"},  {"2024-03-05T13:00:00Z", "6 days ago"},
      {"2024-03-05T12:00:00Z", "5/3/2024"},
  };
  for (const Age& a : ages) EXPECT_EQ(relativeTimeText(at(a.when), now), a.text) << a.when;
  EXPECT_EQ(relativeTimeText(std::nullopt, now), "");

  EXPECT_EQ(orderStatusLabel(en(), "complete"), "Completed");
  // "complete" gets the label of a completed order but has no style of its own.
  EXPECT_FALSE(hasStatusStyle("complete"));
  EXPECT_EQ(orderStatusLabel(en(), "PENDING"), "Pending");
  EXPECT_EQ(orderStatusLabel(en(), "refunded"), "Refunded");
  // Status lookup ignores letter case, and a known status wins over the colour passed in.
  EXPECT_EQ(orderStatusColor("PENDING", Qt::black).rgba(), 0xFFFF9800u);

  const Json entries = Json::parse(
      R"([{"id":"p1","name":"","period":730,"price":1500},{"id":"p2","name":"","period":365}])");
  // A nameless product can be named by its period: 730 days gives "2 Year Package". The 365-day
  // one below has no such name and stays empty.
  EXPECT_EQ(orderProductName(en(), Json::parse(R"({"product_id":"p1"})"), entries),
            "2 Year Package");
  EXPECT_EQ(orderProductName(en(), Json::parse(R"({"product_id":"p2"})"), entries), "");
  EXPECT_EQ(orderProductName(en(), Json::parse(R"({"product_name":"Monthly"})"), entries),
            "Monthly Package");
  // An order's "amount" is a number of units, not money: 3 x 1500 = 4500. The price comes from the
  // product list here and from the order itself in the next case.
  EXPECT_EQ(orderAmount(Json::parse(R"({"product_id":"p1","amount":3})"), entries), 4500);
  EXPECT_EQ(orderAmount(Json::parse(R"({"amount":3,"price":1500})"), entries), 4500);
  EXPECT_EQ(orderAmount(Json::parse(R"({})"), entries), 0);
}

// A cancelled order is its own kind: its label and colour, never pending, never money spent;
// only completed orders count in the total, and an amount that is not known is no zero.
TEST(Orders, CancelledOrdersAndWhatCountsAsSpent) {
  for (const char* s : {"cancelled", "canceled", "CANCELLED"}) {
    EXPECT_EQ(normalizeOrderStatus(s), OrderStatus::Cancelled) << s;
    EXPECT_EQ(orderStatusLabel(en(), s), "Cancelled") << s;
    EXPECT_EQ(orderStatusColor(s, Qt::black).rgba(), kCancelledColour) << s;
    EXPECT_TRUE(hasStatusStyle(s)) << s;
  }
  const Json entries = Json::parse(R"([{"id":"p1","name":"Monthly","price":1500}])");
  const Json orders = Json::parse(R"([{"product_id":"p1","status":"completed"},)"
                                  R"({"product_id":"p1","status":"complete","amount":2},)"
                                  R"({"product_id":"p1","status":"cancelled"},)"
                                  R"({"product_id":"p1","status":"pending"},)"
                                  R"({"product_id":"p1","status":"refunded"},)"
                                  R"({"product_id":"p1"}])");
  // A missing amount counts as one unit: 1500 for "completed" plus 2 x 1500 for "complete" makes
  // 4500. The cancelled, pending, refunded and status-less orders add nothing.
  EXPECT_EQ(totalSpent(orders, entries), 4500);
  EXPECT_EQ(totalSpent(orders, Json::array()), std::nullopt);  // the catalogue is not known
  EXPECT_EQ(knownOrderAmount(Json::parse(R"({"product_id":"p9"})"), entries), std::nullopt);
  // Twice the largest 64-bit value cannot be held, so the amount is reported as unknown instead of
  // wrapping round.
  EXPECT_EQ(
      knownOrderAmount(Json::parse(R"({"price":9223372036854775807,"amount":2})"), Json::array()),
      std::nullopt);
}

class WithdrawalTest : public state::testing::ProviderTest {
 public:
  void SetUp() override {
    ProviderTest::SetUp();
    // The messenger is shared by the whole process, so a message from an earlier test is cleared
    // before one is compared.
    common::QrkMessenger::instance()->reset();
  }
  // Counts PUT requests, as these are the withdrawals; other requests to the same path are passed
  // over.
  int withdrawals() {
    int n = 0;
    for (const auto& r : logged(state::testing::si::kApiHost, "/v1/wallet")) n += r.method == "PUT";
    return n;
  }
};

TEST_F(WithdrawalTest, OneRequestPerConfirmationAndARefusalKeepsTheSheet) {
  startUp();
  signInDemo();
  WalletPageState wallet;
  wallet.setApi(provider.get());
  drive(wallet.refreshWallet());
  QSignalSpy done(&wallet, &WalletPageState::withdrawalDone);

  // The service refuses an Alipay account that is neither a phone number nor an e-mail address.
  const QStringList refused{"Li Lei", "lilei", "", "", "", "CNY"};
  EXPECT_FALSE(drive(wallet.sendWithdrawal(refused)));
  // The refusal comes from the service: the request did go out, so it counts.
  EXPECT_EQ(withdrawals(), 1);
  EXPECT_EQ(done.size(), 0) << "the sheet stays open";
  EXPECT_EQ(common::QrkMessenger::instance()->barMessage(),
            "The Alipay account must be a phone number or an e-mail address");
  // The flag has to drop after a refusal too, or the next confirmation could not be sent.
  EXPECT_FALSE(wallet.submitting());

  // Two confirmations while the first is out: one request.
  const QStringList aud{"Ann Lee", "062000 12345678", "1 George St", "Sydney", "NSW 2000", "AUD"};
  // Both calls are started before the loop is driven, so the second meets the first still in
  // flight.
  auto& first = start(wallet.sendWithdrawal(aud));
  auto& second = start(wallet.sendWithdrawal(aud));
  ASSERT_TRUE(driveUntil([&] { return first.done() && second.done(); }));
  // The defaults are the opposite of what is expected, so a call that ended without a value fails
  // the check.
  EXPECT_TRUE(first.value.value_or(false));
  EXPECT_FALSE(second.value.value_or(true));
  // One request from the refused attempt and one from the pair; the doubled confirmation sent
  // none.
  EXPECT_EQ(withdrawals(), 2);
  EXPECT_EQ(done.size(), 1);
  std::string body;
  // Later matches overwrite earlier ones, which leaves the body of the last PUT, the accepted one.
  for (const auto& r : logged(state::testing::si::kApiHost, "/v1/wallet"))
    if (r.method == "PUT") body = r.body;
  // The six texts fill the JSON fields in list order. The comparison is of the exact string, so
  // key order and spacing are fixed as well.
  EXPECT_EQ(
      body,
      R"({"name":"Ann Lee","account":"062000 12345678","address":"1 George St","city":"Sydney","post":"NSW 2000","target_currency":"AUD"})");
}

}  // namespace
}  // namespace velmora::shop
