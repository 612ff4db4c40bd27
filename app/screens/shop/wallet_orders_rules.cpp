/*
 * Turns JSON records of wallet transactions and orders into the texts, colours, icon code points
 * and amounts a page shows. Field reads go through textAt or minorOf, so a missing or oddly typed
 * text field becomes a string rather than an exception. On the transaction side,
 * isCreditTransaction decides the direction that the sign, colour and filter follow. On the order
 * side, findEntry joins an order to its product entry, and the name and amount prefer that entry
 * over the order's own fields. The functions keep no state between calls.
 */
#include "app/screens/shop/wallet_orders_rules.h"

#include <cmath>

#include "app/l10n/app_localizations.h"
#include "app/screens/shop/product_helper.h"

namespace velmora::shop {

namespace {

// A value that is neither a string nor null comes back as its JSON text, so a numeric id 42 and
// the string "42" compare equal in the id lookups below. Null and absent both read as empty.
QString textAt(const Json& j, const char* key) {
  if (!j.is_object() || !j.contains(key)) return {};
  const Json& v = j[key];
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_null()) return {};
  return QString::fromStdString(v.dump());
}

// The pointer returned is into `entries`, so it is valid only while that array lives unchanged.
// With duplicate ids the first entry wins.
const Json* findEntry(const Json& entries, const Json& order) {
  if (!order.is_object() || !order.contains("product_id") || !entries.is_array()) return nullptr;
  const QString id = textAt(order, "product_id");
  for (const Json& e : entries)
    if (textAt(e, "id") == id) return &e;
  return nullptr;
}

}  // namespace

// An explicit type outranks the sign of the amount. The sign decides only when the type is neither
// word, and zero then counts as credit.
bool isCreditTransaction(const Json& t) {
  const QString type = textAt(t, "type").toLower();
  if (type == QLatin1String("credit")) return true;
  if (type == QLatin1String("debit")) return false;
  return minorOf(t, "amount", 0) >= 0;
}

// The stored sign is dropped first and the direction puts it back: a debit stored as 500 or as
// -500 gives -500 either way.
int64_t signedAmount(const Json& t) {
  const int64_t amount = std::llabs(minorOf(t, "amount", 0));
  return isCreditTransaction(t) ? amount : -amount;
}

// The sign is written here and formatMoney gets the magnitude, so a negative amount can't show two
// minus signs. Zero shows with a plus.
QString transactionAmountText(const Json& t) {
  const int64_t amount = signedAmount(t);
  return (amount < 0 ? QStringLiteral("-") : QStringLiteral("+")) + formatMoney(std::llabs(amount));
}

QColor transactionColor(const Json& t) {
  return isCreditTransaction(t) ? QColor(0xFF4CAF50) : QColor(0xFFF44336);
}

int transactionIcon(const Json& t) {
  const QString reason = textAt(t, "reason").toLower();
  if (reason == QLatin1String("purchase")) return 0xF07A;    // cart
  if (reason == QLatin1String("withdrawal")) return 0xF056;  // minus in a circle
  if (reason == QLatin1String("deposit")) return 0xF055;     // plus in a circle
  if (reason == QLatin1String("commission") || reason == QLatin1String("commission_reversal"))
    return 0xF06B;                                               // gift
  if (reason == QLatin1String("promo_cashback")) return 0xF3FF;  // gift card (ticket)
  return 0xF543;                                                 // receipt
}

// A reason that matches none of the words is returned in its original case, since only the copy is
// lowered.
QString reasonTitle(const AppLocalizations& l, const QString& reason) {
  const QString r = reason.toLower();
  if (r == QLatin1String("purchase")) return l.purchase();
  // The transaction's own title: the noun, not the wallet button's verb (one text in English).
  if (r == QLatin1String("withdrawal")) return l.withdrawTransaction();
  if (r == QLatin1String("deposit")) return l.depositLabel();
  if (r == QLatin1String("commission")) return l.referralReward();
  if (r == QLatin1String("commission_reversal")) return l.referralRewardReversed();
  if (r == QLatin1String("promo_cashback")) return l.promoCashback();
  return reason;
}

// The reference is a comma-separated list, and 8 is the length of "product:". For example,
// "order:7,product:42" gives "42". The first matching token wins, and tokens aren't trimmed, so a
// space after the comma prevents a match.
std::optional<QString> purchasedProductId(const QString& reference) {
  for (const QString& token : reference.split(QLatin1Char(',')))
    if (token.startsWith(QLatin1String("product:"))) return token.mid(8);
  return std::nullopt;
}

QString transactionTitle(const AppLocalizations& l, const Json& t, const Json& products) {
  const QString reason = textAt(t, "reason");
  if (reason == QLatin1String("purchase") && t.is_object() && t.contains("reference")) {
    const auto id = purchasedProductId(textAt(t, "reference"));
    if (id && products.is_array()) {
      for (const Json& p : products) {
        if (textAt(p, "id") != *id) continue;
        const QString name = textAt(p, "name");
        if (!name.isEmpty())
          return l.purchase() + QStringLiteral(": ") + ProductHelper::getProductName(l, name);
        // The product was found but has no name, so the search ends and the plain reason title is
        // used.
        break;
      }
    }
  }
  if (reason == QLatin1String("promo_cashback")) return l.promoCashback();
  return reasonTitle(l, reason);
}

bool passesTransactionFilter(const Json& t, const QString& filter) {
  if (filter == QLatin1String("credit")) return isCreditTransaction(t);
  if (filter == QLatin1String("debit")) return !isCreditTransaction(t);
  return true;
}

OrderStatus normalizeOrderStatus(const QString& status) {
  const QString s = status.toLower();
  if (s == QLatin1String("completed") || s == QLatin1String("complete"))
    return OrderStatus::Completed;
  if (s == QLatin1String("refunded")) return OrderStatus::Refunded;
  if (s == QLatin1String("cancelled") || s == QLatin1String("canceled"))
    return OrderStatus::Cancelled;
  // An unknown or empty status counts as pending, which also keeps it out of totalSpent.
  return OrderStatus::Pending;
}

QString orderStatusLabel(const AppLocalizations& l, const QString& status) {
  switch (normalizeOrderStatus(status)) {
    case OrderStatus::Completed:
      return l.completed();
    case OrderStatus::Refunded:
      return l.refunded();
    case OrderStatus::Cancelled:
      return l.cancelled();
    default:
      return l.pending();
  }
}

namespace {
bool isCancelledText(const QString& lowered) {
  return lowered == QLatin1String("cancelled") || lowered == QLatin1String("canceled");
}
}  // namespace

// Accepts the same words that orderStatusColor and orderStatusIcon treat specially; a status added
// to one belongs in all three.
bool hasStatusStyle(const QString& status) {
  const QString s = status.toLower();
  return s == QLatin1String("completed") || s == QLatin1String("pending") || isCancelledText(s);
}

QColor orderStatusColor(const QString& status, const QColor& textColour) {
  const QString s = status.toLower();
  if (s == QLatin1String("completed")) return QColor(0xFF4CAF50);
  if (s == QLatin1String("pending")) return QColor(0xFFFF9800);
  if (isCancelledText(s)) return QColor(kCancelledColour);
  return textColour;
}

int orderStatusIcon(const QString& status) {
  const QString s = status.toLower();
  if (s == QLatin1String("completed")) return 0xF058;  // check in a circle
  if (s == QLatin1String("pending")) return 0xF017;    // clock
  if (isCancelledText(s)) return 0xF057;               // cross in a circle
  return 0xF05A;                                       // information in a circle
}

QString relativeTimeText(const std::optional<common::DateTime>& time, const common::DateTime& now) {
  if (!time) return {};
  const int64_t age = now.microsSinceEpoch() - time->microsSinceEpoch();
  // Days are full 24-hour spans, not calendar dates: an age of 47 hours divides to 1 and shows
  // "Yesterday", while 23 hours stays in the hours branch.
  const int64_t days = age / 86'400'000'000LL;
  if (days == 0) {
    const int64_t hours = age / 3'600'000'000LL;
    if (hours != 0) return QString::number(hours) + QStringLiteral(" hours ago");
    const int64_t minutes = age / 60'000'000LL;
    if (minutes != 0) return QString::number(minutes) + QStringLiteral(" min ago");
    return QStringLiteral("Just now");
  }
  if (days == 1) return QStringLiteral("Yesterday");
  if (days >= 2 && days <= 6) return QString::number(days) + QStringLiteral(" days ago");
  const QDate date = time->toUtc().toQDateTime().toUTC().date();
  return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QString orderProductName(const AppLocalizations& l, const Json& order, const Json& entries) {
  if (order.is_object() && order.contains("product_id")) {
    if (const Json* entry = findEntry(entries, order); entry && !entry->empty()) {
      const QString name = textAt(*entry, "name");
      if (!name.isEmpty()) return ProductHelper::getProductName(l, name);
      if (entry->contains("period") && (*entry)["period"].is_number() &&
          (*entry)["period"].get<double>() == 730)
        return ProductHelper::getProductName(l, QStringLiteral("2 Year"));
      // A matching entry settles the name even when it has none to give; the order's own
      // product_name is read only when no usable entry was found.
      return {};
    }
  }
  const QString name = textAt(order, "product_name");
  return name.isEmpty() ? QString() : ProductHelper::getProductName(l, name);
}

// Folds an unknown amount into 0; use knownOrderAmount where the two must be told apart.
int64_t orderAmount(const Json& order, const Json& entries) {
  return knownOrderAmount(order, entries).value_or(0);
}

std::optional<int64_t> knownOrderAmount(const Json& order, const Json& entries) {
  // The order's "amount" is the number of units, not money: a price of 1999 with amount 3 gives
  // 5997.
  const int64_t quantity = minorOf(order, "amount", 1);
  std::optional<int64_t> price;
  if (const Json* entry = findEntry(entries, order); entry && !entry->empty())
    price = minorOf(*entry, "price", 0);
  else if (order.is_object() && order.contains("price"))
    price = minorOf(order, "price", 0);
  int64_t amount = 0;
  // The empty price is tested first, so it is never dereferenced. The builtin returns true when
  // the product doesn't fit in 64 bits.
  if (!price || __builtin_mul_overflow(*price, quantity, &amount)) return std::nullopt;
  return amount;
}

std::optional<int64_t> totalSpent(const Json& orders, const Json& entries) {
  int64_t total = 0;
  if (!orders.is_array()) return total;
  for (const Json& o : orders) {
    // Skipping comes before the amount lookup, so a pending or refunded order of unknown price
    // can't make the whole total unknown.
    if (normalizeOrderStatus(textAt(o, "status")) != OrderStatus::Completed) continue;
    const std::optional<int64_t> amount = knownOrderAmount(o, entries);
    // The builtin also stores the new sum in `total`. Completed orders of 1000 and 2500 give 3500;
    // one more with no known amount, or an overflow, gives none instead of a partial sum.
    if (!amount || __builtin_add_overflow(total, *amount, &total)) return std::nullopt;
  }
  return total;
}

}  // namespace velmora::shop
