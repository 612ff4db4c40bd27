#include "tools/operator-standin/service_data.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "tools/operator-standin/model.h"

namespace velmora::standin {

// The state file forms: every field under its own name, missing fields keep their defaults.
#define VELMORA_STANDIN_JSON(Type, ...)                                                     \
  void to_json(Json& nlohmann_json_j, const Type& nlohmann_json_t) {                        \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))                \
  }                                                                                         \
  void from_json(const Json& nlohmann_json_j, Type& nlohmann_json_t) {                      \
    const Type nlohmann_json_default_obj{};                                                 \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_FROM_WITH_DEFAULT, __VA_ARGS__)) \
  }

// Member names double as JSON keys, so renaming one makes an existing state file load the default
// for it. Order matters too: TicketMessage precedes TicketRecord and ServiceData comes last,
// because their vectors convert through the functions generated before them.
VELMORA_STANDIN_JSON(Credential, userId, salt, hash)
VELMORA_STANDIN_JSON(MailedCode, email, purpose, code, sentAt, used)
VELMORA_STANDIN_JSON(DeviceRecord, id, userId, name, serial, system, address, createdAt, updatedAt)
VELMORA_STANDIN_JSON(SessionDevice, token, userId, serial)
VELMORA_STANDIN_JSON(OrderRecord, id, userId, productId, amount, total, status, paymentMethods,
                     createdAt, updatedAt)
VELMORA_STANDIN_JSON(PaymentRecord, id, orderId, userId, method, status, amount, promoDiscount,
                     redirectUrl, polls, createdAt)
VELMORA_STANDIN_JSON(PromoCode, code, discount, active)
VELMORA_STANDIN_JSON(CardToken, id, brand, last4, expMonth, expYear, used)
VELMORA_STANDIN_JSON(WalletRecord, userId, id, currency, held, nextAvailableAt, status,
                     transactions)
VELMORA_STANDIN_JSON(ReferralLink, id, userId, referrerId, code, count, commission, status,
                     createdAt, updatedAt)
VELMORA_STANDIN_JSON(CommissionEntry, id, affId, srcId, amount, distance, createdAt)
VELMORA_STANDIN_JSON(TicketMessage, from, time, txt)
VELMORA_STANDIN_JSON(TicketRecord, id, userId, subject, content, status, responses, createdAt,
                     updatedAt)
VELMORA_STANDIN_JSON(RatingRecord, userId, stars, createdAt, updatedAt)
VELMORA_STANDIN_JSON(ServiceData, credentials, outbox, devices, sessionDevices, orders, payments,
                     promoCodes, cardTokens, wallets, referrals, commissions, tickets, ratings,
                     legal, rule)

#undef VELMORA_STANDIN_JSON

// ---- helpers ----

std::string hexRandom(int bytes) {
  // The count is in bytes, and the text is twice as long: 8 bytes give 16 hex digits. A failing
  // random source throws, so no caller ends up with a predictable salt or token.
  std::vector<unsigned char> raw(static_cast<size_t>(bytes));
  if (RAND_bytes(raw.data(), bytes) != 1) throw std::runtime_error("no random bytes");
  std::string out;
  for (unsigned char b : raw) {
    // Two digits and the terminator. The zero padding keeps byte 5 as "05", without which the
    // length of the result would vary.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out;
}

// Reduces four random bytes to 0..999999 and returns text rather than a number, since leading
// zeros belong to the code: 42 becomes "000042".
std::string sixDigitCode() {
  unsigned char raw[4];
  if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("no random bytes");
  const uint32_t n =
      (uint32_t(raw[0]) << 24 | uint32_t(raw[1]) << 16 | uint32_t(raw[2]) << 8 | uint32_t(raw[3])) %
      1000000;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06u", n);
  return buf;
}

// The salt goes in as its hex text, not as decoded bytes, directly before the password. Stored
// credentials depend on exactly this input and on the lower-case hex output of 64 digits, so a
// change to either makes existing passwords fail. The rule-set routes also call this with a fixed
// salt and keep the first 16 digits as an entity tag.
std::string passwordHash(const std::string& salt, const std::string& password) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  const std::string input = salt + password;
  EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    out += hex;
  }
  return out;
}

// Draws a new salt on each call, so setting the same password again still gives a different hash.
// An existing credential is overwritten in place, which keeps one entry per user; checkPassword
// relies on that, as it looks no further than the first match.
void setPassword(ServiceData& d, int64_t userId, const std::string& password) {
  const std::string salt = hexRandom(8);
  for (Credential& c : d.credentials) {
    if (c.userId == userId) {
      c.salt = salt;
      c.hash = passwordHash(salt, password);
      return;
    }
  }
  d.credentials.push_back({userId, salt, passwordHash(salt, password)});
}

// A user without a credential fails with any password, the empty one included. The seeded guest is
// such a user.
bool checkPassword(const ServiceData& d, int64_t userId, const std::string& password) {
  for (const Credential& c : d.credentials)
    if (c.userId == userId) return passwordHash(c.salt, password) == c.hash;
  return false;
}

// Works from whole microseconds since the epoch: the quotient by 1,000,000 gives the date and
// time, the remainder the fraction. Padding to six digits keeps the value right, as 123
// microseconds must read ".000123" and not ".123".
std::string isoUtcMicros(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(t.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(micros / 1'000'000);
  std::tm tm{};
  // gmtime_r breaks the time down in UTC, as the trailing "Z" promises, and fills the local tm
  // instead of a buffer shared between threads.
  gmtime_r(&secs, &tm);
  char buf[48];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  char out[64];
  std::snprintf(out, sizeof out, "%s.%06lldZ", buf, static_cast<long long>(micros % 1'000'000));
  return out;
}

// Accepts the output of isoUtcMicros but drops its fraction, so a round trip loses the part below
// one second: "08:30:00.123456Z" comes back as 08:30:00. Empty text gives none, which lets callers
// pass a date that was never set.
std::optional<std::chrono::system_clock::time_point> parseIsoUtc(const std::string& text) {
  std::tm tm{};
  std::istringstream in(text);
  in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
  if (in.fail()) return std::nullopt;
  std::string rest;
  std::getline(in, rest);
  // Skips the point and the digits after it. What remains must be exactly "Z", so an offset such
  // as "+02:00", a missing zone or trailing text is refused.
  if (!rest.empty() && rest.front() == '.') {
    size_t i = 1;
    while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) ++i;
    rest = rest.substr(i);
  }
  if (rest != "Z") return std::nullopt;
  // timegm reads the fields as UTC; mktime would shift the result by the machine's time zone.
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// The token goes into two lists: sessions ties it to the user, sessionDevices to the device
// serial. Code that ends a session has to clear both. The token is "vt_" and 48 hex digits. The
// caller must already hold whatever lock guards the state.
std::string openSessionLocked(OperatorState& s, int64_t userId, const std::string& serial) {
  const std::string token = "vt_" + hexRandom(24);
  s.sessions.push_back({token, userId, isoUtc(std::chrono::system_clock::now())});
  s.service.sessionDevices.push_back({token, userId, serial});
  return token;
}

// The result points into s.users, so it must not be kept across a change to that list. Null means
// that no user has this id.
User* findUser(OperatorState& s, int64_t id) {
  for (User& u : s.users)
    if (u.id == id) return &u;
  return nullptr;
}

const User* findUser(const OperatorState& s, int64_t id) {
  for (const User& u : s.users)
    if (u.id == id) return &u;
  return nullptr;
}

// Never fails: a user without a wallet gets an empty one, in USD and with nothing held, named
// after the id ("wlt_7" for user 7). The id is not checked against s.users. Creating another
// wallet can move the vector's elements, so fetch the reference again after a call for a different
// user.
WalletRecord& walletOf(OperatorState& s, int64_t userId) {
  for (WalletRecord& w : s.service.wallets)
    if (w.userId == userId) return w;
  WalletRecord w;
  w.userId = userId;
  w.id = "wlt_" + std::to_string(userId);
  s.service.wallets.push_back(w);
  return s.service.wallets.back();
}

// The user's first membership decides: 5 devices when it is paid and active, 2 in any other state,
// such as a trial or a paid plan that is no longer active. Without a membership the limit is 1.
int64_t deviceLimitOf(const OperatorState& s, int64_t userId) {
  for (const Membership& m : s.memberships)
    if (m.userId == userId) return m.paid && m.status == "active" ? 5 : 2;
  return 1;
}

// ---- seed data ----

namespace {

// A wallet transaction as the service sends it: its direction in "type" (credit or debit), what
// it was for in "reason", and for a purchase the order and product in "reference".
Json transaction(const std::string& id, const std::string& reason, int64_t amount,
                 const std::string& status, const std::string& description, const std::string& at,
                 const std::string& reference) {
  // The direction follows from the sign, and the amount keeps that sign: -7199 is sent as a
  // "debit" of -7199. Zero counts as a credit.
  Json t{{"id", id},         {"type", amount < 0 ? "debit" : "credit"},
         {"reason", reason}, {"amount", amount},
         {"status", status}, {"description", description},
         {"created_at", at}};
  // Left out rather than sent empty, so a reader can test for the key alone.
  if (!reference.empty()) t["reference"] = reference;
  return t;
}

const char* kUserAgreement =
    "Velmora Terms of Service\n\n"
    "1. The service. Velmora gives members encrypted access to the internet through servers in "
    "several countries for the time they have paid for or received as a bonus.\n"
    "2. Fair use. A membership is for one person. Each plan allows a number of devices and a "
    "monthly amount of traffic; traffic above the allowance is slowed until the next month.\n"
    "3. Payments. Plans are paid in advance from the wallet, by card or by a regional payment "
    "method. Unused time is not refunded once a plan has started.\n"
    "4. Ending the service. You may delete your account at any time from the account page.";

const char* kPrivacyPolicy =
    "Velmora Privacy Policy\n\n"
    "We keep the e-mail address or user name you register with, the devices you sign in from "
    "(name, system and a device serial), your orders and wallet entries. We do not keep logs of "
    "the sites you visit through the tunnel. Traffic counters are kept per month to enforce the "
    "plan's allowance and are deleted after 90 days. You can ask for a copy of your data or its "
    "deletion through a support ticket.";

}  // namespace

// Discards the present service data first, so a repeated call starts over instead of adding
// duplicates. Dates are offsets from `now`, which keeps the sample equally fresh whenever it is
// seeded.
void seedServiceData(OperatorState& s, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  auto daysAgo = [&](int d) { return isoUtc(now - hours(24 * d)); };
  auto daysAhead = [&](int d) { return isoUtc(now + hours(24 * d)); };
  ServiceData& d = s.service;
  d = ServiceData{};

  const User* demo = nullptr;
  const User* admin = nullptr;
  const User* guest = nullptr;
  for (const User& u : s.users) {
    if (u.email == kDemoUserEmail) demo = &u;
    if (u.email == kAdminUserEmail) admin = &u;
    if (u.username && *u.username == kGuestUserName) guest = &u;
  }
  // All three accounts are required. If one is missing, the service data stays empty rather than
  // half filled.
  if (!demo || !admin || !guest) return;

  setPassword(d, demo->id, kDemoUserPassword);
  setPassword(d, admin->id, kAdminUserPassword);

  // Devices: the demo member's laptop (the one the user record names) and a phone.
  d.devices = {
      {20001, demo->id, "Aurora's laptop", "a3f9c2e17b64d058", "Windows 11 Pro 23H2",
       "203.0.113.24", daysAgo(220), daysAgo(3)},
      {20002, demo->id, "Pixel 8", "5c1e0b9d77a2f4e3", "Android 14", "198.51.100.73", daysAgo(96),
       daysAgo(1)},
      {20003, admin->id, "Ops workstation", "0d4b8e6a21c97f35", "Windows 10 Pro 22H2", "192.0.2.10",
       daysAgo(400), daysAgo(30)},
      {20004, guest->id, "DESKTOP-7F3A", "e8a1c4d92b7f6053", "Windows 11 Home 23H2",
       "203.0.113.201", daysAgo(1), daysAgo(1)},
  };

  // Orders of the demo member: a quarter refunded after a complaint, two paid plans and one
  // left unpaid.
  const std::vector<std::string> methods = {"balance", "card", "alipay", "wechat_pay"};
  // Totals are price times amount in minor units: order 60003 is 2 x 299 = 598. They agree with
  // display_prices in the rule below, where product 104 costs $89.99 and order 60002 totals 8999.
  d.orders = {
      {60000, demo->id, 103, 1, 2699, "refunded", methods, daysAgo(160), daysAgo(152)},
      {60001, demo->id, 102, 1, 999, "completed", methods, daysAgo(95), daysAgo(95)},
      {60002, demo->id, 104, 1, 8999, "completed", methods, daysAgo(33), daysAgo(33)},
      {60003, demo->id, 101, 2, 598, "pending", methods, daysAgo(2), daysAgo(2)},
  };
  // Order 60002 was paid with a 20 percent promo: 8999 x 0.80 = 7199.2, charged as 7199. The order
  // keeps its full total, and the wallet's purchase entry shows the charged amount.
  d.payments = {
      {70001, 60001, demo->id, "card", "succeeded", 999, 0, "", 1, daysAgo(95)},
      {70002, 60002, demo->id, "balance", "succeeded", 7199, 20, "", 0, daysAgo(33)},
  };
  d.promoCodes = {{"SPRING20", 20, true}, {"FRIEND10", 10, true}, {"WINTER15", 15, false}};

  // Wallets: the balance itself is the user's "balance"; part of it is still clearing.
  WalletRecord w1;
  w1.userId = demo->id;
  w1.id = "wlt_" + std::to_string(demo->id);
  // Matches the one entry still "clearing", txn_80005 with 200. The five entries add up to 1150,
  // so 950 of that sum is not held.
  w1.held = 200;
  w1.nextAvailableAt = daysAhead(4);
  w1.transactions = {
      transaction("txn_80005", "commission", 200, "clearing", "Commission from level 1", daysAgo(3),
                  ""),
      transaction("txn_80004", "commission", 450, "available", "Commission from level 2",
                  daysAgo(12), ""),
      transaction("txn_80003", "purchase", -7199, "completed", "Yearly (order 60002)", daysAgo(33),
                  "order:60002,product:104"),
      transaction("txn_80002", "deposit", 7500, "completed", "Wallet top-up", daysAgo(34), ""),
      transaction("txn_80001", "commission", 199, "available", "Commission from level 1",
                  daysAgo(60), ""),
  };
  WalletRecord w2;
  w2.userId = admin->id;
  w2.id = "wlt_" + std::to_string(admin->id);
  WalletRecord w3;
  w3.userId = guest->id;
  w3.id = "wlt_" + std::to_string(guest->id);
  d.wallets = {w1, w2, w3};

  // The demo member's downline: three direct members, two below them, one at distance three.
  d.referrals = {
      {90001, 11001, demo->id, "VLMQ4P", 1, 0, "active", daysAgo(150), daysAgo(12)},
      {90002, 11002, demo->id, "VLMH8D", 1, 199, "active", daysAgo(120), daysAgo(60)},
      {90003, 11003, demo->id, "VLMZ2W", 0, 200, "active", daysAgo(20), daysAgo(3)},
      {90004, 11004, 11001, "VLMC7N", 1, 0, "active", daysAgo(70), daysAgo(12)},
      {90005, 11005, 11002, "VLMR5T", 0, 0, "inactive", daysAgo(64), daysAgo(64)},
      {90006, 11006, 11004, "VLMB3K", 0, 0, "active", daysAgo(12), daysAgo(12)},
  };
  // Amounts and dates repeat the wallet's commission entries, and distances follow the referral
  // links: 11004 was brought in by 11001, who was brought in by the demo member, hence distance 2.
  // Change the three lists together.
  d.commissions = {
      {95001, demo->id, 11002, 199, 1, daysAgo(60)},
      {95002, demo->id, 11004, 450, 2, daysAgo(12)},
      {95003, demo->id, 11003, 200, 1, daysAgo(3)},
  };

  TicketRecord t1;
  t1.id = 7001;
  t1.userId = demo->id;
  t1.subject = "Slow speeds on the Tokyo location";
  t1.content = "Since yesterday evening Tokyo gives me about 2 Mbit/s; Singapore is fine.";
  t1.status = "admin_responded";
  // The conversation after the ticket's own message: the user's follow-up, then the answer.
  t1.responses = {
      {"user", isoUtcMicros(now - hours(29)), "It is worst in the evening, around 21:00."},
      {"support", isoUtcMicros(now - hours(27)),
       "Thank you for the report. One of the Tokyo nodes was overloaded; we have added capacity. "
       "Could you try again and tell us whether it is better?"},
  };
  t1.createdAt = daysAgo(2);
  // Equals the time of the last response, as it does for the second ticket. The messages carry
  // microseconds, the ticket's own dates use isoUtc.
  t1.updatedAt = isoUtc(now - hours(27));
  TicketRecord t2;
  t2.id = 7002;
  t2.userId = demo->id;
  t2.subject = "Invoice for my yearly plan";
  t2.content = "Could you send me an invoice for order 60002?";
  t2.status = "closed";
  t2.responses = {{"support", isoUtcMicros(now - hours(24 * 31)),
                   "The invoice has been sent to your e-mail address."}};
  t2.createdAt = daysAgo(32);
  t2.updatedAt = daysAgo(31);
  d.tickets = {t1, t2};

  // The admin alone has a rating, so the demo member and the guest stand for users who have not
  // rated yet.
  d.ratings = {{admin->id, 5, daysAgo(200), daysAgo(200)}};

  d.legal = Json{{"id", 3},
                 {"hash", "6f1d3c0e9a7b2f48"},
                 {"user_agreement", kUserAgreement},
                 {"privacy_policy", kPrivacyPolicy},
                 {"created_at", daysAgo(180)},
                 {"updated_at", daysAgo(45)}};

  // Several values appear twice under different keys and must agree: min_members of the tiers
  // repeats in referral_requirements (tier 3 needs 20, the third entry), and the withdrawal limits
  // come from the same constants. Rates differ in unit: commission_rates holds percent (10),
  // default_commission_rates fractions (0.10).
  d.rule = Json{
      {"rule",
       {{"id", 1},
        {"currency", "USD"},
        {"commission_rates", Json::array({Json{{"tier", 1}, {"min_members", 0}, {"rate", 10}},
                                          Json{{"tier", 2}, {"min_members", 5}, {"rate", 15}},
                                          Json{{"tier", 3}, {"min_members", 20}, {"rate", 20}},
                                          Json{{"tier", 4}, {"min_members", 50}, {"rate", 25}},
                                          Json{{"tier", 5}, {"min_members", 100}, {"rate", 30}}})},
        {"min_withdrawal", kMinimumWithdrawal},
        {"withdrawal_fee", kWithdrawalFee},
        // The referral programme as the client reads it: the commission by distance (direct
        // members first), and per tier the members and the earnings (minor units) it takes.
        {"default_commission_rates", Json::array({0.10, 0.05, 0.03, 0.02, 0.01})},
        {"first_commission_rates", Json::array({0.20})},
        {"referral_requirements", Json::array({0, 5, 20, 50, 100})},
        {"revenue_requirements", Json::array({0, 20000, 100000, 250000, 500000})},
        {"min_withdraw_config", kMinimumWithdrawal},
        {"withdrawal_fee_config", kWithdrawalFee},
        {"supported_currencies", Json::array({"HKD", "AUD", "CNY"})},
        // What is left of a payout after the conversion into each currency (the wallet's own
        // currency converts at no cost).
        {"rate_fee_config", {{"AUD", 1.0}, {"HKD", 0.98}, {"CNY", 0.97}}},
        {"share_bonus_days", 3},
        {"display_prices",
         {{"101", {{"USD", "$2.99"}, {"EUR", "€2.79"}, {"GBP", "£2.39"}}},
          {"102", {{"USD", "$9.99"}, {"EUR", "€9.29"}, {"GBP", "£7.99"}}},
          {"103", {{"USD", "$26.99"}, {"EUR", "€24.99"}, {"GBP", "£21.49"}}},
          {"104", {{"USD", "$89.99"}, {"EUR", "€83.99"}, {"GBP", "£71.99"}}}}},
        {"updated_at", daysAgo(12)}}}};
}

}  // namespace velmora::standin
