// The operator's data beyond the start-up routes: credentials, the e-mailed verification codes,
// devices, orders and payments, promo codes, the card processor's tokens, wallets, the referral
// programme (links, commissions), support tickets, ratings, the legal document and the public
// rule. Kept inside the one operator state (and its file), next to the accounts it belongs to.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace velmora::standin {

using Json = nlohmann::ordered_json;
struct OperatorState;
struct User;

struct Credential {
  int64_t userId = 0;
  std::string salt;  // hex
  std::string hash;  // hex SHA-256 of salt + password
};

// A verification code "sent" by e-mail; tests read it from the outbox.
struct MailedCode {
  std::string email;
  std::string purpose;  // "register", "reset", "delete"
  std::string code;     // six digits
  std::string sentAt;
  bool used = false;
};

struct DeviceRecord {
  int64_t id = 0;
  int64_t userId = 0;
  std::string name, serial, system, address;
  std::string createdAt, updatedAt;
};

// Which device a session was opened on (revoked when that device is removed).
struct SessionDevice {
  std::string token;
  int64_t userId = 0;
  std::string serial;
};

struct OrderRecord {
  int64_t id = 0;
  int64_t userId = 0;
  int64_t productId = 0;
  int64_t amount = 1;
  int64_t total = 0;               // minor units, before any promo discount
  std::string status = "pending";  // "pending", "completed", "cancelled", "refunded"
  std::vector<std::string> paymentMethods;
  std::string createdAt, updatedAt;
};

struct PaymentRecord {
  int64_t id = 0;
  int64_t orderId = 0;
  int64_t userId = 0;
  std::string method;
  std::string status;         // "requires_action", "processing", "pending", "succeeded", "failed"
  int64_t amount = 0;         // charged, minor units
  int64_t promoDiscount = 0;  // percent; 0 = none
  std::string redirectUrl;
  int polls = 0;
  std::string createdAt;
};

struct PromoCode {
  std::string code;
  int64_t discount = 0;  // percent
  bool active = true;
};

struct CardToken {
  std::string id;  // "tok_..."
  std::string brand, last4;
  int expMonth = 0, expYear = 0;
  bool used = false;
};

struct WalletRecord {
  int64_t userId = 0;
  std::string id;  // "wlt_..."
  std::string currency = "USD";
  int64_t held = 0;             // part of the balance still clearing
  std::string nextAvailableAt;  // empty = none
  std::string status = "active";
  std::vector<Json> transactions;  // newest first
};

// One member of someone's downline: `userId` was brought in by `referrerId`.
struct ReferralLink {
  int64_t id = 0;
  int64_t userId = 0;
  int64_t referrerId = 0;
  std::string code;        // the member's own referral code
  int64_t count = 0;       // members the member brought in
  int64_t commission = 0;  // minor units earned from the member
  std::string status = "active";
  std::string createdAt, updatedAt;
};

struct CommissionEntry {
  int64_t id = 0;
  int64_t affId = 0;  // who earned it
  int64_t srcId = 0;  // whose purchase paid it
  int64_t amount = 0;
  int64_t distance = 1;
  std::string createdAt;
};

struct TicketMessage {
  std::string from;  // "user" or "support"
  std::string time;  // ISO 8601 with microseconds
  std::string txt;
};

struct TicketRecord {
  int64_t id = 0;
  int64_t userId = 0;
  std::string subject, content;
  std::string status = "open";  // "open", "answered", "closed"
  std::vector<TicketMessage> responses;
  std::string createdAt, updatedAt;
};

struct RatingRecord {
  int64_t userId = 0;
  int64_t stars = 0;
  std::string createdAt, updatedAt;
};

struct ServiceData {
  std::vector<Credential> credentials;
  std::vector<MailedCode> outbox;
  std::vector<DeviceRecord> devices;
  std::vector<SessionDevice> sessionDevices;
  std::vector<OrderRecord> orders;
  std::vector<PaymentRecord> payments;
  std::vector<PromoCode> promoCodes;
  std::vector<CardToken> cardTokens;
  std::vector<WalletRecord> wallets;
  std::vector<ReferralLink> referrals;
  std::vector<CommissionEntry> commissions;
  std::vector<TicketRecord> tickets;
  std::vector<RatingRecord> ratings;
  Json legal = Json::object();
  Json rule = Json::object();
};

void to_json(Json& j, const ServiceData& v);
void from_json(const Json& j, ServiceData& v);

// Passwords of the seeded accounts (test data, not secrets).
inline constexpr const char* kDemoUserPassword = "aurora-blue-42";
inline constexpr const char* kAdminUserPassword = "operator-green-7";
// The card processor's publishable key that orders carry (base64 in "pk").
inline constexpr const char* kPublishableKey = "pk_test_VelmoraStandin51c0ffee";
// Every other card number than these is declined with "card_declined" (after the Luhn check).
inline constexpr const char* kTestCardVisa = "4242424242424242";
inline constexpr const char* kTestCardMastercard = "5555555555554444";
// The minimum withdrawal and its fee, in minor units of the wallet's currency.
inline constexpr int64_t kMinimumWithdrawal = 1000;
inline constexpr int64_t kWithdrawalFee = 150;

// Adds the service data of the seeded accounts of `state` (credentials, devices, orders, wallets,
// referral programme, tickets, ratings, promo codes, legal document and rule).
void seedServiceData(OperatorState& state, std::chrono::system_clock::time_point now);

// ---- helpers the routes share ----

std::string hexRandom(int bytes);
std::string sixDigitCode();
std::string passwordHash(const std::string& salt, const std::string& password);
void setPassword(ServiceData& d, int64_t userId, const std::string& password);
bool checkPassword(const ServiceData& d, int64_t userId, const std::string& password);
// "2025-03-01T08:30:00.123456Z"
std::string isoUtcMicros(std::chrono::system_clock::time_point t);
// Reads "YYYY-MM-DDTHH:MM:SS[.frac]Z"; none for anything else.
std::optional<std::chrono::system_clock::time_point> parseIsoUtc(const std::string& text);
// Opens a session on a device serial (may be empty) and returns its token.
std::string openSessionLocked(OperatorState& s, int64_t userId, const std::string& serial);
User* findUser(OperatorState& s, int64_t id);
const User* findUser(const OperatorState& s, int64_t id);
WalletRecord& walletOf(OperatorState& s, int64_t userId);
// The devices a user's membership allows.
int64_t deviceLimitOf(const OperatorState& s, int64_t userId);

}  // namespace velmora::standin
