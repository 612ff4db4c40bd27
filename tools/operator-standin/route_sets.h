// The groups of routes the stand-in serves, each added to the one route table by its own
// function. A new group of operator API routes (accounts, devices, orders ...) is one more
// function of this kind, given the same context.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tools/operator-standin/discovery.h"
#include "tools/operator-standin/faults.h"
#include "tools/operator-standin/model.h"
#include "tools/operator-standin/routes.h"
#include "tools/operator-standin/signing_key.h"

namespace velmora::standin {

class OperatorStandin;

struct RouteContext {
  OperatorModel& model;
  const SigningKey& key;
  DiscoveryContent& discovery;
  FaultTable& faults;
  RequestLog& log;
  OperatorStandin& standin;
  // Answers a request as its route would, with the status and body faults of that route
  // applied, but without delays, holds or drops (the bootstrap builds its sections with it).
  std::function<Reply(Request&)> answerInner;
};

// The operator API lives under this prefix on every API host.
inline constexpr const char* kApiPrefix = "/v1";

// Adds an operator API route: `path` is the pattern after "/v1".
void addApiRoute(RouteTable& table, const std::string& method, const std::string& path,
                 Handler handler);

// The signed-in user of a request, or none with `unauthorized` set to the 401 answer.
std::optional<User> requireUser(const RouteContext& ctx, const Request& request,
                                Reply* unauthorized);

// Answers with `f(user)` for the signed-in user, or with the 401 answer.
template <typename F>
Reply withUser(const RouteContext* c, const Request& req, F&& f) {
  Reply denied;
  std::optional<User> user = requireUser(*c, req, &denied);
  if (!user) return denied;
  return f(*user);
}

// The sections of the bootstrap request: name, method and path (after "/v1"), and whether the
// section belongs to the signed-in user.
struct BootstrapSection {
  const char* name;
  const char* method;
  const char* path;
  bool userScoped;
};
inline constexpr BootstrapSection kBootstrapSections[] = {
    {"ed25519_pub", "GET", "/ed25519.pub", false},
    {"user", "POST", "/user", true},
    {"member", "GET", "/member", true},
    {"bonus", "GET", "/bonus", true},
    {"notices_unread", "GET", "/notices/unread-count", true},
    {"product", "POST", "/public/product", false},
    {"server", "GET", "/public/server", false},
};

// The bootstrap answer's signature: an Ed25519 signature of the exact body bytes, base64, in
// this header, with the signing key's id in the other.
inline constexpr const char* kSignatureHeader = "X-Velmora-Signature";
inline constexpr const char* kKeyIdHeader = "X-Velmora-Key-Id";

// The key document, the profile, membership, bonuses, unread count, products, servers and the
// bootstrap that answers them all at once.
void addStartupRoutes(RouteTable& table, RouteContext& ctx);
// CDN trace, short link, raw code-host files, CDN mirror, mirror proxies.
void addDiscoveryRoutes(RouteTable& table, RouteContext& ctx);
// The test control API on the control host.
void addControlRoutes(RouteTable& table, RouteContext& ctx);
// Sign-in, registration (e-mail code, user name, guest), password reset, account deletion; the
// control host's outbox of mailed codes.
void addAccountRoutes(RouteTable& table, RouteContext& ctx);
// Configuration, bonuses, public rule and legal document, devices, orders, notices, referral
// programme, rating, tickets and wallet.
void addResourceRoutes(RouteTable& table, RouteContext& ctx);
// Orders, promo codes, payments and their checks; the card processor's token call.
void addCommerceRoutes(RouteTable& table, RouteContext& ctx);
// The rule-set files of the member configuration (on the API host, outside "/v1").
void addRuleSetRoutes(RouteTable& table, RouteContext& ctx);

// The rule-set files the stand-in serves (the member configuration names each of them).
inline constexpr const char* kRuleSetFileNames[] = {"geosite-cn.srs", "geoip-cn.srs"};
// Where a rule-set file is downloaded from: "https://api.velmora.test/rules/<name>".
std::string ruleSetUrl(const std::string& name);
// Replaces the bytes served under a name (tests); a new content has a new entity tag.
void publishRuleSet(const std::string& name, std::string bytes);
// The served files back to their defaults (OperatorStandin::reset does it too).
void resetRuleSets();
// The entity tag answered for a name ("" when none is served).
std::string ruleSetEntityTag(const std::string& name);

}  // namespace velmora::standin
