// The account routes: sign-in by e-mail or user name, registration with an e-mailed code or a
// user name, the silent guest registration, password reset and account deletion. Verification
// codes go to the outbox of the service data (the stand-in's "e-mail").
#include <algorithm>
#include <regex>

#include "tools/operator-standin/service_routes.h"

namespace velmora::standin {

using namespace svc;

namespace {

// Measured from a code's sentAt in takeCode, for sign-up, reset and deletion codes alike.
// resetPassword reports the same span to the client as a literal 900 (15 * 60 seconds), so the two
// must change together.
constexpr auto kCodeLifetime = std::chrono::minutes(15);

bool validEmail(const std::string& email) {
  static const std::regex pattern(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+)");
  return email.size() <= 254 && std::regex_match(email, pattern);
}

bool validUsername(const std::string& name) {
  static const std::regex pattern(R"([A-Za-z0-9_.-]{3,24})");
  return std::regex_match(name, pattern);
}

// Compares without regard to case. Accounts made from a user name store an empty e-mail and are
// skipped, so an empty search finds none of them. The pointer leads into s.users, so it must not
// be used after that list changes.
User* userByEmailLocked(OperatorState& s, const std::string& email) {
  const std::string wanted = lowerCase(email);
  for (User& u : s.users)
    if (!u.email.empty() && lowerCase(u.email) == wanted) return &u;
  return nullptr;
}

// Case is ignored, so "Anna" and "anna" count as one name, both at sign-in and when registration
// looks for a taken name. Accounts registered by e-mail have no user name and never match.
User* userByNameLocked(OperatorState& s, const std::string& name) {
  const std::string wanted = lowerCase(name);
  for (User& u : s.users)
    if (u.username && lowerCase(*u.username) == wanted) return &u;
  return nullptr;
}

// Retires the earlier codes for the same address and purpose before adding the new one, so at most
// one stays open per pair. A code for another purpose is untouched: asking for a reset does not
// cancel a pending deletion code.
void mailCode(OperatorState& s, const std::string& email, const std::string& purpose) {
  for (MailedCode& m : s.service.outbox)
    if (lowerCase(m.email) == lowerCase(email) && m.purpose == purpose) m.used = true;
  s.service.outbox.push_back({email, purpose, sixDigitCode(), nowIso(), false});
}

// Takes a matching, unused code younger than its lifetime.
bool takeCode(OperatorState& s, const std::string& email, const std::string& purpose,
              const std::string& code) {
  const auto now = std::chrono::system_clock::now();
  // Walks from the newest entry back. The first open code for this address and purpose decides the
  // result, and older ones are not tried after it.
  for (auto it = s.service.outbox.rbegin(); it != s.service.outbox.rend(); ++it) {
    if (lowerCase(it->email) != lowerCase(email) || it->purpose != purpose || it->used) continue;
    auto sent = parseIsoUtc(it->sentAt);
    // A wrong, expired or unreadably dated entry fails without being marked used, so a mistyped
    // code can be entered again until the lifetime runs out.
    if (it->code != code || !sent || now - *sent > kCodeLifetime) return false;
    it->used = true;
    return true;
  }
  return false;
}

// Builds "VLM" plus three characters and draws again until no user holds the result. Two hex
// digits choose one character: "001f0a" gives 0, 31 and 10, thus "VLMA9L". The alphabet has 32
// characters and 256 is a multiple of 32, so the remainder favours none of them; changing its
// length means changing the 32 as well.
std::string newReferralCode(const OperatorState& s) {
  static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  for (;;) {
    const std::string hex = hexRandom(3);
    std::string code = "VLM";
    for (size_t i = 0; i < 3; ++i)
      code += kAlphabet[std::stoi(hex.substr(i * 2, 2), nullptr, 16) % 32];
    const bool taken = std::any_of(s.users.begin(), s.users.end(),
                                   [&](const User& u) { return u.code && *u.code == code; });
    if (!taken) return code;
  }
}

// A new account with its trial membership, bonuses and wallet.
User& createAccount(OperatorState& s, const std::optional<std::string>& email,
                    const std::optional<std::string>& username, bool guest) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  User u;
  // Users, memberships and referral links draw from the same counter, so their ids do not collide
  // with one another.
  u.id = s.nextId++;
  u.email = email.value_or("");
  u.username = username;
  u.status = guest ? "guest" : "active";
  // Guests get no code, so linkReferrer can never find a guest as the referrer.
  if (!guest) u.code = newReferralCode(s);
  u.createdAt = isoUtc(now);
  u.updatedAt = u.createdAt;
  s.users.push_back(u);

  Membership m;
  m.id = s.nextId++;
  m.userId = u.id;
  m.status = "trial";
  m.expiredAt = isoUtc(now + hours(guest ? 24 : 72));
  m.updatedAt = u.createdAt;
  // The LL suffix makes the product 64-bit; 10 * 1024 * 1024 * 1024 would overflow a 32-bit int.
  m.capBytes = (guest ? 2LL : 10LL) * 1024 * 1024 * 1024;
  if (guest) m.allowedCountries = {"Singapore", "Japan", "United States"};
  const std::time_t secs = system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char resets[64];
  // The first day of the next month in UTC. tm_mon counts from 0, so + 2 gives the next month
  // counted from 1: January (0) becomes 02, November (10) becomes 12. December (11) would give 13,
  // so it becomes 01 of the following year.
  std::snprintf(resets, sizeof resets, "%04d-%02d-01T00:00:00Z",
                tm.tm_year + 1900 + (tm.tm_mon == 11 ? 1 : 0), tm.tm_mon == 11 ? 1 : tm.tm_mon + 2);
  m.resetsAt = resets;
  s.memberships.push_back(m);

  s.bonuses.push_back({u.id, "welcome_bonus", 1.0, true, false, std::nullopt});
  // The guest's entry differs from a member's in its first flag and in carrying a text that says
  // why the bonus is held back.
  if (guest)
    s.bonuses.push_back({u.id, "share_bonus", 3.0, false, false,
                         std::string("Register an account to claim this bonus")});
  else
    s.bonuses.push_back({u.id, "share_bonus", 3.0, true, false, std::nullopt});
  walletOf(s, u.id);
  // A reference into s.users, valid only while that list is unchanged. The callers copy the user
  // before they go on to link a referrer or open a session.
  return s.users.back();
}

// A missing, empty or unknown code is ignored without an error, so a mistyped referrer never
// blocks a registration. The first user with a matching code wins, compared without case, and the
// new member's own code is skipped.
void linkReferrer(OperatorState& s, const User& member, const std::optional<std::string>& code) {
  if (!code || code->empty()) return;
  for (const User& r : s.users) {
    if (!r.code || lowerCase(*r.code) != lowerCase(*code) || r.id == member.id) continue;
    ReferralLink link;
    link.id = s.nextId++;
    link.userId = member.id;
    link.referrerId = r.id;
    link.code = member.code.value_or("");
    link.createdAt = nowIso();
    link.updatedAt = link.createdAt;
    s.service.referrals.push_back(link);
    for (ReferralLink& up : s.service.referrals)
      if (up.userId == r.id) ++up.count;
    return;
  }
}

// Invalidates pointers and references into s.users, so the caller must take what it needs from the
// user first, as deleteAccount does with the id.
void deleteAccountLocked(OperatorState& s, int64_t userId) {
  // Removes the entries whose given member equals userId. Passing the member as a pointer lets one
  // lambda serve lists of different types, including s.users, where the key is the id itself.
  auto drop = [userId](auto& list, auto member) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto& x) { return x.*member == userId; }),
               list.end());
  };
  drop(s.users, &User::id);
  drop(s.sessions, &Session::userId);
  drop(s.memberships, &Membership::userId);
  drop(s.bonuses, &Bonus::userId);
  drop(s.service.credentials, &Credential::userId);
  drop(s.service.devices, &DeviceRecord::userId);
  drop(s.service.sessionDevices, &SessionDevice::userId);
  drop(s.service.wallets, &WalletRecord::userId);
  drop(s.service.tickets, &TicketRecord::userId);
  drop(s.service.ratings, &RatingRecord::userId);
}

Json authAnswer(const User& u, const std::string& token) {
  return Json{{"id", std::to_string(u.id)}, {"token", token}};
}

// The e-mail wins when both names are sent. The checks run in a fixed order: password, disabled
// status, device, and only then is a session opened, so a refused sign-in leaves no token behind.
Reply login(RouteContext& c, const Request& req) {
  const Json body = bodyObject(req);
  const auto email = nonEmptyField(body, "email");
  const auto username = nonEmptyField(body, "username");
  const auto password = textField(body, "password");
  if ((!email && !username) || !password || password->empty())
    return apiError(400, 400, "E-mail or user name and password are required");
  return c.model.change([&](OperatorState& s) {
    User* u = email ? userByEmailLocked(s, *email) : userByNameLocked(s, *username);
    // An unknown account and a wrong password get the same answer. The disabled status is told
    // only to a caller who knows the password.
    if (!u || !checkPassword(s.service, u->id, *password))
      return apiError(401, 401, "Invalid account or password");
    if (u->status == "disabled") return apiError(403, 403, "This account is disabled");
    std::string error;
    if (!registerDevice(s, u->id, body, &error)) return apiError(403, 403, error);
    const User user = *u;
    const std::string token = openSessionLocked(s, user.id, textField(body, "serial").value_or(""));
    return apiOk(authAnswer(user, token));
  });
}

// The fields sent choose the path: none of e-mail, user name and password means a guest; a user
// name registers at once, even if an e-mail came too; otherwise the e-mail path runs in two
// requests. Nothing is kept from the first of these except the mailed code, so the second must
// repeat the password and referrer.
Reply registerAccount(RouteContext& c, const Request& req) {
  const Json body = bodyObject(req);
  const auto email = nonEmptyField(body, "email");
  const auto username = nonEmptyField(body, "username");
  const auto password = textField(body, "password");
  const auto code = nonEmptyField(body, "code");
  const auto referrer = nonEmptyField(body, "referrer");

  return c.model.change([&](OperatorState& s) {
    std::string error;
    // The silent guest account: the device fields alone.
    if (!email && !username && !password) {
      if (!nonEmptyField(body, "serial"))
        return apiError(400, 400, "Device information is required");
      std::string name;
      // Draws again while the name is taken, because names must stay unique for userByNameLocked
      // to find the right account.
      do {
        name = "guest-" + hexRandom(2);
      } while (userByNameLocked(s, name));
      User& guest = createAccount(s, std::nullopt, name, true);
      const User u = guest;
      if (!registerDevice(s, u.id, body, &error)) return apiError(403, 403, error);
      // The serial was checked at the top of this branch, so it is read here without the empty
      // default used on the other paths.
      return apiOk(authAnswer(u, openSessionLocked(s, u.id, *textField(body, "serial"))));
    }
    if (!password || password->size() < 8)
      return apiError(400, 400, "The password must have at least 8 characters");
    if (username) {
      if (!validUsername(*username))
        return apiError(400, 400,
                        "A user name has 3 to 24 letters, digits, dots, dashes or underscores");
      if (userByNameLocked(s, *username)) return apiError(409, 409, "This user name is taken");
      User& created = createAccount(s, std::nullopt, *username, false);
      setPassword(s.service, created.id, *password);
      const User u = created;
      linkReferrer(s, u, referrer);
      registerDevice(s, u.id, body, &error);
      return apiOk(
          authAnswer(u, openSessionLocked(s, u.id, textField(body, "serial").value_or(""))));
    }
    if (!email || !validEmail(*email))
      return apiError(400, 400, "A valid e-mail address is required");
    if (userByEmailLocked(s, *email))
      return apiError(409, 409, "This e-mail address is already registered");
    // Reached only for a well-formed, unregistered address and a long enough password, so no code
    // is mailed for a request that would fail on those grounds.
    if (!code) {
      mailCode(s, *email, "register");
      return apiError(401, 401, "Email verification required: a code was sent to " + *email);
    }
    // Comes after the other checks because success uses up the code; a request refused earlier can
    // be repeated with the same one.
    if (!takeCode(s, *email, "register", *code))
      return apiError(400, 400, "The verification code is wrong or has expired");
    User& created = createAccount(s, *email, std::nullopt, false);
    setPassword(s.service, created.id, *password);
    const User u = created;
    linkReferrer(s, u, referrer);
    registerDevice(s, u.id, body, &error);
    return apiOk(authAnswer(u, openSessionLocked(s, u.id, textField(body, "serial").value_or(""))));
  });
}

// Works in two requests: without a code it mails one and changes nothing, with a code it sets the
// password and signs the caller in.
Reply resetPassword(RouteContext& c, const Request& req) {
  const Json body = bodyObject(req);
  const auto email = nonEmptyField(body, "email");
  const auto password = textField(body, "password");
  const auto code = nonEmptyField(body, "code");
  if (!email) return apiError(400, 400, "The e-mail address is required");
  return c.model.change([&](OperatorState& s) {
    User* u = userByEmailLocked(s, *email);
    if (!u) return apiError(404, 404, "No account uses this e-mail address");
    if (!code) {
      mailCode(s, u->email, "reset");
      return apiOk(Json{{"email", u->email}, {"expires_in", 900}});
    }
    if (!password || password->size() < 8)
      return apiError(400, 400, "The password must have at least 8 characters");
    // The password length is tested first, so a password that is too short does not cost the user
    // the code.
    if (!takeCode(s, u->email, "reset", *code))
      return apiError(400, 400, "The verification code is wrong or has expired");
    const int64_t userId = u->id;
    setPassword(s.service, userId, *password);
    // Every other session of the account ends with the old password.
    s.sessions.erase(std::remove_if(s.sessions.begin(), s.sessions.end(),
                                    [&](const Session& x) { return x.userId == userId; }),
                     s.sessions.end());
    std::string error;
    int64_t deviceId = 0;
    registerDevice(s, userId, body, &error, &deviceId);
    // Must follow the removal of the account's sessions, or the token returned here would be
    // erased with the old ones.
    const std::string token = openSessionLocked(s, userId, textField(body, "serial").value_or(""));
    Json data{{"token", token}, {"user_id", std::to_string(userId)}};
    // The device id starts at 0, and the answer leaves the field out if registerDevice did not set
    // it.
    if (deviceId) data["id"] = std::to_string(deviceId);
    return apiOk(std::move(data));
  });
}

// The password is checked before any code is mailed, so knowing an address alone does not trigger
// a deletion mail. Accounts without an e-mail are deleted on the password alone, in one request.
Reply deleteAccount(RouteContext& c, const Request& req) {
  const Json body = bodyObject(req);
  const auto email = nonEmptyField(body, "email");
  const auto username = nonEmptyField(body, "username");
  const auto password = textField(body, "password");
  const auto code = nonEmptyField(body, "code");
  if ((!email && !username) || !password)
    return apiError(400, 400, "E-mail or user name and password are required");
  return c.model.change([&](OperatorState& s) {
    User* u = email ? userByEmailLocked(s, *email) : userByNameLocked(s, *username);
    if (!u || !checkPassword(s.service, u->id, *password))
      return apiError(401, 401, "Invalid account or password");
    // Copied because u points into the list that deleteAccountLocked shrinks, and the answer still
    // needs the id afterwards.
    const int64_t userId = u->id;
    // Accounts with an e-mail address confirm the deletion with a mailed code.
    if (!u->email.empty()) {
      if (!code) {
        mailCode(s, u->email, "delete");
        return apiError(401, 401, "Verification required: a deletion code was sent to your e-mail");
      }
      if (!takeCode(s, u->email, "delete", *code))
        return apiError(400, 400, "The verification code is wrong or has expired");
    }
    deleteAccountLocked(s, userId);
    return apiOk(Json{{"deleted", true}, {"id", std::to_string(userId)}});
  });
}

}  // namespace

void addAccountRoutes(RouteTable& table, RouteContext& ctx) {
  // The handlers keep this pointer, so ctx has to outlive the route table.
  RouteContext* c = &ctx;
  addApiRoute(table, "POST", "/auth/login", [c](const Request& r) { return login(*c, r); });
  addApiRoute(table, "POST", "/auth/register",
              [c](const Request& r) { return registerAccount(*c, r); });
  addApiRoute(table, "POST", "/auth/reset", [c](const Request& r) { return resetPassword(*c, r); });
  addApiRoute(table, "POST", "/auth/delete",
              [c](const Request& r) { return deleteAccount(*c, r); });

  // Tests and scripts read the "e-mails" here: {"messages": [{"email", "purpose", "code", ...}]}.
  table.add(HostRole::Control, "GET", "/_control/outbox", [c](const Request& r) {
    // An empty address lists the whole outbox, oldest first. Used codes are included, so a reader
    // looking for the current one should check "used".
    const std::string email = r.param("email");
    return c->model.read([&](const OperatorState& s) {
      Json list = Json::array();
      for (const MailedCode& m : s.service.outbox)
        if (email.empty() || lowerCase(m.email) == lowerCase(email))
          list.push_back(Json{{"email", m.email},
                              {"purpose", m.purpose},
                              {"code", m.code},
                              {"sent_at", m.sentAt},
                              {"used", m.used}});
      return Reply::json(Json{{"ok", true}, {"messages", list}});
    });
  });
}

}  // namespace velmora::standin
