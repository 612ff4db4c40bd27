// The operator's data as the stand-in keeps it: accounts with their sessions, memberships and
// bonuses, the notices, the product catalogue and the server list. Records carry the API's own
// snake_case JSON form; per-user bookkeeping (whose membership, who read a notice) is kept
// beside it and left out of what the API answers.
//
// `OperatorModel` is the one in-memory copy, safe to use from the server's worker threads, and
// saved as JSON (state.json in the state folder) after every change.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/operator-standin/service_data.h"

namespace velmora::standin {

using Json = nlohmann::ordered_json;

struct UserDevice {
  std::string id;
  std::string name;
  std::string serial;
  std::string system;
  std::string status = "active";
  std::string address;
  std::string userId;
  std::string createdAt;
  std::string updatedAt;
};

struct User {
  int64_t id = 0;
  std::string email;
  std::optional<std::string> username;
  std::optional<std::string> code;  // the user's own referral code
  std::string status = "active";    // "active", "guest", "disabled"
  std::string role = "user";        // "user" or "admin"
  int64_t balance = 0;              // wallet balance in minor units
  std::optional<UserDevice> device;
  std::string createdAt;
  std::string updatedAt;
};

struct Session {
  std::string token;
  int64_t userId = 0;
  std::string createdAt;
};

struct Membership {
  int64_t id = 0;
  int64_t userId = 0;               // bookkeeping, not sent
  std::string status = "inactive";  // "active", "trial", "inactive"
  std::string expiredAt;
  std::string updatedAt;
  bool paid = false;
  int64_t monthBytes = 0;
  int64_t capBytes = 0;
  bool showWarning = false;
  bool overQuota = false;
  std::vector<std::string> allowedCountries;  // empty = every country
  std::string resetsAt;
};

struct Bonus {
  int64_t userId = 0;  // bookkeeping, not sent
  std::string name;    // "welcome_bonus", "refer_bonus", "share_bonus", ...
  double days = 0;
  std::optional<bool> available;
  std::optional<bool> claimed;
  std::optional<std::string> reason;
};

struct Notice {
  int64_t id = 0;
  std::string title;
  std::string content;
  std::string status = "published";
  std::string createdAt;
  std::string updatedAt;
  std::vector<int64_t> readBy;  // bookkeeping; sent as "is_read" for the asking user
};

struct Product {
  int64_t id = 0;
  std::string name;
  int64_t price = 0;  // minor units
  std::optional<int64_t> originalPrice;
  double period = 0;  // days
  std::string status = "active";
  std::string createdAt;
  std::string updatedAt;
};

struct ServerNode {
  int64_t id = 0;
  std::string zone;  // group tag, "<Country>_Auto" with "_" for blanks ("United_States_Auto")
  std::string addr;
  std::string city;
  std::string country;
  std::string status = "active";
  bool premium = false;
  std::string createdAt;
  std::string updatedAt;
};

struct OperatorState {
  int schemaVersion = 2;
  int64_t nextId = 50000;  // for records made at run time
  std::vector<User> users;
  std::vector<Session> sessions;
  std::vector<Membership> memberships;
  std::vector<Bonus> bonuses;
  std::vector<Notice> notices;
  std::vector<Product> products;
  std::vector<ServerNode> servers;
  ServiceData service;  // devices, orders, wallets, referrals, tickets ... (service_data.h)
};

// State (file) forms.
void to_json(Json& j, const UserDevice& v);
void from_json(const Json& j, UserDevice& v);
void to_json(Json& j, const User& v);
void from_json(const Json& j, User& v);
void to_json(Json& j, const Session& v);
void from_json(const Json& j, Session& v);
void to_json(Json& j, const Membership& v);
void from_json(const Json& j, Membership& v);
void to_json(Json& j, const Bonus& v);
void from_json(const Json& j, Bonus& v);
void to_json(Json& j, const Notice& v);
void from_json(const Json& j, Notice& v);
void to_json(Json& j, const Product& v);
void from_json(const Json& j, Product& v);
void to_json(Json& j, const ServerNode& v);
void from_json(const Json& j, ServerNode& v);
void to_json(Json& j, const OperatorState& v);
void from_json(const Json& j, OperatorState& v);

// API (wire) forms: what the operator's API answers.
Json apiJson(const User& v);
Json apiJson(const Membership& v);
Json apiJson(const Bonus& v);
Json apiJson(const Notice& v, int64_t forUserId);
Json apiJson(const Product& v);
Json apiJson(const ServerNode& v);

// "2025-03-01T08:30:00Z"
std::string isoUtc(std::chrono::system_clock::time_point t);

// Believable data for a fresh state, with dates relative to `now`: three accounts (a member, an
// administrator and a guest), their memberships and bonuses, four notices, four products and
// eleven servers in ten countries.
OperatorState seedState(std::chrono::system_clock::time_point now);

// The e-mail addresses of the seeded accounts.
inline constexpr const char* kDemoUserEmail = "demo@velmora.test";
inline constexpr const char* kAdminUserEmail = "admin@velmora.test";
inline constexpr const char* kGuestUserName = "guest-7f3a";

class OperatorModel {
 public:
  // Loads `stateFile` when it exists and holds a state of this schema, otherwise seeds a fresh
  // one (and writes it). An empty path keeps everything in memory.
  explicit OperatorModel(std::string stateFile = {});

  // Runs `f` under the lock with the state; `change` saves the state afterwards.
  template <typename F>
  auto read(F&& f) const {
    std::lock_guard lock(mutex_);
    return f(static_cast<const OperatorState&>(state_));
  }
  template <typename F>
  auto change(F&& f) {
    std::lock_guard lock(mutex_);
    struct SaveAfter {
      OperatorModel* m;
      ~SaveAfter() { m->saveLocked(); }
    } save{this};
    return f(state_);
  }

  // The user a bearer token belongs to.
  std::optional<User> userForToken(const std::string& token) const;
  std::optional<User> userByEmail(const std::string& email) const;
  // Opens a session for the user and returns its new random token.
  std::string openSession(int64_t userId);
  // Replaces the state with a freshly seeded one (and saves it).
  void reset();

 private:
  void saveLocked() const;

  mutable std::mutex mutex_;
  std::string stateFile_;
  OperatorState state_;
};

}  // namespace velmora::standin
