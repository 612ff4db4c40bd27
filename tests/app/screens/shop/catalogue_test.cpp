// The shop's pure rules, table by table: product order, list prices, colours, display prices,
// money texts in whole minor units, discounts, names and periods; card brands, Luhn, expiry and
// CVC; the checkout's failure texts; the membership and bonus cards.
#include <gtest/gtest.h>

#include <memory>

#include "app/common/format/currency_texts.h"
#include "app/l10n/app_locale.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/l10n.h"
#include "app/screens/shop/card_rules.h"
#include "app/screens/shop/checkout_texts.h"
#include "app/screens/shop/membership_cards.h"
#include "app/screens/shop/payment_sheet_state.h"
#include "app/screens/shop/plan_sheet_state.h"
#include "app/screens/shop/product_helper.h"

namespace velmora::shop {
namespace {

using Json = common::Json;

const AppLocalizations& en() {
  // The static pointer loads the catalogue once and keeps it alive for the rest of the run, so the
  // returned reference stays valid after the call.
  static std::shared_ptr<const AppLocalizations> l =
      AppLocalizations::delegate.load(AppLocale(QStringLiteral("en"))).result();
  return *l;
}

// A null price or period leaves the key out instead of storing a null, so a row can describe a
// product that lacks the field.
Json product(const char* id, Json price, Json period, const char* name = "Monthly") {
  Json p{{"id", id}, {"name", name}};
  if (!price.is_null()) p["price"] = price;
  if (!period.is_null()) p["period"] = period;
  return p;
}

// The currency texts and the display prices are shared by the whole process. Setting both before
// each test keeps one test's EUR or price map from reaching the next; display prices are also
// cleared afterwards for tests that do not use this fixture.
class ShopCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    common::CurrencyTexts::instance()->set("AUD", "A$", "US$");
    ProductHelper::setDisplayPrices(std::nullopt);
  }
  void TearDown() override { ProductHelper::setDisplayPrices(std::nullopt); }
};

TEST_F(ShopCatalogue, SortsByPriceThenPeriodAndColoursTheRamp) {
  // Given out of order on purpose: b is cheapest and comes first, then a and c share a price and
  // are ordered by period, 30 before 365.
  const Json entries = ProductHelper::buildDisplayProducts(
      Json::array({product("a", 1000, 30), product("b", 500, 7), product("c", 1000, 365)}));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]["id"], "b");
  EXPECT_EQ(entries[1]["id"], "a");
  EXPECT_EQ(entries[2]["id"], "c");
  EXPECT_EQ(entries[0]["color"].get<uint32_t>(), kRampBlue);
  EXPECT_EQ(entries[1]["color"].get<uint32_t>(), kRampRed);  // first of the highest price
  EXPECT_EQ(entries[2]["color"].get<uint32_t>(), kRampRed);  // x = 3
}

TEST_F(ShopCatalogue, RampBlendsBetweenStops) {
  // The position on the ramp is x = 3 * index / (count - 1), with blue at 0, green at 1, orange at
  // 2 and red at 3. Index 1 of 3 gives 1.5, between two stops.
  struct Row {
    int index, count;
    uint32_t colour;
  } rows[] = {
      {1, 4, kRampGreen},   // x = 1
      {2, 4, kRampOrange},  // x = 2
      {1, 3, 0xFFB3B95C},   // x = 1.5: halfway green..orange, rounded per channel
  };
  for (const Row& r : rows)
    EXPECT_EQ(ProductHelper::entryColor(r.index, r.count, false, false), r.colour)
        << r.index << "/" << r.count;
  // With a single entry count - 1 is zero, so this case cannot go through the division and has to
  // give the first colour.
  EXPECT_EQ(ProductHelper::entryColor(0, 1, false, false), kRampBlue);
}

TEST_F(ShopCatalogue, ListPriceDefaultsToTenPer30Days) {
  // The default is 1000 minor units per 30 days, with the months rounded and at least one. A
  // period of 40000 days is 1333 months and would give 1333000, but the result stops at 1000000.
  // Only a positive list price replaces the default.
  struct Row {
    Json period;
    Json original;
    int64_t listPrice;
  } rows[] = {
      {45, nullptr, 2000},  // 1.5 months round to 2
      {0, nullptr, 1000},   // at least one month
      {40000, nullptr, 1000000},
      {30, 0, 1000},  // a list price of 0 is ignored
      {30, -5, 1000},
      {30, 2500, 2500},
  };
  for (const Row& r : rows) {
    Json p = product("x", 900, r.period);
    // The key is added only when the row has a value, so the null rows test a missing list price
    // and not a null one.
    if (!r.original.is_null()) p["original_price"] = r.original;
    const Json e = ProductHelper::buildDisplayProducts(Json::array({p}))[0];
    EXPECT_EQ(e["originalPrice"].get<int64_t>(), r.listPrice) << r.period << " " << r.original;
  }
}

TEST_F(ShopCatalogue, MoneyTextsAreIntegerMinorUnits) {
  // The minor part is padded to two digits and the minus sign goes before the symbol. The last row
  // is beyond 32 bits and still has to keep its final cent.
  struct Row {
    int64_t minor;
    const char* text;
  } rows[] = {{12345, "A$123.45"},
              {0, "A$0.00"},
              {5, "A$0.05"},
              {100, "A$1.00"},
              {-250, "-A$2.50"},
              {2697, "A$26.97"},
              {1000000000001, "A$10000000000.01"}};
  for (const Row& r : rows) EXPECT_EQ(formatMoney(r.minor), QString::fromUtf8(r.text));
  EXPECT_EQ(formatUsdMoney(1299), "US$12.99");
  // Changing the currency changes the symbol of later texts at once. The amount is multiplied as
  // an integer first, 1990 * 3 = 5970, and only then written out.
  common::CurrencyTexts::instance()->set("EUR", QString::fromUtf8("€"), "US$");
  EXPECT_EQ(formatMoney(1990 * 3), QString::fromUtf8("€59.70"));
  // Rounding happens once: 10 % of 2999 is 299.9, written as 3.00.
  common::CurrencyTexts::instance()->set("AUD", "A$", "US$");
  EXPECT_EQ(formatMoney(mulDivRounded(2999, 10, 100)), "A$3.00");
  // Halves and above round away from zero on both sides: -299.9 becomes -300, not -299.
  EXPECT_EQ(mulDivRounded(-2999, 10, 100), -300);
}

TEST_F(ShopCatalogue, DisplayPricesPerPlatformKey) {
  // Numbers are accepted as integers or whole floating-point values. An entry that is not a map
  // and a price given as a string both count as no display price, without disturbing the other
  // entries.
  ProductHelper::setDisplayPrices(Json{
      {"Annual", {{"windows_onetime", 899}, {"windows_onetime_usd", 599.0}, {"mac_onetime", 1}}},
      {"Monthly", "not a map"},
      {"Weekly", {{"windows_onetime", "12"}}}});
  EXPECT_EQ(platformPriceKey(), "windows");
  // The map also holds a mac price of 1, which must not be picked while the platform key is
  // "windows".
  EXPECT_EQ(ProductHelper::oneTimePriceFor(QStringLiteral("Annual")), 899);
  EXPECT_EQ(ProductHelper::oneTimeUsdPriceFor(QStringLiteral("Annual")), 599);
  EXPECT_EQ(ProductHelper::oneTimePriceFor(QStringLiteral("Monthly")), std::nullopt);
  EXPECT_EQ(ProductHelper::oneTimePriceFor(QStringLiteral("Weekly")), std::nullopt);
  EXPECT_EQ(ProductHelper::oneTimePriceFor(std::nullopt), std::nullopt);

  // The product's own price is 1200; the display price for its name replaces it on the card, so
  // the text reads A$8.99 and not A$12.00.
  const Json annual = ProductHelper::buildProductCard(
      ProductHelper::buildDisplayProducts(Json::array({product("y", 1200, 365, "Annual")}))[0]);
  EXPECT_EQ(annual["displayPrice"], 899);
  EXPECT_EQ(annual["displayPriceUsd"], 599);
  EXPECT_EQ(annual["badge"], "MOST_POPULAR");
  EXPECT_EQ(ProductHelper::priceText(annual), "A$8.99");

  // Names are matched with their case. "annual" finds neither the display price nor the badge, so
  // the card falls back to its own 1200 and carries no USD key at all.
  const Json lower = ProductHelper::buildProductCard(
      ProductHelper::buildDisplayProducts(Json::array({product("z", 1200, 365, "annual")}))[0]);
  EXPECT_TRUE(lower["badge"].is_null());
  EXPECT_EQ(lower["displayPrice"], 1200);
  EXPECT_FALSE(lower.contains("displayPriceUsd"));
}

TEST_F(ShopCatalogue, DiscountsAndCompareAtPrices) {
  Json card{{"price", 1000}, {"originalPrice", 2000}, {"displayPriceUsd", 999}};
  EXPECT_TRUE(ProductHelper::hasDiscount(card));
  // Scaling 999 by 2000 / 1000 would give 1998, so the expected 1999 shows that the compare-at
  // price is not the bare ratio.
  EXPECT_EQ(ProductHelper::usdCompareAtPrice(card), 1999);
  EXPECT_EQ(ProductHelper::usdCompareAtText(card), QStringLiteral("US$19.99"));
  EXPECT_EQ(ProductHelper::originalPriceText(card), "A$20.00");

  // The percentage is (originalPrice - price) / originalPrice, rounded: 3333 of 10000 is 33.33 and
  // gives 33. A missing, equal or lower original price means no discount and 0, never a negative
  // percentage.
  struct Row {
    Json map;
    bool discount;
    int64_t percent;
  } rows[] = {
      {{{"price", 6667}, {"originalPrice", 10000}}, true, 33},
      {{{"price", 5000}, {"originalPrice", 10000}}, true, 50},
      {{{"price", 995}, {"originalPrice", 1000}}, true, 1},  // 0.5 rounds away from zero
      {{{"price", 1000}, {"originalPrice", 1000}}, false, 0},
      {{{"price", 1000}}, false, 0},
      {{{"price", 1200}, {"originalPrice", 1000}}, false, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ProductHelper::hasDiscount(r.map), r.discount) << r.map.dump();
    EXPECT_EQ(ProductHelper::discountPercent(r.map), r.percent) << r.map.dump();
  }
  // Without a discount there is nothing to compare with, so the result is empty and not the USD
  // price repeated.
  EXPECT_EQ(ProductHelper::usdCompareAtPrice(
                Json{{"price", 1000}, {"originalPrice", 1000}, {"displayPriceUsd", 999}}),
            std::nullopt);
}

TEST_F(ShopCatalogue, HighestPricedEntryTakesTheLongestOfEqualPrices) {
  // Both m and y cost 1000, and the period of 365 decides for y. This differs from the colour
  // ramp, where the first entry of the highest price already turns red.
  const Json entries = ProductHelper::buildDisplayProducts(
      Json::array({product("m", 1000, 30), product("y", 1000, 365), product("w", 300, 7)}));
  EXPECT_EQ(ProductHelper::highestPricedEntry(entries)["id"], "y");
}

TEST_F(ShopCatalogue, PackageNamesAndPeriods) {
  // Narrow names have to win over the words inside them: "Semi-Annual" contains "Annual" and
  // "Two-Year" contains "Year", yet neither may become "Annual Package". Case and separators do
  // not matter for the known names. Other names keep their spelling and just gain "Package", which
  // is why "90 Days" and "90 days" stay different.
  struct Row {
    const char* name;
    const char* text;
  } rows[] = {
      {"Semi-Annual", "Semi-Annual Package"}, {"semi_annual", "Semi-Annual Package"},
      {"Half Year", "Semi-Annual Package"},   {"SEMIANNUAL", "Semi-Annual Package"},
      {"Two-Year", "2 Year Package"},         {"Weekly Pass", "Weekly Pass Package"},
      {"90 Days", "90 Days Package"},         {"90 days", "90 days Package"},
      {"Yearly", "Annual Package"},           {"Monthly", "Monthly Package"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ProductHelper::getProductName(en(), QString::fromUtf8(r.name)),
              QString::fromUtf8(r.text));
  EXPECT_EQ(ProductHelper::periodText(en(), 1), "1 day");
  EXPECT_EQ(ProductHelper::periodText(en(), 30), "30 days");
  // Parts of a day move to the largest unit that gives a whole number of at least one: 0.5 * 24 =
  // 12 hours, while 0.01 day is under an hour and becomes 14.4, so 14 minutes.
  EXPECT_EQ(ProductHelper::periodText(en(), 0.5), "12 hours");
  EXPECT_EQ(ProductHelper::periodText(en(), 0.01), "14 minutes");
  EXPECT_EQ(ProductHelper::badgeLabel(en(), QStringLiteral("MOST_POPULAR")), "Most Popular");
  EXPECT_EQ(ProductHelper::badgeLabel(en(), std::nullopt), "");
  EXPECT_EQ(ProductHelper::productFeatureLines(en()).size(), 6);
}

TEST_F(ShopCatalogue, PlanSheetTotalsInMinorUnits) {
  PlanSheetState plan;
  // When both prices are present the display price is the one charged: 3 * 1990 = 5970, where the
  // plain price would give 7500.
  plan.setProduct({{"displayPrice", 1990}, {"price", 2500}});
  EXPECT_FALSE(plan.canDecrease());
  plan.setQuantity(3);
  EXPECT_EQ(plan.totalPrice(), 5970);
  EXPECT_EQ(formatMoney(plan.totalPrice()), "A$59.70");
  EXPECT_EQ(plan.totalDays(), 90);  // no period: 30 days each
  plan.setQuantity(12);
  EXPECT_FALSE(plan.canIncrease());
  // At the upper limit of 12 a further increase does nothing, and setQuantity(40) below is clamped
  // to the same limit instead of being refused.
  plan.increaseQuantity();
  EXPECT_EQ(plan.quantity(), 12);
  plan.setQuantity(40);
  EXPECT_EQ(plan.quantity(), 12);
}

// The sheet's texts come from the catalogue it is given and change with its language, with a
// change notification, so that no binding has to read the language to be re-evaluated.
TEST_F(ShopCatalogue, PlanSheetTextsFollowTheCatalogueLanguage) {
  // Declared before the sheet so that it is destroyed after it; the sheet is given a plain pointer
  // to this object.
  L10n catalogue;
  PlanSheetState plan;
  plan.setProduct({{"name", "Monthly"}, {"period", 30}, {"price", 999}});
  plan.setQuantity(2);
  plan.setCatalogue(&catalogue);
  // The period text describes one package, whatever the quantity. Only the total takes the
  // quantity of 2 into account.
  EXPECT_EQ(plan.periodText(), "30 days");
  EXPECT_EQ(plan.totalDaysText(), "60 days");
  EXPECT_EQ(plan.featureLines(), ProductHelper::productFeatureLines(en()));
  // Kept from before the language change, to be compared once the catalogue has been taken away.
  const QString english = plan.productName();

  int changes = 0;
  QObject::connect(&plan, &PlanSheetState::changed, [&] { ++changes; });
  ASSERT_TRUE(catalogue.setLocale(QStringLiteral("de")));
  // At least one notification is required, not an exact number, since the sheet may signal more
  // than once for one change.
  EXPECT_GE(changes, 1) << "a language change notifies the sheet's bindings";
  const AppLocalizations& de = *catalogue.catalogue();
  EXPECT_EQ(plan.periodText(), ProductHelper::periodText(de, 30));
  // The other German checks compare the sheet with the same helper, so they would also pass if the
  // German texts were English. This one rules that out.
  EXPECT_NE(plan.periodText(), "30 days");
  EXPECT_EQ(plan.totalDaysText(), ProductHelper::periodText(de, 60));
  EXPECT_EQ(plan.productName(), ProductHelper::getProductName(de, QStringLiteral("Monthly")));
  EXPECT_EQ(plan.featureLines(), ProductHelper::productFeatureLines(de));

  plan.setCatalogue(nullptr);
  EXPECT_EQ(plan.periodText(), "30 days") << "without a catalogue the texts are English";
  EXPECT_EQ(plan.productName(), english);
  // Removing the catalogue may itself have notified, so the count restarts here and covers the
  // French switch alone.
  changes = 0;
  catalogue.setLocale(QStringLiteral("fr"));
  EXPECT_EQ(changes, 0) << "a catalogue no longer given is not followed";
}

// The "Save" row only for a saving worth a whole percent: a list price a cent above the price
// (999 against 1000) would read "Save 0%".
TEST_F(ShopCatalogue, PlanSheetShowsSaveOnlyForARealDiscount) {
  // The row depends on the rounded percentage and not on the bare price difference. 1 of 1000 is
  // 0.1 % and rounds to 0, so it is hidden; 298 of 2997 is 9.94 % and shows as 10.
  struct Row {
    double price, original;
    bool shown;
    int64_t percent;
  } rows[] = {{999, 1000, false, 0},
              {6667, 10000, true, 33},
              {1000, 1000, false, 0},
              {2699, 2997, true, 10}};
  for (const Row& r : rows) {
    PlanSheetState plan;
    plan.setProduct({{"price", r.price}, {"originalPrice", r.original}});
    EXPECT_EQ(plan.showsSaving(), r.shown) << r.price << " of " << r.original;
    EXPECT_EQ(plan.discountPercent(), r.percent) << r.price << " of " << r.original;
  }
}

// Totals reach the view as text, and a display price outside what a purchase can carry is none:
// no amount turns negative on its way.
TEST_F(ShopCatalogue, MoneyNearTheIntegerLimitsNeverTurnsNegative) {
  PlanSheetState plan;
  // Twelve of these make 9007199254740984, just below 2^53, the range in which a double still
  // holds every integer exactly. The last two digits of the text would show any loss.
  plan.setProduct({{"price", 750599937895082.0}});
  plan.setQuantity(12);
  EXPECT_EQ(plan.totalPriceText(), "A$90071992547409.84");
  // The first price is the largest signed 64-bit value and the second is negative. Both are
  // dropped on their own, and the valid Weekly price in the same map still works.
  ProductHelper::setDisplayPrices(Json::parse(
      R"({"Monthly":{"windows_onetime":9223372036854775807},"Yearly":{"windows_onetime":-5},)"
      R"("Weekly":{"windows_onetime":299}})"));
  EXPECT_EQ(ProductHelper::oneTimePriceFor(QStringLiteral("Monthly")), std::nullopt);
  EXPECT_EQ(ProductHelper::oneTimePriceFor(QStringLiteral("Yearly")), std::nullopt);
  EXPECT_EQ(ProductHelper::oneTimePriceFor(QStringLiteral("Weekly")), 299);
  ProductHelper::setDisplayPrices(std::nullopt);
}

// ---- cards ----

TEST(CardRules, BrandsByPrefix) {
  // Rows sit on both sides of each range: 2221 and 2720 are Mastercard, 2721 is not. The brand can
  // change while digits are typed: 6221 is UnionPay, but from six digits on 622126 to 622925
  // belong to Discover. A prefix too short to decide, such as "2", stays unknown. Spaces are
  // ignored.
  struct Row {
    const char* digits;
    CardType type;
  } rows[] = {
      {"4", CardType::visa},
      {"4242 4242 4242 4242", CardType::visa},
      {"2", CardType::unknown},
      {"2221", CardType::mastercard},
      {"2720123412341234", CardType::mastercard},
      {"2721123412341234", CardType::unknown},
      {"51", CardType::mastercard},
      {"37", CardType::amex},
      {"6221", CardType::unionpay},
      {"622125", CardType::unionpay},
      {"622126", CardType::discover},
      {"622925", CardType::discover},
      {"649", CardType::discover},
      {"650", CardType::discover},
      {"643", CardType::unknown},
      {"6011", CardType::discover},
      {"3528", CardType::jcb},
      {"3590", CardType::unknown},
      {"", CardType::unknown},
  };
  for (const Row& r : rows)
    EXPECT_EQ(detectCardType(QString::fromLatin1(r.digits)), r.type) << r.digits;
}

TEST(CardRules, LuhnExpiryAndCvc) {
  // Spaces are skipped before the sum is taken. Changing the last digit from 2 to 1 lowers the sum
  // from 80 to 79, which is no longer a multiple of ten.
  EXPECT_TRUE(luhnValid("4242 4242 4242 4242"));
  EXPECT_FALSE(luhnValid("4242 4242 4242 4241"));
  EXPECT_TRUE(luhnValid("378282246310005"));        // 15-digit American Express
  EXPECT_TRUE(luhnValid("4222222222222"));          // 13 digits
  // This number and the 20-digit one below have correct checksums, with sums of 40 and 100. Only
  // their length makes them invalid, so these rows test the length limits and not the Luhn sum.
  EXPECT_FALSE(luhnValid("422222222222"));          // 12
  EXPECT_FALSE(luhnValid("42424242424242424242"));  // 20

  // The rows are judged as of June 2026. A card is good through its printed month, so 06/26 passes
  // and 05/26 does not. Months run from 01 to 12, and both the slash and the leading zero are
  // required.
  struct Row {
    const char* text;
    bool valid;
  } rows[] = {{"13/30", false}, {"06/26", true},  {"05/26", false}, {"12/26", true},
              {"01/27", true},  {"00/30", false}, {"0630", false},  {"6/30", false}};
  for (const Row& r : rows)
    EXPECT_EQ(expiryValid(QString::fromLatin1(r.text), 2026, 6), r.valid) << r.text;

  // The length depends on the brand: four digits for American Express, three otherwise. An unknown
  // brand counts as three, so the CVC can be judged before the number is recognised.
  EXPECT_TRUE(cvcValid("123", CardType::visa));
  EXPECT_FALSE(cvcValid("1234", CardType::visa));
  EXPECT_TRUE(cvcValid("1234", CardType::amex));
  EXPECT_FALSE(cvcValid("123", CardType::amex));
  EXPECT_TRUE(cvcValid("123", CardType::unknown));
}

// The form as the sheet holds it: a brand change checks the CVC again, the field keeps at most
// 16 digits, the expiry is written MM/YY.
TEST(CardForm, BrandChangeRechecksTheCvc) {
  PaymentSheetState s;
  // The second argument says whether a finished field may ask for the focus to move on. It is
  // false here because this test is only about the values.
  s.editCardNumber("4242424242424242", false);
  s.editCvc("123");
  EXPECT_TRUE(s.isCvcValid());
  // The number becomes an American Express one: three digits are no longer enough.
  s.editCardNumber("378282246310005", false);
  EXPECT_EQ(s.cardType(), CardType::amex);
  EXPECT_TRUE(s.isCardNumberValid());
  EXPECT_FALSE(s.isCvcValid());
  // An edit returns the text the field should now show, which may be shorter than what was typed.
  // Four digits fit here only because the card is an American Express at this moment.
  EXPECT_EQ(s.editCvc("1234"), "1234");
  EXPECT_TRUE(s.isCvcValid());
  s.editCardNumber("4242424242424242", false);
  // The stored CVC is still the four digits from before. A brand change judges it again but does
  // not cut it; the cut to "123" happens at the next edit.
  EXPECT_FALSE(s.isCvcValid());
  EXPECT_EQ(s.editCvc("1234"), "123");

  // Seventeen digits go in and the last is dropped, with the groups of four kept. The expiry gets
  // its slash once digits follow the month, so "03" alone stays as typed.
  EXPECT_EQ(s.editCardNumber("4242 4242 4242 42421", false), "4242 4242 4242 4242");
  EXPECT_EQ(s.editExpiry("0330", false), "03/30");
  EXPECT_EQ(s.editExpiry("03", false), "03");
}

TEST(CardForm, FocusMovesOnAtSixteenDigitsAndFiveExpiryCharacters) {
  PaymentSheetState s;
  int toExpiry = 0, toCvc = 0;
  QObject::connect(&s, &PaymentSheetState::focusExpiryRequested, [&] { ++toExpiry; });
  QObject::connect(&s, &PaymentSheetState::focusCvcRequested, [&] { ++toCvc; });
  // The move depends on length and not on validity. This number is complete for its brand, but 15
  // digits do not reach the 16 that trigger it.
  s.editCardNumber("378282246310005", true);  // 15 digits: stays
  EXPECT_EQ(toExpiry, 0);
  s.editCardNumber("4242424242424242", true);
  EXPECT_EQ(toExpiry, 1);
  // The typed digits become "13/30", five characters, which is enough to move on although month 13
  // is refused.
  s.editExpiry("1330", true);  // invalid, still moves on
  EXPECT_FALSE(s.isExpiryValid());
  EXPECT_EQ(toCvc, 1);
}

TEST(PromoInput, ShapeAndPattern) {
  EXPECT_EQ(PaymentSheetState::filterPromoInput("abcd1234"), "ABCD1234");
  // Spaces and punctuation are dropped, letters become capitals, and the rest is cut to eight
  // characters: ABCD1234XYZ becomes ABCD1234.
  EXPECT_EQ(PaymentSheetState::filterPromoInput("ab cd-12!34xyz"), "ABCD1234");
  EXPECT_TRUE(PaymentSheetState::promoCodeWellFormed("SPRING20"));
  // The special code is an exception to the ordinary shape: it has seven characters, while another
  // code of seven, "ABCDE12", is refused.
  EXPECT_TRUE(PaymentSheetState::promoCodeWellFormed(PaymentSheetState::specialPromoCode()));
  EXPECT_EQ(PaymentSheetState::specialPromoCode().size(), 7);
  EXPECT_FALSE(PaymentSheetState::promoCodeWellFormed("ABCDE12"));
  EXPECT_FALSE(PaymentSheetState::promoCodeWellFormed(""));
  // The shape check does not change case itself, so input has to pass through filterPromoInput
  // first.
  EXPECT_FALSE(PaymentSheetState::promoCodeWellFormed("spring20"));
}

TEST(ProcessorSettings, KeyAndOriginForms) {
  // A key is pk_test_ or pk_live_ followed by at least one letter or digit and nothing else. The
  // refused ones cover an empty tail, a wrong mode, a secret-key prefix, line breaks and an
  // underscore in the tail.
  EXPECT_TRUE(CardTokenClient::isValidPublishableKey("pk_test_VelmoraStandin51c0ffee"));
  EXPECT_TRUE(CardTokenClient::isValidPublishableKey("pk_live_ABC123"));
  for (const char* bad :
       {"pk_test_", "pk_demo_abc", "sk_test_abc", "pk_test_ab\r\nX-Evil: 1", "pk_test_a_b", ""})
    EXPECT_FALSE(CardTokenClient::isValidPublishableKey(QString::fromLatin1(bad))) << bad;
  // An origin is the https scheme and a host, without a path. The compiled-in value has to meet
  // the same rule.
  EXPECT_TRUE(CardTokenClient::isValidOrigin("https://cards.velmora.test"));
  EXPECT_FALSE(CardTokenClient::isValidOrigin("http://cards.velmora.test"));
  EXPECT_FALSE(CardTokenClient::isValidOrigin("https://cards.velmora.test/v1"));
  EXPECT_TRUE(CardTokenClient::isValidOrigin(CardTokenClient::compiledOrigin()));
}

// ---- failure texts ----

TEST(CheckoutTexts, RefusalsNetworkFaultsAndTheGenericText) {
  // Both the code and the message matter. The wallet conflict is told apart from a plain invalid
  // promo code although both are 400 and mention the promo code. With 401 the word "promo" is not
  // enough and the generic text is used. Network faults share the code -1, so only their message
  // separates a refused connection from a failed handshake.
  struct Row {
    int code;
    const char* message;
    const char* text;
  } rows[] = {
      {400, "BadRequest: promo code cannot be used with wallet balance",
       "Promo codes can't be combined with balance payments."},
      {402, "insufficient balance", "Insufficient balance"},
      {400, "No wallet available", "Insufficient balance"},
      {400, "Invalid promo code", "This promo code isn't valid or is no longer available."},
      {401, "promo",
       "We couldn't complete this payment. Please try again or choose another "
       "payment method."},
      {-1, "Network error: Connection refused", "Unable to connect to server"},
      {408, "Request timeout", "Request timed out"},
      {-1, "Network error: SSL handshake failed", "Secure connection failed"},
      {500, "Server unavailable", "Server may be unavailable. Please try again later."},
      {500, "Internal",
       "We couldn't complete this payment. Please try again or choose another "
       "payment method."},
  };
  for (const Row& r : rows)
    EXPECT_EQ(apiFailureText(en(), r.code, QString::fromUtf8(r.message)), QString::fromUtf8(r.text))
        << r.message;
  // Here the caller already knows that a promo code was being checked, so a 404 gives the promo
  // text although the message never says "promo". A 500 says nothing about the code and stays
  // generic.
  EXPECT_EQ(promoFailureText(en(), 404, "Unknown code"),
            "This promo code isn't valid or is no longer available.");
  EXPECT_EQ(promoFailureText(en(), 500, "Something broke"),
            "We couldn't complete this payment. Please try again or choose another payment "
            "method.");
  // The prefix is recognised in any case and with white space around it, and the remaining text is
  // trimmed.
  EXPECT_EQ(stripServerErrorPrefix("  notfound:  gone "), "gone");
  EXPECT_TRUE(isValidationError("Invalid payment_method given"));
  EXPECT_TRUE(isValidationError("method amount below min"));
  // Mentioning the payment method does not make a message a validation error; this one reports
  // that the method cannot be used for the order.
  EXPECT_FALSE(isValidationError("Payment method not available for this order: zip"));
}

// ---- membership and bonus cards ----

DateTime at(const char* iso) {
  // Texts without a zone are read as UTC, and the result is dereferenced unchecked, so the text
  // must be a valid time.
  return *DateTime::parseIso8601(QString::fromLatin1(iso), DateTime::NoZone::Utc);
}

TEST(MembershipCard, VariantsTimesAndProgress) {
  const DateTime now = at("2026-01-04T12:00:00Z");
  // The status still says trial, but the expiry lies one minute before now. The time decides, not
  // the status.
  const Json trial{{"status", "trial"},
                   {"expired_at", "2026-01-04T11:59:00"},
                   {"updated_at", "2026-01-01T00:00:00"}};
  QVariantMap m = membershipCardModel(en(), trial, now);
  EXPECT_TRUE(m["expired"].toBool());  // just passed: the expired card
  EXPECT_EQ(m["expiryText"].toString(), "Expired on 4/1/2026");

  // The remaining time is cut down to the largest whole unit, and daysLeft counts whole days only,
  // so 23 hours give 0. With 30 seconds left there is no unit to show: the text is empty, yet the
  // membership is still live.
  struct Row {
    const char* expiry;
    const char* remaining;
    int64_t days;
  } rows[] = {
      {"2026-01-11T12:00:00Z", "7 days remaining", 7},
      {"2026-01-05T11:00:00Z", "23h remaining", 0},
      {"2026-01-04T12:59:00Z", "59m remaining", 0},
      {"2026-01-04T12:00:30Z", "", 0},
  };
  for (const Row& r : rows) {
    const QVariantMap live =
        membershipCardModel(en(), Json{{"status", "active"}, {"expired_at", r.expiry}}, now);
    EXPECT_FALSE(live["expired"].toBool()) << r.expiry;
    EXPECT_EQ(live["remainingText"].toString(), QString::fromLatin1(r.remaining)) << r.expiry;
    EXPECT_EQ(live["daysLeft"].toLongLong(), r.days);
    EXPECT_EQ(live["title"].toString(), "Active Membership");
  }
  // The fraction is the time left divided by the whole span, held between 0 and 1. Here now lies
  // before the start, which would give more than 1. An expiry equal to now gives 0, and so does a
  // missing start, where no span can be computed.
  EXPECT_EQ(remainingFraction("2026-01-05T00:00:00", "2026-02-01T00:00:00", now), 1.0);
  EXPECT_EQ(remainingFraction("2026-01-01T00:00:00", "2026-01-04T12:00:00", now), 0.0);
  EXPECT_EQ(remainingFraction("", "2026-02-01T00:00:00", now), 0.0);
  // Twelve of the 24 hours are left, giving 0.5.
  EXPECT_DOUBLE_EQ(remainingFraction("2026-01-04T00:00:00Z", "2026-01-05T00:00:00Z", now), 0.5);
  // A status that is not recognised is shown as it was written, small letters included, while
  // known ones get their own title in any case. The status_label is used when there is no status,
  // and an object with neither gets the neutral title.
  EXPECT_EQ(membershipCardTitle(en(), Json{{"status", "inactive"}}), "inactive Membership");
  EXPECT_EQ(membershipCardTitle(en(), Json{{"status", "Trial"}}), "Trial Membership");
  EXPECT_EQ(membershipCardTitle(en(), Json{{"status_label", "expired"}}), "Expired Membership");
  EXPECT_EQ(membershipCardTitle(en(), Json::object()), "Membership Status");
  // "expired" by status but in the future: live.
  EXPECT_FALSE(
      membershipCardModel(en(), Json{{"status", "expired"}, {"expired_at", "2026-02-01T00:00:00Z"}},
                          now)["expired"]
          .toBool());
}

TEST(BonusCards, OrderTitlesAndDurations) {
  // Given out of order and with a repeated name. refer_bonus is left out, which makes four of the
  // five; both share_bonus entries stay, because entries are not merged by name.
  const Json ordered = orderedShopBonuses(Json::array({{{"name", "welcome_bonus"}},
                                                       {{"name", "refer_bonus"}},
                                                       {{"name", "share_bonus"}},
                                                       {{"name", "first_purchase"}},
                                                       {{"name", "share_bonus"}, {"days", 2}}}));
  ASSERT_EQ(ordered.size(), 4u);
  EXPECT_EQ(ordered[0]["name"], "share_bonus");
  EXPECT_EQ(ordered[1]["name"], "share_bonus");
  EXPECT_EQ(ordered[2]["name"], "welcome_bonus");
  EXPECT_EQ(ordered[3]["name"], "first_purchase");
  EXPECT_EQ(humanizeBonusName("first_purchase"), "First Purchase");
  // This name has a title of its own; turning the name into words, as for first_purchase above,
  // would give "Welcome Bonus".
  EXPECT_EQ(bonusTitle(en(), "welcome_bonus"), "Daily Bonus");
  // From one day up the fraction is kept, 1.5d. Below that the unit changes: 0.5 day is 12h, and
  // 0.01 day is 14.4 minutes, cut to 14m.
  EXPECT_EQ(bonusDurationText(en(), 1.5), "1.5d");
  EXPECT_EQ(bonusDurationText(en(), 0.5), "12h");
  EXPECT_EQ(bonusDurationText(en(), 0.01), "14m");
  const QVariantMap claimed = bonusCardModel(
      en(), Json{{"name", "share_bonus"}, {"days", 1}, {"claimed", true}, {"available", false}});
  // A claimed bonus keeps its reward on the chip; the kind is what marks it as already taken.
  EXPECT_EQ(claimed["kind"].toString(), "claimed");
  EXPECT_EQ(claimed["chip"].toString(), "+1d FREE");
  EXPECT_EQ(bonusAccent("welcome_bonus"), kWelcomeBonusAccent);
  EXPECT_EQ(bonusAccent("share_bonus"), kOtherBonusAccent);
}

}  // namespace
}  // namespace velmora::shop
