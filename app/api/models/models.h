// The records the service's API answers with and the client writes back (caches, request bodies):
// each made once from a JSON object by its reading rules, and written with its keys in order.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/api/models/json_rules.h"

namespace velmora::api {

// ---- accounts ----

struct UserDevice {
  QString id, name, serial, system, status, address, userId;
  DateTime createdAt, updatedAt;
  static UserDevice fromJson(const Json& j);
  Json toJson() const;
};

struct User {
  QString id, email;
  std::optional<QString> username, code;
  QString status = "active";
  // The account's role ("admin" may publish notices); kept when the service sends it.
  std::optional<QString> role;
  std::optional<UserDevice> device;
  DateTime createdAt, updatedAt;
  static User fromJson(const Json& j);
  Json toJson() const;
};

struct Device {
  QString id, userId, name, serial, system;
  DateTime createdAt, updatedAt;
  static Device fromJson(const Json& j);
  Json toJson() const;
};

struct DeviceList {
  std::vector<Device> devices;
  std::optional<int64_t> deviceLimit;
  static DeviceList fromJson(const Json& j);
};

struct Membership {
  QString id, status = "inactive", expiredAt, updatedAt;
  bool paid = false;
  int64_t monthBytes = 0, capBytes = 0;
  bool showWarning = false, overQuota = false;
  QStringList allowedCountries;
  QString resetsAt;
  static Membership fromJson(const Json& j);
  Json toJson() const;
};

// ---- catalogue ----

struct Bonus {
  QString name;
  double days = 0.0;
  std::optional<bool> available, claimed;
  std::optional<QString> reason;
  static Bonus fromJson(const Json& j);
  Json toJson() const;
};

struct Product {
  QString id, name;
  int64_t price = 0;  // minor units
  std::optional<int64_t> originalPrice;
  double period = 0.0;  // days
  QString status = "active";
  DateTime createdAt, updatedAt;
  static Product fromJson(const Json& j);
  Json toJson() const;
};

struct ProductList {
  std::vector<Product> products;
  static ProductList fromJson(const Json& j);
};

struct ServerNode {
  int64_t id = 0;
  QString zone, address, city, country, status = "active";
  bool premium = false;
  DateTime createdAt, updatedAt;
  static ServerNode fromJson(const Json& j);
  Json toJson() const;
};

// ---- orders, notices, documents ----

enum class OrderStatus { pending, completed, refunded };
QString toString(OrderStatus s);

// In the order of the payment-method catalogue.
enum class PaymentMethod {
  balance,
  card,
  alipay,
  wechat,
  klarna,
  afterpay,
  auBecsDebit,
  link,
  zip
};
QString toString(PaymentMethod m);

struct Order {
  QString id, productId;
  int64_t amount = 1;
  QString status = "pending";
  QStringList paymentMethods;
  std::optional<QString> pk;
  std::optional<DateTime> createdAt, updatedAt;
  static Order fromJson(const Json& j);
  Json toJson() const;
  QString toString() const;
};

struct Notice {
  QString id, title, content, status = "published";
  DateTime createdAt;
  std::optional<DateTime> updatedAt;
  bool read = false;
  static Notice fromJson(const Json& j);
  Json toJson() const;
};

struct LegalDocument {
  Json id;
  QString hash, userAgreement, privacyPolicy;
  DateTime createdAt, updatedAt;
  static LegalDocument fromJson(const Json& j);
  Json toJson() const;
};

struct Rating {
  std::optional<int64_t> stars;
  std::optional<DateTime> createdAt, updatedAt;
  static Rating fromJson(const Json& j);
  Json toJson() const;
};

struct BonusClaimRequest {
  QString name;
  Json toJson() const;
};
struct OrderCreateRequest {
  QString productId;
  int64_t amount = 1;
  Json toJson() const;
};
struct RatingRequest {
  int64_t stars = 0;
  Json toJson() const;
};

// ---- referral, commission, support, wallet ----

struct ReferralCode {
  int64_t id = 0;
  QString code;
  int64_t tier = 0, totalCount = 0, totalCommission = 0;
  QString status;
  DateTime createdAt;
  static ReferralCode fromJson(const Json& j);
  Json toJson() const;
};

struct ReferralRecord {
  int64_t id = 0;
  QString code, userId;
  std::optional<QString> referrerId;
  int64_t count = 0, commission = 0;
  QString status = "active";
  DateTime createdAt, updatedAt;
  static ReferralRecord fromJson(const Json& j);
  Json toJson() const;
};

struct Downline {
  int64_t levels = 0;
  std::vector<std::vector<ReferralRecord>> downline;
  static Downline fromJson(const Json& j);
  Json toJson() const;
};

struct DownlineRequest {
  std::optional<int64_t> depth;
  Json toJson() const;
};

struct CommissionStats {
  int64_t totalEarned = 0, thisMonth = 0, totalCount = 0, totalCommission = 0;
  std::map<int64_t, int64_t> byDistance;
  static CommissionStats fromJson(const Json& j);
  Json toJson() const;
};

struct CommissionRecord {
  int64_t id = 0, affId = 0, srcId = 0, amount = 0, distance = 0;
  DateTime createdAt;
  static CommissionRecord fromJson(const Json& j);
  Json toJson() const;
};

struct CommissionList {
  int64_t total = 0;
  std::vector<CommissionRecord> commissions;
  static CommissionList fromJson(const Json& j);
  Json toJson() const;
};

struct TicketResponse {
  QString from = "user";
  DateTime time;
  QString text;
  static TicketResponse fromJson(const Json& j);
  Json toJson() const;
};

struct SupportTicket {
  int64_t id = 0;
  QString userId, subject, content, status = "open";
  std::optional<std::vector<TicketResponse>> responses;  // none: the answer gave no list at all
  DateTime createdAt, updatedAt;
  static SupportTicket fromJson(const Json& j);
  Json toJson() const;
};

struct WalletInfo {
  QString id;
  int64_t balance = 0, heldBalance = 0, availableBalance = 0;
  // Whether the answer carried "available_balance" (when not, availableBalance is the balance).
  bool availableGiven = false;
  std::optional<DateTime> nextAvailableAt;
  QString currency, status;
  static WalletInfo fromJson(const Json& j);
};

struct WalletTransactions {
  QString walletId;
  int64_t balance = 0;
  QString currency;
  std::vector<Json> transactions;
  static WalletTransactions fromJson(const Json& j);
};

struct TicketCreateRequest {
  QString subject, content;
  Json toJson() const;
};
struct TicketReplyRequest {
  QString response;
  Json toJson() const;
};
struct WithdrawalRequest {
  QString name, account, address, city, post, targetCurrency;
  Json toJson() const;
};

// ---- small readers the request objects use as parsers ----

// The list under `key` of an object, or a bare list; anything else gives the empty list. Each
// element must be an object. An empty key reads only a bare list.
template <typename T>
std::vector<T> readRecordList(const Json& data, const char* key) {
  const Json* list = nullptr;
  if (data.is_array()) {
    list = &data;
  } else if (key[0] && data.is_object()) {
    const Json* v = rules::at(data, key);
    if (v && v->is_array()) list = v;
  }
  std::vector<T> out;
  if (!list) return out;
  for (const auto& item : *list)
    out.push_back(T::fromJson(rules::requireObject(item, "a list element")));
  return out;
}

// A copy of an object (TypeError when it is none).
Json copyObject(const Json& data);
// Whether an object's "id" equals `id` exactly (the text 5 is not the integer 5).
bool hasId(const Json& record, const Json& id);
// The rule object of a rule answer ("rule", else the first of a non-empty "rules").
Json parseRuleResponse(const Json& data);
LegalDocument parseLegalResponse(const Json& data);

// The prices the shop shows, set from the rule's "display_prices".
class ProductHelper {
 public:
  static void setDisplayPrices(const std::optional<Json>& value);
  static const Json& displayPrices();
};

}  // namespace velmora::api
