// What the wallet and orders pages show of one record: a transaction's direction, sign, colour,
// icon and title, and an order's status, product name, amount and age.
#pragma once

#include <QColor>
#include <QString>
#include <optional>

#include "app/common/json/json_variant.h"
#include "app/common/time/date_time.h"

class AppLocalizations;

namespace velmora::shop {

using common::Json;

// ---- wallet transactions ----
bool isCreditTransaction(const Json& t);
int64_t signedAmount(const Json& t);  // minor units
QString transactionAmountText(const Json& t);
QColor transactionColor(const Json& t);
int transactionIcon(const Json& t);  // solid icon-font code point
QString reasonTitle(const AppLocalizations& l, const QString& reason);
std::optional<QString> purchasedProductId(const QString& reference);
QString transactionTitle(const AppLocalizations& l, const Json& t, const Json& products);
// "all", "credit" or "debit".
bool passesTransactionFilter(const Json& t, const QString& filter);

// ---- orders ----
// The colour of a cancelled order: a muted grey, apart from the neutral text colour.
inline constexpr uint32_t kCancelledColour = 0xFF9E9E9E;
// A status the service reports as cancelled ("cancelled" or "canceled") is its own kind: it is
// neither pending (nothing to pay or cancel) nor money spent.
enum class OrderStatus { Pending, Completed, Refunded, Cancelled };
OrderStatus normalizeOrderStatus(const QString& status);
QString orderStatusLabel(const AppLocalizations& l, const QString& status);
QColor orderStatusColor(const QString& status, const QColor& textColour);
int orderStatusIcon(const QString& status);
bool hasStatusStyle(const QString& status);
// "Just now", "5 min ago", "3 hours ago", "Yesterday", "4 days ago", then "5/3/2024" (UTC).
QString relativeTimeText(const std::optional<common::DateTime>& time, const common::DateTime& now);
// Product entries are ProductHelper's display entries.
QString orderProductName(const AppLocalizations& l, const Json& order, const Json& entries);
int64_t orderAmount(const Json& order, const Json& entries);
// The amount when it is known: none when neither a product entry nor the order's own price
// gives it (the page then shows no figure rather than a made-up zero), or when the product of
// price and quantity does not fit.
std::optional<int64_t> knownOrderAmount(const Json& order, const Json& entries);
// What the orders count as spent: the amounts of the completed orders only (none while one of
// them has no known amount).
std::optional<int64_t> totalSpent(const Json& orders, const Json& entries);

}  // namespace velmora::shop
