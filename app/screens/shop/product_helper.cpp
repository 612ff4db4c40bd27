/*
 * Turns the raw product list into what the shop shows: entries sorted by price, cards with display
 * prices and a badge, and the texts for them. buildDisplayProducts sorts and passes each product
 * to displayEntry; buildProductCard then adds keys to a copy of such an entry. The price and
 * discount functions read those maps and expect the keys the two builders write ("originalPrice",
 * "displayPrice"), not the raw "original_price". The display-price rule is held by
 * api::ProductHelper and read while a card is built, so a card made earlier keeps its old figures.
 * The QML class at the end converts to JSON, calls the static functions and converts back.
 */
#include "app/screens/shop/product_helper.h"

#include <QDebug>
#include <QJSValue>
#include <QQmlEngine>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "app/api/models/models.h"
#include "app/l10n/app_localizations.h"

namespace velmora::shop {

namespace {

// Null both for a missing key and for a map that is no object, so callers test one pointer. It
// points into `map` and must not outlive it.
const Json* field(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

// Strings come without the quotes that dump() would add, and a numeric id such as 12 becomes "12".
QString textOf(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_null()) return QString();
  if (v.is_number_integer()) return QString::number(v.get<int64_t>());
  if (v.is_number()) return QString::number(v.get<double>());
  return QString::fromStdString(v.dump());
}

// A number written as a string counts as missing and gives `def`.
double realOf(const Json& map, const char* key, double def) {
  const Json* v = field(map, key);
  return v && v->is_number() ? v->get<double>() : def;
}

uint32_t channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

// Reads rule[name]["windows_onetime"], or "windows_onetime_usd" for dollars. The name must match
// the rule's key exactly, upper and lower case included.
std::optional<int64_t> onetime(const std::optional<QString>& name, bool usd) {
  if (!name) return std::nullopt;
  const Json* entry = field(api::ProductHelper::displayPrices(), name->toStdString().c_str());
  if (!entry || !entry->is_object()) return std::nullopt;
  const std::string key = (platformPriceKey() + "_onetime" + (usd ? "_usd" : "")).toStdString();
  const Json* v = field(*entry, key.c_str());
  if (!v || !v->is_number()) return std::nullopt;
  // A price outside what a purchase can carry is no price at all (the card keeps its own).
  const double value = v->get<double>();
  // Written as !(value >= 0) so that NaN is turned away too. The upper bound also keeps the cast
  // below within 64 bits.
  if (!(value >= 0) || value > kMaxDisplayPrice) return std::nullopt;
  if (v->is_number_integer()) return v->get<int64_t>();
  // Fractions are cut off here, where minorOf rounds: 1999.9 gives 1999, not 2000.
  return static_cast<int64_t>(std::trunc(value));
}

}  // namespace

int64_t roundToMinor(double value) { return static_cast<int64_t>(std::llround(value)); }

// The product is formed in 128 bits, so a * b cannot overflow. Integer division cuts towards zero,
// hence the negative branch works on the positive value and negates afterwards: 7 / 2 gives (7 +
// 1) / 2 = 4, and -7 / 2 gives -4.
int64_t mulDivRounded(int64_t a, int64_t b, int64_t c) {
  const __int128 p = static_cast<__int128>(a) * b;
  const __int128 half = c / 2;
  const __int128 q = p >= 0 ? (p + half) / c : -((-p + half) / c);
  return static_cast<int64_t>(q);
}

// The empty result keeps "no amount" apart from an amount of 0, which callers such as unitPrice
// rely on.
std::optional<int64_t> minorOfOpt(const Json& map, const char* key) {
  const Json* v = field(map, key);
  if (!v || !v->is_number()) return std::nullopt;
  if (v->is_number_integer()) return v->get<int64_t>();
  return roundToMinor(v->get<double>());
}

int64_t minorOf(const Json& map, const char* key, int64_t def) {
  return minorOfOpt(map, key).value_or(def);
}

QString platformPriceKey() { return QStringLiteral("windows"); }

// Cheaper first, then shorter. A missing price or period counts as 0, so a product without a price
// sorts to the front.
int ProductHelper::compareProducts(const Json& a, const Json& b) {
  const double pa = realOf(a, "price", 0), pb = realOf(b, "price", 0);
  if (pa != pb) return pa < pb ? -1 : 1;
  const double da = realOf(a, "period", 0), db = realOf(b, "period", 0);
  if (da != db) return da < db ? -1 : 1;
  return 0;
}

Json ProductHelper::buildDisplayProducts(const Json& products) {
  Json list = Json::array();
  if (!products.is_array()) return list;
  std::vector<Json> sorted(products.begin(), products.end());
  // Stable, so products equal in price and period keep the order they came in.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Json& a, const Json& b) { return compareProducts(a, b) < 0; });
  int highest = 0;
  if (!sorted.empty()) {
    double best = realOf(sorted[0], "price", 0);
    for (size_t i = 1; i < sorted.size(); ++i) {
      const double p = realOf(sorted[i], "price", 0);
      // The strict comparison keeps the first of several equal top prices. With 500, 900, 900 that
      // is index 1; index 2 still turns red, because the end of the ramp is red as well.
      if (p > best) {
        best = p;
        highest = int(i);
      }
    }
  }
  const int count = int(sorted.size());
  for (int i = 0; i < count; ++i) {
    const Json& p = sorted[size_t(i)];
    const Json* id = field(p, "id");
    list.push_back(displayEntry(id ? textOf(*id) : QString(), i, i == 0, i == highest,
                                realOf(p, "period", 0), minorOf(p, "price", 0), p, count));
  }
  return list;
}

Json ProductHelper::displayEntry(const QString& id, int index, bool cheapest, bool highest,
                                 double period, int64_t price, const Json& product, int count) {
  // Periods are in days and a month counts as 30: 365 days give 12 months, 730 give 24. The lower
  // bound makes a 7-day package, which rounds to 0, count as one month.
  const int64_t months = std::clamp<int64_t>(std::llround(period / 30.0), 1, 1000);
  const std::optional<int64_t> listed = minorOfOpt(product, "original_price");
  // Without a positive list price one is derived at 1000 minor units a month, so 90 days give
  // 3000. A product priced at or above that then shows no discount.
  const int64_t original = listed && *listed > 0 ? *listed : 1000 * months;
  Json e = Json::object();
  e["id"] = id.toStdString();
  const Json* name = field(product, "name");
  e["name"] = name ? textOf(*name).toStdString() : std::string();
  // A numeric period is copied in its own JSON form, so whole numbers stay whole; anything else
  // becomes 0.
  const Json* p = field(product, "period");
  if (p && p->is_number())
    e["period"] = *p;
  else
    e["period"] = 0;
  e["price"] = price;
  e["originalPrice"] = original;
  e["color"] = entryColor(index, count, cheapest, highest);
  return e;
}

uint32_t ProductHelper::entryColor(int index, int count, bool cheapest, bool highest) {
  // Tested before `highest`, so a lone product, which is both, comes out blue.
  if (cheapest) return kRampBlue;
  if (highest) return kRampRed;
  if (count == 1) return kRampBlue;
  static constexpr uint32_t stops[] = {kRampBlue, kRampGreen, kRampOrange, kRampRed};
  // Spreads the positions over the four stops, 0 to 3. Index 2 of 6 gives 2 / 5 * 3 = 1.2, a fifth
  // of the way from green to orange.
  const double x = double(index) / double(std::max(count - 1, 1)) * 3.0;
  const int lo = std::clamp(int(std::floor(x)), 0, 3);
  const int hi = std::clamp(int(std::ceil(x)), 0, 3);
  // A position that falls exactly on a stop takes its colour unmixed.
  if (lo == hi) return stops[lo];
  const double t = x - std::floor(x);
  // Alpha is fixed at opaque and the other channels are mixed one by one. A mix lies between its
  // two stops, so it stays within 8 bits and cannot spill into the next channel. At 1.2 the red
  // channel is 102 + 153 * 0.2 = 132.6, rounded to 133.
  uint32_t out = 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    const double a = channel(stops[lo], shift), b = channel(stops[hi], shift);
    out |= uint32_t(std::lround(a + (b - a) * t)) << shift;
  }
  return out;
}

Json ProductHelper::buildProductCard(const Json& entry) {
  if (!entry.is_object()) return Json::object();
  Json card = entry;
  const Json* name = field(entry, "name");
  // A name that is not a JSON string finds neither a display price nor a badge.
  const std::optional<QString> n =
      name && name->is_string() ? std::optional(textOf(*name)) : std::optional<QString>();
  // "displayPrice" is set even without a rule, falling back to "price", so unitPrice finds it on
  // each card.
  card["displayPrice"] = oneTimePriceFor(n).value_or(minorOf(entry, "price", 0));
  // The key is left out when no dollar price is known; readers test for its presence.
  if (auto usd = oneTimeUsdPriceFor(n)) card["displayPriceUsd"] = *usd;
  // The name is compared exactly here, unlike in getProductName, so "annual" gets no badge. The
  // key is still written, as null.
  card["badge"] = n && *n == QLatin1String("Annual") ? Json("MOST_POPULAR") : Json(nullptr);
  return card;
}

Json ProductHelper::highestPricedEntry(const Json& entries) {
  if (!entries.is_array() || entries.empty()) return Json::object();
  Json best = entries[0];
  // The negated test lets an equal price replace the current best, which keeps the last one. In a
  // list from buildDisplayProducts that is the longest period.
  for (size_t i = 1; i < entries.size(); ++i)
    if (!(realOf(best, "price", 0) > realOf(entries[i], "price", 0))) best = entries[i];
  return best;
}

// Anything that is not an object is handed on as no rule.
void ProductHelper::setDisplayPrices(const std::optional<Json>& prices) {
  api::ProductHelper::setDisplayPrices(prices && prices->is_object() ? prices : std::nullopt);
}

const Json& ProductHelper::displayPrices() { return api::ProductHelper::displayPrices(); }

std::optional<int64_t> ProductHelper::oneTimePriceFor(const std::optional<QString>& name) {
  return onetime(name, false);
}

std::optional<int64_t> ProductHelper::oneTimeUsdPriceFor(const std::optional<QString>& name) {
  return onetime(name, true);
}

// A "displayPrice" of 0 counts as a price and does not fall back to "price".
int64_t ProductHelper::unitPrice(const Json& map) {
  if (auto d = minorOfOpt(map, "displayPrice")) return *d;
  return minorOf(map, "price", 0);
}

QString ProductHelper::priceText(const Json& map) { return formatMoney(unitPrice(map)); }

QString ProductHelper::originalPriceText(const Json& map) {
  if (auto o = minorOfOpt(map, "originalPrice")) return formatMoney(*o);
  return formatMoney(minorOf(map, "price", 0));
}

// Compares "price" with "originalPrice"; without the latter both are equal and there is no
// discount. "displayPrice" plays no part.
bool ProductHelper::hasDiscount(const Json& map) {
  const int64_t price = minorOf(map, "price", 0);
  const int64_t original = minorOf(map, "originalPrice", price);
  return price < original;
}

// Scales the dollar price by the same ratio as list price to price, rounds up to a full 100 and
// takes one off, so the result ends in 99. With 999, price 1500 and list price 2000: 1332, up to
// 1400, less one is 1399.
std::optional<int64_t> ProductHelper::usdCompareAtPrice(const Json& map) {
  if (!hasDiscount(map)) return std::nullopt;
  const std::optional<int64_t> usd = minorOfOpt(map, "displayPriceUsd");
  if (!usd || *usd <= 0) return std::nullopt;
  const int64_t price = minorOf(map, "price", 0);
  const int64_t original = minorOf(map, "originalPrice", price);
  if (price <= 0 || !(price < original)) return std::nullopt;
  // ceil(usd * original / price / 100) * 100, in integers.
  const __int128 num = static_cast<__int128>(*usd) * original;
  const __int128 den = static_cast<__int128>(price) * 100;
  // Adding den - 1 before dividing rounds up, which holds because both numbers are positive here.
  const int64_t c = static_cast<int64_t>((num + den - 1) / den) * 100;
  // The result is not below the dollar price itself: 999 with price 999 and list price 1000 gives
  // exactly 1000, hence 999 again.
  return *usd < c - 1 ? c - 1 : *usd;
}

std::optional<QString> ProductHelper::usdCompareAtText(const Json& map) {
  if (auto v = usdCompareAtPrice(map)) return formatUsdMoney(*v);
  return std::nullopt;
}

int64_t ProductHelper::discountPercent(const Json& map) {
  const int64_t p = minorOf(map, "price", 0);
  const int64_t o = minorOf(map, "originalPrice", p);
  // The second test keeps a zero or negative list price from becoming the divisor. Price 1500
  // against 2000 gives 25; 1999 against 2000 rounds to 0 although hasDiscount is true.
  if (!(o > p && o > 0)) return 0;
  return mulDivRounded(o - p, 100, o);
}

// Folds spellings together: "Half-Year" and "half_year" both become "halfyear".
QString ProductHelper::productKey(const QString& name) {
  QString key;
  for (QChar c : name.toLower())
    if (!c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char('_')) key += c;
  return key;
}

// Tries the known aliases on the folded key, then "<number> Days" on the name as given, then falls
// back to English.
QString ProductHelper::getProductName(const AppLocalizations& l, const QString& name) {
  const QString key = productKey(name);
  auto in = [&](std::initializer_list<const char*> keys) {
    return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; });
  };
  if (in({"daily", "day"})) return l.dailyPackage();
  if (in({"weekly", "week"})) return l.weeklyPackage();
  if (in({"monthly", "month"})) return l.monthlyPackage();
  if (in({"quarterly", "quarter"})) return l.quarterlyPackage();
  if (in({"semiannual", "semiannually", "halfyear", "halfyearly"})) return l.semiAnnualPackage();
  if (in({"annual", "annually", "yearly", "year", "1year", "oneyear"})) return l.annualPackage();
  if (in({"2year", "2years", "twoyear", "twoyears", "biennial"})) return l.twoYearPackage();
  // Matched against the untouched name, since the key has lost its space and capitals: "45 Days"
  // is found, "45 days" goes to the fallback. Being static, the expression is built once.
  static const QRegularExpression days(QStringLiteral("^(\\d+) Days$"));
  if (name.endsWith(QLatin1String(" Days"))) {
    const auto m = days.match(name);
    if (m.hasMatch()) return l.daysPackage(m.captured(1).toLongLong());
  }
  qDebug().noquote() << QStringLiteral(
                            "ProductHelper.getProductName: unmatched product name \"%1\" (key "
                            "\"%2\") — falling back to untranslated English. Add a case in "
                            "getProductName and an l10n key.")
                            .arg(name, key);
  return name + QStringLiteral(" Package");
}

QString ProductHelper::periodText(const AppLocalizations& l, double periodDays) {
  const int64_t total = std::llround(periodDays * 86'400'000'000.0);
  const int64_t days = total / 86'400'000'000LL;
  if (days > 0) return QString::number(days) + QLatin1Char(' ') + l.dayUnit(days);
  const int64_t hours = total / 3'600'000'000LL;
  if (hours < 1) {
    const int64_t minutes = total / 60'000'000LL;
    return QString::number(minutes) + QLatin1Char(' ') + l.minuteUnit(minutes);
  }
  return QString::number(hours) + QLatin1Char(' ') + l.hourUnit(hours);
}

QString ProductHelper::badgeLabel(const AppLocalizations& l, const std::optional<QString>& badge) {
  if (!badge || badge->isEmpty()) return QString();
  if (*badge == QLatin1String("MOST_POPULAR")) return l.mostPopular();
  // A badge code without a translation is shown as it is.
  return *badge;
}

QStringList ProductHelper::productFeatureLines(const AppLocalizations& l) {
  return {l.unlimitedBandwidth(), l.accessToAllPremiumServers(), l.priorityCustomerSupport(),
          l.noSpeedLimits(),      l.multipleDeviceSupport(),     l.advancedSecurityFeatures()};
}

// ---- QML face ----

Json jsonFromQml(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<QJSValue>())
    return common::variantToJson(value.value<QJSValue>().toVariant());
  return common::variantToJson(value);
}

namespace {
Json toJson(const QVariant& v) { return jsonFromQml(v); }
}  // namespace

// One object for the whole process, created on first use and not deleted.
ProductHelperQml* ProductHelperQml::instance() {
  static ProductHelperQml* helper = new ProductHelperQml;
  return helper;
}

ProductHelperQml* ProductHelperQml::create(QQmlEngine*, QJSEngine*) {
  // Without this the QML engine would take ownership and delete the shared object with itself.
  QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
  return instance();
}

void ProductHelperQml::setDisplayPrices(const QVariant& prices) {
  // An undefined value from QML clears the rule.
  ProductHelper::setDisplayPrices(prices.isValid() ? std::optional(toJson(prices)) : std::nullopt);
  emit changed();
}

QVariantList ProductHelperQml::buildDisplayProducts(const QVariant& products) const {
  return common::jsonToVariant(ProductHelper::buildDisplayProducts(toJson(products))).toList();
}

QVariantList ProductHelperQml::buildProductCards(const QVariant& products) const {
  QVariantList cards;
  for (const Json& e : ProductHelper::buildDisplayProducts(toJson(products)))
    cards.append(common::jsonToVariant(ProductHelper::buildProductCard(e)));
  return cards;
}

QVariantMap ProductHelperQml::buildProductCard(const QVariant& entry) const {
  return common::jsonToVariant(ProductHelper::buildProductCard(toJson(entry))).toMap();
}

QVariantMap ProductHelperQml::highestPricedEntry(const QVariant& entries) const {
  return common::jsonToVariant(ProductHelper::highestPricedEntry(toJson(entries))).toMap();
}

QString ProductHelperQml::formatMoney(qint64 minor) const { return shop::formatMoney(minor); }
QString ProductHelperQml::formatUsdMoney(qint64 minor) const { return shop::formatUsdMoney(minor); }
QString ProductHelperQml::priceText(const QVariant& map) const {
  return ProductHelper::priceText(toJson(map));
}
QString ProductHelperQml::originalPriceText(const QVariant& map) const {
  return ProductHelper::originalPriceText(toJson(map));
}
bool ProductHelperQml::hasDiscount(const QVariant& map) const {
  return ProductHelper::hasDiscount(toJson(map));
}
QString ProductHelperQml::usdCompareAtText(const QVariant& map) const {
  return ProductHelper::usdCompareAtText(toJson(map)).value_or(QString());
}
qint64 ProductHelperQml::discountPercent(const QVariant& map) const {
  return ProductHelper::discountPercent(toJson(map));
}
qint64 ProductHelperQml::unitPrice(const QVariant& map) const {
  return ProductHelper::unitPrice(toJson(map));
}

QString ProductHelperQml::productName(QObject* context, const QString& name) const {
  const AppLocalizations* l = AppLocalizations::of(context);
  // Without a catalogue the raw name is shown, whereas the other texts below come back empty.
  return l ? ProductHelper::getProductName(*l, name) : name;
}

QString ProductHelperQml::periodText(QObject* context, double periodDays) const {
  const AppLocalizations* l = AppLocalizations::of(context);
  return l ? ProductHelper::periodText(*l, periodDays) : QString();
}

QString ProductHelperQml::badgeLabel(QObject* context, const QVariant& badge) const {
  const AppLocalizations* l = AppLocalizations::of(context);
  if (!l) return QString();
  return ProductHelper::badgeLabel(
      *l, badge.isNull() || !badge.isValid() ? std::nullopt : std::optional(badge.toString()));
}

QStringList ProductHelperQml::featureLines(QObject* context) const {
  const AppLocalizations* l = AppLocalizations::of(context);
  return l ? ProductHelper::productFeatureLines(*l) : QStringList();
}

}  // namespace velmora::shop
