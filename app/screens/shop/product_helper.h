// The shop's product catalogue as the screens show it: the packages sorted by price, their list
// prices, accent colours, platform display prices, names and period texts in the user's language,
// the six feature lines, and the money texts. Pure computation over product maps and a few
// process-wide values (the display-price rule and the currency texts).
//
// Every amount is a whole number of minor units (hundredths) and stays an integer until
// `formatMoney` writes it once, with two decimals.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <optional>

#include "app/common/format/money_text.h"
#include "app/common/json/json_variant.h"

class AppLocalizations;
class QQmlEngine;
class QJSEngine;

namespace velmora::shop {

using Json = common::Json;

// Accent colours of the price ramp, cheapest (blue) to most expensive (red).
inline constexpr uint32_t kRampBlue = 0xFF2196F3;
inline constexpr uint32_t kRampGreen = 0xFF66BB6A;
inline constexpr uint32_t kRampOrange = 0xFFFFB74D;
inline constexpr uint32_t kRampRed = 0xFFF44336;

// The highest one-time display price taken from the public rule: twelve periods of it still fit
// in the integers a double holds exactly (the catalogue holds its prices to the same bound).
inline constexpr double kMaxDisplayPrice = 750'599'937'895'082.0;  // (2^53 - 1) / 12

// Money texts (app/common/format/money_text.h); the prefixes are the process-wide currency texts
// (common::CurrencyTexts, in QML `CurrencyTexts`), which the root view sets from the catalogue.
using common::formatMinorUnits;
using common::formatMoney;
using common::formatUsdMoney;

// `value` rounded half away from zero to a whole number (minor units that came as reals).
int64_t roundToMinor(double value);
// a * b / c rounded half away from zero, in integers (c > 0).
int64_t mulDivRounded(int64_t a, int64_t b, int64_t c);

// A number of the map as whole minor units: integers as they are, reals rounded; `def` when the
// key is missing or not a number.
int64_t minorOf(const Json& map, const char* key, int64_t def = 0);
std::optional<int64_t> minorOfOpt(const Json& map, const char* key);

QString platformPriceKey();

// A value handed over from QML (JavaScript objects and arrays arrive wrapped) as JSON.
Json jsonFromQml(const QVariant& value);

class ProductHelper {
 public:
  static int compareProducts(const Json& a, const Json& b);
  static Json buildDisplayProducts(const Json& products);
  static Json displayEntry(const QString& id, int index, bool cheapest, bool highest, double period,
                           int64_t price, const Json& product, int count);
  static uint32_t entryColor(int index, int count, bool cheapest, bool highest);
  // The card map of a display entry: "displayPrice", "displayPriceUsd" (when known), "badge".
  static Json buildProductCard(const Json& entry);
  // The last entry with the greatest price (so the longest among equal prices).
  static Json highestPricedEntry(const Json& entries);

  // The display-price rule, kept by the API service when it reads the public rules.
  static void setDisplayPrices(const std::optional<Json>& prices);
  static const Json& displayPrices();
  static std::optional<int64_t> oneTimePriceFor(const std::optional<QString>& name);
  static std::optional<int64_t> oneTimeUsdPriceFor(const std::optional<QString>& name);

  static QString priceText(const Json& map);
  static QString originalPriceText(const Json& map);
  static bool hasDiscount(const Json& map);
  static std::optional<int64_t> usdCompareAtPrice(const Json& map);
  static std::optional<QString> usdCompareAtText(const Json& map);
  // Percent saved against the list price, rounded half away from zero; 0 without a discount.
  static int64_t discountPercent(const Json& map);
  // The unit price a purchase pays: "displayPrice", else "price", else 0.
  static int64_t unitPrice(const Json& map);

  static QString productKey(const QString& name);
  static QString getProductName(const AppLocalizations& l, const QString& name);
  static QString periodText(const AppLocalizations& l, double periodDays);
  static QString badgeLabel(const AppLocalizations& l, const std::optional<QString>& badge);
  static QStringList productFeatureLines(const AppLocalizations& l);
};

// The QML face (`ProductHelper` in Velmora.Shop): the same rules on QVariant maps, texts in the
// language of the calling view.
class ProductHelperQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ProductHelper)
  QML_SINGLETON

 public:
  static ProductHelperQml* instance();

  static ProductHelperQml* create(QQmlEngine*, QJSEngine*);

  Q_INVOKABLE void setDisplayPrices(const QVariant& prices);
  Q_INVOKABLE QVariantList buildDisplayProducts(const QVariant& products) const;
  Q_INVOKABLE QVariantMap buildProductCard(const QVariant& entry) const;
  // The card maps of the shop's grid, in display order.
  Q_INVOKABLE QVariantList buildProductCards(const QVariant& products) const;
  Q_INVOKABLE QVariantMap highestPricedEntry(const QVariant& entries) const;
  Q_INVOKABLE QString formatMoney(qint64 minor) const;
  Q_INVOKABLE QString formatUsdMoney(qint64 minor) const;
  Q_INVOKABLE QString priceText(const QVariant& map) const;
  Q_INVOKABLE QString originalPriceText(const QVariant& map) const;
  Q_INVOKABLE bool hasDiscount(const QVariant& map) const;
  Q_INVOKABLE QString usdCompareAtText(const QVariant& map) const;  // empty for none
  Q_INVOKABLE qint64 discountPercent(const QVariant& map) const;
  Q_INVOKABLE qint64 unitPrice(const QVariant& map) const;
  Q_INVOKABLE QString productName(QObject* context, const QString& name) const;
  Q_INVOKABLE QString periodText(QObject* context, double periodDays) const;
  Q_INVOKABLE QString badgeLabel(QObject* context, const QVariant& badge) const;
  Q_INVOKABLE QStringList featureLines(QObject* context) const;

 signals:
  void changed();

 private:
  explicit ProductHelperQml(QObject* parent = nullptr) : QObject(parent) {}
};

}  // namespace velmora::shop
