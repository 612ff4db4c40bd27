/*
 * Holds the operator's data in memory and turns it into JSON in two forms. The state form (to_json
 * and from_json) is what goes to the state file and must read back into the same records; the API
 * form (apiJson) is shaped for clients, with most ids as text. OperatorModel loads the state file
 * when it starts, or falls back to seedState, and writes the whole state back through saveLocked.
 * Lookups take the mutex and hand out copies, while openSession and reset alter the data through
 * change.
 */
#include "tools/operator-standin/model.h"

#include <openssl/rand.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmora::standin {
namespace {

// An absent or null key leaves `out` as it was, so a field missing from an older file keeps its
// default. A value of the wrong type throws, which the OperatorModel constructor catches while it
// converts the state.
template <typename T>
void readTo(const Json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) out = it->get<T>();
}

// Overload resolution prefers this version for optional fields. Here an absent or null key clears
// the target, so a value already in a reused object cannot survive.
template <typename T>
void readTo(const Json& j, const char* key, std::optional<T>& out) {
  auto it = j.find(key);
  if (it != j.end() && !it->is_null())
    out = it->get<T>();
  else
    out.reset();
}

// An empty optional leaves its key out altogether; readTo turns the missing key back into an empty
// optional.
template <typename T>
void writeOptional(Json& j, const char* key, const std::optional<T>& v) {
  if (v) j[key] = *v;
}

}  // namespace

// Whole seconds in UTC. The fields run from year to second at fixed widths, so for four-digit
// years comparing two of these strings as text also compares the times.
std::string isoUtc(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// ---- state forms ----

void to_json(Json& j, const UserDevice& v) {
  j = Json{{"id", v.id},
           {"name", v.name},
           {"serial", v.serial},
           {"system", v.system},
           {"status", v.status},
           {"address", v.address},
           {"user_id", v.userId},
           {"created_at", v.createdAt},
           {"updated_at", v.updatedAt}};
}
void from_json(const Json& j, UserDevice& v) {
  readTo(j, "id", v.id);
  readTo(j, "name", v.name);
  readTo(j, "serial", v.serial);
  readTo(j, "system", v.system);
  readTo(j, "status", v.status);
  readTo(j, "address", v.address);
  readTo(j, "user_id", v.userId);
  readTo(j, "created_at", v.createdAt);
  readTo(j, "updated_at", v.updatedAt);
}

void to_json(Json& j, const User& v) {
  j = Json{{"id", v.id}, {"email", v.email}};
  writeOptional(j, "username", v.username);
  writeOptional(j, "code", v.code);
  j["status"] = v.status;
  j["role"] = v.role;
  j["balance"] = v.balance;
  writeOptional(j, "device", v.device);
  j["created_at"] = v.createdAt;
  j["updated_at"] = v.updatedAt;
}
void from_json(const Json& j, User& v) {
  readTo(j, "id", v.id);
  readTo(j, "email", v.email);
  readTo(j, "username", v.username);
  readTo(j, "code", v.code);
  readTo(j, "status", v.status);
  readTo(j, "role", v.role);
  readTo(j, "balance", v.balance);
  readTo(j, "device", v.device);
  readTo(j, "created_at", v.createdAt);
  readTo(j, "updated_at", v.updatedAt);
}

void to_json(Json& j, const Session& v) {
  j = Json{{"token", v.token}, {"user_id", v.userId}, {"created_at", v.createdAt}};
}
void from_json(const Json& j, Session& v) {
  readTo(j, "token", v.token);
  readTo(j, "user_id", v.userId);
  readTo(j, "created_at", v.createdAt);
}

void to_json(Json& j, const Membership& v) {
  // Starts from the API form, whose id is text, then puts the number back: "30001" becomes 30001.
  // Without that, from_json would fail to read the id as an integer. user_id has to be added
  // because the API form leaves it out.
  j = apiJson(v);
  j["id"] = v.id;
  j["user_id"] = v.userId;
}
void from_json(const Json& j, Membership& v) {
  readTo(j, "id", v.id);
  readTo(j, "user_id", v.userId);
  readTo(j, "status", v.status);
  readTo(j, "expired_at", v.expiredAt);
  readTo(j, "updated_at", v.updatedAt);
  readTo(j, "paid", v.paid);
  // The counters are nested under "usage", as in the API form. If that object is missing or has
  // another type, the fields keep their defaults.
  if (auto u = j.find("usage"); u != j.end() && u->is_object()) {
    readTo(*u, "month_bytes", v.monthBytes);
    readTo(*u, "cap_bytes", v.capBytes);
    readTo(*u, "show_warning", v.showWarning);
    readTo(*u, "over_quota", v.overQuota);
    readTo(*u, "allowed_countries", v.allowedCountries);
    readTo(*u, "resets_at", v.resetsAt);
  }
}

void to_json(Json& j, const Bonus& v) {
  // The API form does not say whose bonus it is, so the owner is added here; without it a reloaded
  // bonus would lose its account.
  j = apiJson(v);
  j["user_id"] = v.userId;
}
void from_json(const Json& j, Bonus& v) {
  readTo(j, "user_id", v.userId);
  readTo(j, "name", v.name);
  readTo(j, "days", v.days);
  readTo(j, "available", v.available);
  readTo(j, "claimed", v.claimed);
  readTo(j, "reason", v.reason);
}

void to_json(Json& j, const Notice& v) {
  // Written out in full instead of building on apiJson, which reduces the list of readers to one
  // is_read flag for a single account. The file has to keep the list itself.
  j = Json{{"id", v.id},         {"title", v.title},          {"content", v.content},
           {"status", v.status}, {"created_at", v.createdAt}, {"updated_at", v.updatedAt},
           {"read_by", v.readBy}};
}
void from_json(const Json& j, Notice& v) {
  readTo(j, "id", v.id);
  readTo(j, "title", v.title);
  readTo(j, "content", v.content);
  readTo(j, "status", v.status);
  readTo(j, "created_at", v.createdAt);
  readTo(j, "updated_at", v.updatedAt);
  readTo(j, "read_by", v.readBy);
}

void to_json(Json& j, const Product& v) {
  // As with memberships, the text id of the API form is replaced by the number that from_json
  // expects. A null original_price reads back as an empty optional.
  j = apiJson(v);
  j["id"] = v.id;
}
void from_json(const Json& j, Product& v) {
  readTo(j, "id", v.id);
  readTo(j, "name", v.name);
  readTo(j, "price", v.price);
  readTo(j, "original_price", v.originalPrice);
  readTo(j, "period", v.period);
  readTo(j, "status", v.status);
  readTo(j, "created_at", v.createdAt);
  readTo(j, "updated_at", v.updatedAt);
}

// Both forms are the same for servers, since the API form sends the id unconverted. A change to
// apiJson(ServerNode) therefore also changes the state file and must be matched in from_json.
void to_json(Json& j, const ServerNode& v) { j = apiJson(v); }
void from_json(const Json& j, ServerNode& v) {
  readTo(j, "id", v.id);
  readTo(j, "zone", v.zone);
  readTo(j, "addr", v.addr);
  readTo(j, "city", v.city);
  readTo(j, "country", v.country);
  readTo(j, "status", v.status);
  readTo(j, "premium", v.premium);
  readTo(j, "created_at", v.createdAt);
  readTo(j, "updated_at", v.updatedAt);
}

void to_json(Json& j, const OperatorState& v) {
  // The lists are converted element by element through the to_json overloads above. A key renamed
  // here must be renamed in from_json too, or readTo will skip it silently and the list will come
  // back with its default.
  j = Json{{"schema_version", v.schemaVersion},
           {"next_id", v.nextId},
           {"users", v.users},
           {"sessions", v.sessions},
           {"memberships", v.memberships},
           {"bonuses", v.bonuses},
           {"notices", v.notices},
           {"products", v.products},
           {"servers", v.servers},
           {"service", v.service}};
}
void from_json(const Json& j, OperatorState& v) {
  readTo(j, "schema_version", v.schemaVersion);
  readTo(j, "next_id", v.nextId);
  readTo(j, "users", v.users);
  readTo(j, "sessions", v.sessions);
  readTo(j, "memberships", v.memberships);
  readTo(j, "bonuses", v.bonuses);
  readTo(j, "notices", v.notices);
  readTo(j, "products", v.products);
  readTo(j, "servers", v.servers);
  readTo(j, "service", v.service);
}

// ---- API forms ----

Json apiJson(const User& v) {
  // Goes the opposite way from memberships: the state form is the base and only the id changes, so
  // any field added to to_json(User) also reaches clients.
  Json j = v;
  j["id"] = std::to_string(v.id);  // the API sends account ids as text
  return j;
}

Json apiJson(const Membership& v) {
  return Json{{"id", std::to_string(v.id)},
              {"status", v.status},
              {"expired_at", v.expiredAt},
              {"updated_at", v.updatedAt},
              {"paid", v.paid},
              {"usage",
               {{"month_bytes", v.monthBytes},
                {"cap_bytes", v.capBytes},
                {"show_warning", v.showWarning},
                {"over_quota", v.overQuota},
                {"allowed_countries", v.allowedCountries},
                {"resets_at", v.resetsAt}}}};
}

Json apiJson(const Bonus& v) {
  Json j{{"name", v.name}, {"days", v.days}};
  writeOptional(j, "available", v.available);
  writeOptional(j, "claimed", v.claimed);
  writeOptional(j, "reason", v.reason);
  return j;
}

Json apiJson(const Notice& v, int64_t forUserId) {
  // Read state is worked out per account. In the seed data notice 40001 lists the demo and admin
  // accounts, so it is read for 10001 and unread for guest 10003.
  const bool read = std::find(v.readBy.begin(), v.readBy.end(), forUserId) != v.readBy.end();
  return Json{{"id", std::to_string(v.id)},
              {"title", v.title},
              {"content", v.content},
              {"status", v.status},
              {"created_at", v.createdAt},
              {"updated_at", v.updatedAt},
              {"is_read", read}};
}

Json apiJson(const Product& v) {
  return Json{{"id", std::to_string(v.id)},
              {"name", v.name},
              {"price", v.price},
              {"original_price", v.originalPrice ? Json(*v.originalPrice) : Json(nullptr)},
              {"period", v.period},
              {"status", v.status},
              {"created_at", v.createdAt},
              {"updated_at", v.updatedAt}};
}

Json apiJson(const ServerNode& v) {
  return Json{{"id", v.id},
              {"zone", v.zone},
              {"addr", v.addr},
              {"city", v.city},
              {"country", v.country},
              {"status", v.status},
              {"premium", v.premium},
              {"created_at", v.createdAt},
              {"updated_at", v.updatedAt}};
}

// ---- seed data ----

OperatorState seedState(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // All seed dates are offsets from the one `now` passed in, so they keep their distance from each
  // other and the data looks recent whenever it is created.
  auto daysAgo = [&](int d) { return isoUtc(now - hours(24 * d)); };
  auto daysAhead = [&](int d) { return isoUtc(now + hours(24 * d)); };
  constexpr int64_t GiB = 1024LL * 1024 * 1024;

  // The first day of next month, 00:00 UTC.
  const std::time_t secs = system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  // tm_mon counts from 0 and tm_year from 1900, so next month's number is tm_mon + 2. May 2025
  // (tm_mon 4) gives 2025-06-01; December 2025 (tm_mon 11) wraps to month 1 and adds a year,
  // giving 2026-01-01.
  char resets[64];
  std::snprintf(resets, sizeof resets, "%04d-%02d-01T00:00:00Z",
                tm.tm_year + 1900 + (tm.tm_mon == 11 ? 1 : 0), tm.tm_mon == 11 ? 1 : tm.tm_mon + 2);

  OperatorState s;
  User demo;
  demo.id = 10001;
  demo.email = kDemoUserEmail;
  demo.username = "aurora";
  demo.code = "VLM7K2";
  demo.balance = 1250;
  // Filled by position, so the values must follow the order in which UserDevice declares its
  // fields. The owner is text here and has to match demo.id.
  demo.device = UserDevice{"20001",
                           "Aurora's laptop",
                           "a3f9c2e17b64d058",
                           "Windows 11 Pro 23H2",
                           "active",
                           "203.0.113.24",
                           "10001",
                           daysAgo(220),
                           daysAgo(3)};
  demo.createdAt = daysAgo(220);
  demo.updatedAt = daysAgo(3);

  User admin;
  admin.id = 10002;
  admin.email = kAdminUserEmail;
  admin.username = "operator";
  admin.code = "VLMOPS";
  admin.role = "admin";
  admin.createdAt = daysAgo(400);
  admin.updatedAt = daysAgo(30);

  // No email is set for the guest, and userByEmail skips accounts whose email is empty.
  User guest;
  guest.id = 10003;
  guest.username = kGuestUserName;
  guest.status = "guest";
  guest.createdAt = daysAgo(1);
  guest.updatedAt = daysAgo(1);
  s.users = {demo, admin, guest};

  Membership m1;
  m1.id = 30001;
  m1.userId = demo.id;
  m1.status = "active";
  m1.expiredAt = daysAhead(27);
  m1.updatedAt = daysAgo(3);
  m1.paid = true;
  m1.monthBytes = 19 * GiB + 340 * 1024 * 1024;
  m1.capBytes = 200 * GiB;
  m1.resetsAt = resets;

  Membership m2;
  m2.id = 30002;
  m2.userId = admin.id;
  m2.status = "active";
  m2.expiredAt = daysAhead(365);
  m2.updatedAt = daysAgo(30);
  m2.paid = true;
  m2.monthBytes = 3 * GiB;
  m2.capBytes = 1024 * GiB;
  m2.resetsAt = resets;

  Membership m3;
  m3.id = 30003;
  m3.userId = guest.id;
  m3.status = "trial";
  m3.expiredAt = daysAhead(1);
  m3.updatedAt = daysAgo(1);
  // 1 GiB + 650 MiB is 1674 of 2048 MiB, about 82% of the cap. The warning flag below is set by
  // hand to go with it, not calculated, so change the two together.
  m3.monthBytes = GiB + 650 * 1024 * 1024;
  m3.capBytes = 2 * GiB;
  m3.showWarning = true;
  m3.allowedCountries = {"Singapore", "Japan", "United States"};
  m3.resetsAt = resets;
  s.memberships = {m1, m2, m3};

  // The values after the owner are name, days, available, claimed and reason. A claimed bonus is
  // no longer available; the guest's share bonus is neither, and carries the reason to show
  // instead.
  s.bonuses = {
      {demo.id, "welcome_bonus", 1.0, false, true, std::nullopt},
      {demo.id, "refer_bonus", 7.0, true, false, std::nullopt},
      {demo.id, "share_bonus", 3.0, true, false, std::nullopt},
      {admin.id, "welcome_bonus", 1.0, false, true, std::nullopt},
      {guest.id, "welcome_bonus", 1.0, true, false, std::nullopt},
      {guest.id, "share_bonus", 3.0, false, false,
       std::string("Register an account to claim this bonus")},
  };

  // Listed newest first, with falling ids. The last value of each entry is the list of accounts
  // that have read it.
  s.notices = {
      {40004,
       "Scheduled maintenance in Sydney",
       "The Sydney location is under maintenance until Friday 06:00 UTC. Connections are moved "
       "to the nearest location automatically.",
       "published",
       daysAgo(2),
       daysAgo(2),
       {}},
      {40003,
       "New locations: Toronto and Seoul",
       "Two new locations are live for every member: Toronto, Canada and Seoul, South Korea.",
       "published",
       daysAgo(6),
       daysAgo(6),
       {}},
      {40002,
       "Spring offer: save on the yearly plan",
       "Until the end of the month the yearly plan costs 89.99 instead of 119.88.",
       "published",
       daysAgo(12),
       daysAgo(11),
       {}},
      {40001,
       "Welcome to Velmora",
       "Thank you for joining. Pick a location on the dashboard, or let Velmora choose the "
       "fastest one for you.",
       "published",
       daysAgo(40),
       daysAgo(40),
       {demo.id, admin.id}},
  };

  // Prices are in hundredths: 8999 is the 89.99 quoted in the spring offer notice. The original
  // prices are multiples of the monthly 999, three times for 2997 and twelve times for 11988. The
  // period is in days.
  s.products = {
      {101, "Weekly", 299, std::nullopt, 7.0, "active", daysAgo(300), daysAgo(20)},
      {102, "Monthly", 999, std::nullopt, 30.0, "active", daysAgo(300), daysAgo(20)},
      {103, "Quarterly", 2699, 2997, 90.0, "active", daysAgo(300), daysAgo(20)},
      {104, "Yearly", 8999, 11988, 365.0, "active", daysAgo(300), daysAgo(12)},
  };

  struct Node {
    const char* country;
    const char* city;
    const char* addr;
    bool premium;
    const char* status;
  };
  const Node nodes[] = {
      {"Japan", "Tokyo", "tyo1.nodes.velmora.test", false, "active"},
      {"Singapore", "Singapore", "sin1.nodes.velmora.test", false, "active"},
      {"United States", "Los Angeles", "lax1.nodes.velmora.test", false, "active"},
      {"United States", "New York", "nyc1.nodes.velmora.test", true, "active"},
      {"Germany", "Frankfurt", "fra1.nodes.velmora.test", false, "active"},
      {"United Kingdom", "London", "lon1.nodes.velmora.test", false, "active"},
      {"Netherlands", "Amsterdam", "ams1.nodes.velmora.test", false, "active"},
      {"Hong Kong", "Hong Kong", "hkg1.nodes.velmora.test", true, "active"},
      {"South Korea", "Seoul", "sel1.nodes.velmora.test", false, "active"},
      {"Australia", "Sydney", "syd1.nodes.velmora.test", false, "maintenance"},
      {"Canada", "Toronto", "yyz1.nodes.velmora.test", false, "active"},
  };
  int64_t id = 1;
  for (const Node& n : nodes) {
    // The zone is a DNS label, so that every zone has its probe host.
    std::string zone = std::string(n.country) + "_Auto";
    // "United States" becomes "United_States_Auto", since isZoneLabel rejects spaces. Both United
    // States nodes share that zone, so a zone does not identify a single server; the id does.
    std::replace(zone.begin(), zone.end(), ' ', '_');
    s.servers.push_back(
        {id++, zone, n.addr, n.city, n.country, n.status, n.premium, daysAgo(200), daysAgo(5)});
  }
  seedServiceData(s, now);
  return s;
}

// ---- the model ----

OperatorModel::OperatorModel(std::string stateFile) : stateFile_(std::move(stateFile)) {
  bool loaded = false;
  // With an empty path nothing is read or written, and the model lives in memory only.
  if (!stateFile_.empty() && std::filesystem::exists(stateFile_)) {
    std::ifstream in(stateFile_);
    // With exceptions off, malformed text yields a discarded value, which fails the is_object test
    // below and so leads to fresh data.
    Json j = Json::parse(in, nullptr, /*allow_exceptions=*/false);
    // A file with another schema version is not migrated: its contents are replaced by seed data.
    // Raising the version therefore discards existing state files.
    if (j.is_object() && j.value("schema_version", 0) == OperatorState{}.schemaVersion) {
      try {
        // The conversion builds a separate object first, so if it throws halfway state_ has not
        // been partly overwritten.
        state_ = j.get<OperatorState>();
        loaded = true;
      } catch (const std::exception&) {
        loaded = false;  // an unreadable state is replaced by fresh data
      }
    }
  }
  if (!loaded) {
    state_ = seedState(std::chrono::system_clock::now());
    // No lock is needed yet, as no other thread can hold the object during construction. Saving at
    // once puts the fresh data in place of a missing or rejected file.
    saveLocked();
  }
}

// Takes no lock itself, so once the model is shared the caller must already hold mutex_. The text
// goes to a temporary file beside the target, which is then renamed over it, so a process that
// dies while writing leaves the previous state file in place.
void OperatorModel::saveLocked() const {
  if (stateFile_.empty()) return;
  // Runs after every change, also from a destructor: a failed write is reported, not thrown.
  const std::string tmp = stateFile_ + ".tmp";
  {
    // Opening creates the file, so chmod can only follow it, but it runs before any content is
    // written. The enclosing block closes the stream, and so flushes it, before the rename.
    std::ofstream out(tmp, std::ios::trunc);
    // Session tokens live in this file: keep it private.
    ::chmod(tmp.c_str(), 0600);
    // The replace handler substitutes invalid UTF-8 in stored strings; the default handler would
    // throw, which this function must not do.
    out << Json(state_).dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    if (!out) {
      std::fprintf(stderr, "operator stand-in: cannot write %s\n", tmp.c_str());
      return;
    }
  }
  std::error_code error;
  // The error_code overload reports failure through `error` instead of throwing.
  std::filesystem::rename(tmp, stateFile_, error);
  if (error)
    std::fprintf(stderr, "operator stand-in: cannot replace %s: %s\n", stateFile_.c_str(),
                 error.message().c_str());
}

// Resolves a token in two steps, from session to user id and from id to user. The result is a copy
// taken under the lock, so it stays usable afterwards, but edits to it do not reach the stored
// state. A session whose user no longer exists gives no result.
std::optional<User> OperatorModel::userForToken(const std::string& token) const {
  if (token.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  for (const Session& s : state_.sessions) {
    if (s.token != token) continue;
    for (const User& u : state_.users)
      if (u.id == s.userId) return u;
  }
  return std::nullopt;
}

// The comparison is exact, including case. Accounts without an email are skipped, so an empty
// argument matches nobody instead of the first such account.
std::optional<User> OperatorModel::userByEmail(const std::string& email) const {
  std::lock_guard lock(mutex_);
  for (const User& u : state_.users)
    if (!u.email.empty() && u.email == email) return u;
  return std::nullopt;
}

std::string OperatorModel::openSession(int64_t userId) {
  unsigned char bytes[24];
  // Throws before anything is recorded, so a failure leaves no session behind.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  std::string token = "vt_";
  for (unsigned char b : bytes) {
    char hex[3];
    // Two digits per byte, with a leading zero where needed: 10 becomes "0a". The 24 bytes give 48
    // digits, so a token is always 51 characters with its prefix.
    std::snprintf(hex, sizeof hex, "%02x", b);
    token += hex;
  }
  // userId is not checked against the users; a session for an unknown id is stored, but
  // userForToken finds nobody for it.
  change([&](OperatorState& s) {
    s.sessions.push_back({token, userId, isoUtc(std::chrono::system_clock::now())});
  });
  return token;
}

void OperatorModel::reset() {
  // Replaces everything, sessions included, so tokens handed out earlier stop resolving. The seed
  // dates are counted afresh from the current time.
  change([](OperatorState& s) { s = seedState(std::chrono::system_clock::now()); });
}

}  // namespace velmora::standin
