// The resource routes of the operator API: the tunnel configuration, bonus claims and the public
// bonuses, rule and legal document, devices, orders, notices, the referral programme, the rating,
// support tickets and the wallet.
#include <algorithm>
#include <map>
#include <set>

#include "tools/operator-standin/route_sets.h"
#include "tools/operator-standin/service_routes.h"
#include "tools/operator-standin/signing_key.h"

namespace velmora::standin {

using namespace svc;

namespace {

// The tunnel configuration of a member: one outbound per server the membership may use, an
// automatic group per zone ("<Country>_Auto"), a selector per country named as the server list
// names the country (the client selects a country by that name), the selector "Proxy" over the
// whole pool and the countries, and the split-routing rules.
std::string tunnelConfig(const OperatorState& s, const User& u, const Membership& m) {
  // The list is filled in layers that refer to each other by tag: servers, zone groups, country
  // selectors, then the selectors over all of them. The two maps gather what the upper layers need
  // while the servers are walked once.
  Json outbounds = Json::array();
  std::map<std::string, std::vector<std::string>> byZone;
  std::map<std::string, std::vector<std::string>> zonesByCountry;
  // One password serves all of the user's outbounds: the first 32 characters of the hash.
  const std::string secret = passwordHash("tunnel", std::to_string(u.id)).substr(0, 32);
  for (const ServerNode& n : s.servers) {
    // Three filters apply: the server is active, its country is allowed (an empty list allows
    // every country), and a premium server needs a paid membership, so a trial with `paid` false
    // gets none of those.
    if (n.status != "active") continue;
    if (!m.allowedCountries.empty() &&
        std::find(m.allowedCountries.begin(), m.allowedCountries.end(), n.country) ==
            m.allowedCountries.end())
      continue;
    if (n.premium && !m.paid) continue;
    // The id keeps tags apart when a city has several servers, as in "Japan-Tokyo-7" and
    // "Japan-Tokyo-8".
    const std::string tag = n.country + "-" + n.city + "-" + std::to_string(n.id);
    outbounds.push_back(
        Json{{"type", "trojan"},
             {"tag", tag},
             {"server", n.addr},
             {"server_port", 443},
             {"password", secret},
             {"tls", {{"enabled", true}, {"server_name", n.addr}, {"alpn", {"h2", "http/1.1"}}}}});
    std::vector<std::string>& zoneTags = byZone[n.zone];
    // Must be tested before the tag is added: an empty list means the zone is new, so the zone is
    // entered under its country once. Two servers in "United_States_Auto" give that zone two tags,
    // but the country only one zone.
    if (zoneTags.empty()) zonesByCountry[n.country].push_back(n.zone);
    zoneTags.push_back(tag);
  }
  for (const auto& [zone, tags] : byZone)
    outbounds.push_back(Json{{"type", "urltest"},
                             {"tag", zone},
                             {"outbounds", tags},
                             {"url", "https://www.gstatic.com/generate_204"},
                             {"interval", "3m"}});
  // The choices of "Proxy": the whole pool first, then the countries sorted by name, as the map
  // yields them.
  std::vector<std::string> choices = {"auto"};
  for (const auto& [country, zones] : zonesByCountry) {
    outbounds.push_back(Json{{"type", "selector"}, {"tag", country}, {"outbounds", zones}});
    choices.push_back(country);
  }
  // Gathered zone by zone, so the servers are sorted by zone name here and not in the order of the
  // server list.
  std::vector<std::string> all;
  for (const auto& [zone, tags] : byZone) all.insert(all.end(), tags.begin(), tags.end());
  outbounds.push_back(Json{{"type", "urltest"},
                           {"tag", "auto"},
                           {"outbounds", all},
                           {"url", "https://www.gstatic.com/generate_204"},
                           {"interval", "3m"}});
  // Each entry of `choices` has to be the tag of an outbound added above, and the default has to
  // be among them.
  outbounds.push_back(
      Json{{"type", "selector"}, {"tag", "Proxy"}, {"outbounds", choices}, {"default", "auto"}});
  outbounds.push_back(Json{{"type", "direct"}, {"tag", "direct-out"}});
  // The route mode: domestic traffic through "DomesticSplit", which starts on "direct-out" (split)
  // or "Proxy" (global).
  outbounds.push_back(Json{{"type", "selector"},
                           {"tag", "DomesticSplit"},
                           {"outbounds", {"Proxy", "direct-out"}},
                           {"default", "direct-out"}});
  // Remote rule sets, downloaded from this stand-in; the client points them at local copies.
  Json ruleSets = Json::array();
  for (const char* file : kRuleSetFileNames) {
    std::string tag(file);
    // Cuts four characters, so "geosite-cn.srs" becomes "geosite-cn", the form in which the DNS
    // and route rules below name a rule set. A file name without a four-character ending would
    // give a wrong tag.
    tag.erase(tag.size() - 4);  // ".srs"
    ruleSets.push_back(Json{{"tag", tag},
                            {"type", "remote"},
                            {"format", "binary"},
                            {"url", ruleSetUrl(file)},
                            {"download_detour", "direct-out"},
                            {"update_interval", "1d"}});
  }
  // Lookups and traffic split along the same line: names in "geosite-cn" are resolved by "local"
  // without the proxy, the others by "remote" through it; matching traffic goes to "DomesticSplit"
  // and the rest to "Proxy". Detours, rule targets and finals are tags, so renaming an outbound or
  // a rule set means changing them here as well.
  Json config{
      {"log", {{"level", "warn"}, {"timestamp", true}}},
      {"dns",
       {{"servers",
         Json::array(
             {Json{
                  {"tag", "remote"}, {"address", "https://1.1.1.1/dns-query"}, {"detour", "Proxy"}},
              Json{{"tag", "local"}, {"address", "223.5.5.5"}, {"detour", "direct-out"}}})},
        {"rules", Json::array({Json{{"rule_set", "geosite-cn"}, {"server", "local"}}})},
        {"final", "remote"}}},
      {"inbounds", Json::array({Json{{"type", "tun"},
                                     {"tag", "tun-in"},
                                     {"inet4_address", "172.19.0.1/30"},
                                     {"auto_route", true},
                                     {"strict_route", true},
                                     {"stack", "system"}}})},
      {"outbounds", outbounds},
      {"route",
       {{"rule_set", ruleSets},
        {"rules", Json::array({Json{{"rule_set", Json::array({"geosite-cn", "geoip-cn"})},
                                    {"outbound", "DomesticSplit"}}})},
        {"final", "Proxy"},
        {"auto_detect_interface", true}}},
      {"experimental", {{"cache_file", {{"enabled", true}, {"path", "cache.db"}}}}}};
  return base64Encode(config.dump());
}

// The result points into the state, so it may be used only while the model's lock is held, that is
// inside read() or change(). Null means the user has no membership record.
const Membership* membershipOf(const OperatorState& s, int64_t userId) {
  for (const Membership& m : s.memberships)
    if (m.userId == userId) return &m;
  return nullptr;
}

// A notice counts when it is published and the user's id is missing from its readBy list.
int unreadFor(const OperatorState& s, int64_t userId) {
  int unread = 0;
  for (const Notice& n : s.notices)
    if (n.status == "published" &&
        std::find(n.readBy.begin(), n.readBy.end(), userId) == n.readBy.end())
      ++unread;
  return unread;
}

// Tested from the top, so the first match is the highest tier reached: 19 members give 2, 20 give
// 3, and 100 or more give 5.
int64_t tierFor(int64_t members) {
  if (members >= 100) return 5;
  if (members >= 50) return 4;
  if (members >= 20) return 3;
  if (members >= 5) return 2;
  return 1;
}

// The downline of a user, level by level (level 1 = brought in directly).
std::vector<std::vector<const ReferralLink*>> downlineOf(const OperatorState& s, int64_t userId,
                                                         int depth) {
  // Searches breadth first: `above` holds the users of the level before, and each pass collects
  // the links that name one of them as referrer. With links 1 to 2, 1 to 3 and 2 to 4, user 1 gets
  // {2, 3} and then {4}. The depth also ends the search if the links form a circle. The pointers
  // lead into the state and need the model's lock.
  std::vector<std::vector<const ReferralLink*>> levels;
  std::set<int64_t> above = {userId};
  for (int level = 0; level < depth; ++level) {
    std::vector<const ReferralLink*> members;
    std::set<int64_t> next;
    for (const ReferralLink& l : s.service.referrals) {
      if (above.count(l.referrerId)) {
        members.push_back(&l);
        next.insert(l.userId);
      }
    }
    // An empty level ends the walk, so the result holds no empty levels and may be shorter than
    // `depth`.
    if (members.empty()) break;
    levels.push_back(std::move(members));
    above = std::move(next);
  }
  return levels;
}

// What `userId` earned from `memberId`, at whatever distance, in minor units: the figure the
// commission statistics and history add up too.
int64_t commissionFrom(const OperatorState& s, int64_t userId, int64_t memberId) {
  // An entry must match at both ends, the earner in affId and the source in srcId; without a match
  // the sum is 0.
  int64_t sum = 0;
  for (const CommissionEntry& e : s.service.commissions)
    if (e.affId == userId && e.srcId == memberId) sum += e.amount;
  return sum;
}

// One member of the downline as `viewerId` sees it: "commission" is what the viewer earned from
// that member.
Json referralRecordJson(const OperatorState& s, const ReferralLink& l, int64_t viewerId) {
  // User and referrer ids are sent as strings. The commission depends on the viewer, so one and
  // the same link can show different amounts to two users further up.
  return Json{{"id", l.id},
              {"code", l.code},
              {"user_id", std::to_string(l.userId)},
              {"referrer_id", std::to_string(l.referrerId)},
              {"count", l.count},
              {"commission", commissionFrom(s, viewerId, l.userId)},
              {"status", l.status},
              {"created_at", l.createdAt},
              {"updated_at", l.updatedAt}};
}

}  // namespace

void addResourceRoutes(RouteTable& table, RouteContext& ctx) {
  // The handlers copy this pointer, so the context has to outlive them.
  RouteContext* c = &ctx;

  // ---- membership configuration and bonuses ----

  addApiRoute(table, "POST", "/member", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      return c->model.read([&](const OperatorState& s) {
        const Membership* m = membershipOf(s, u.id);
        // "trial" passes like "active"; the expiry date is checked separately, because a record
        // can still say "active" after its date.
        if (!m || m->status == "inactive")
          return apiError(403, 403, "No active membership: choose a plan in the shop");
        auto until = parseIsoUtc(m->expiredAt);
        // An expiredAt that does not parse leaves `until` empty, and the membership then counts as
        // not expired.
        if (until && *until < std::chrono::system_clock::now())
          return apiError(403, 403, "Your membership has expired");
        return apiOk(Json{{"config", tunnelConfig(s, u, *m)}});
      });
    });
  });

  addApiRoute(table, "POST", "/bonus", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      const auto name = nonEmptyField(bodyObject(req), "name");
      if (!name) return apiError(400, 400, "The bonus name is required");
      // Check and claim happen in one change() under the lock, so the second of two simultaneous
      // claims finds `claimed` set. The state is saved on every way out, error answers included.
      return c->model.change([&](OperatorState& s) {
        for (Bonus& b : s.bonuses) {
          if (b.userId != u.id || b.name != *name) continue;
          // Tested before `available`, because a claim clears that flag as well; the other way
          // round, a claimed bonus would be reported as not available yet.
          if (b.claimed.value_or(false))
            return apiError(409, 409, "This bonus has already been claimed");
          // A bonus without the flag counts as unavailable, and the reason stored with it takes
          // precedence over the general text.
          if (!b.available.value_or(false))
            return apiError(409, 409, b.reason.value_or("This bonus is not available yet"));
          b.claimed = true;
          b.available = false;
          extendMembership(s, u.id, b.days, false);
          return apiOk(apiJson(b));
        }
        return apiError(404, 404, "Unknown bonus: " + *name);
      });
    });
  });

  addApiRoute(table, "POST", "/public/bonus", [](const Request&) {
    // A fixed list that is not read from the model, so changing a user's stored bonus does not
    // change it.
    return apiOk(Json::array({Json{{"name", "welcome_bonus"}, {"days", 1.0}},
                              Json{{"name", "refer_bonus"}, {"days", 7.0}},
                              Json{{"name", "share_bonus"}, {"days", 3.0}}}));
  });

  addApiRoute(table, "GET", "/public/rule", [c](const Request&) {
    return c->model.read([](const OperatorState& s) { return apiOk(s.service.rule); });
  });

  addApiRoute(table, "GET", "/public/legal", [c](const Request&) {
    return c->model.read([](const OperatorState& s) {
      return apiOk(Json{{"legal", s.service.legal}});
    });
  });

  // ---- devices ----

  addApiRoute(table, "POST", "/device", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      return c->model.read([&](const OperatorState& s) {
        // Made an array explicitly, because a default Json is null: a user without devices gets []
        // and not null.
        Json list = Json::array();
        for (const DeviceRecord& d : s.service.devices)
          if (d.userId == u.id) list.push_back(deviceJson(d));
        // Taken before the answer is built, since std::move leaves `list` null and its size would
        // then be 0.
        const size_t total = list.size();
        return apiOk(Json{{"devices", std::move(list)},
                          {"device_limit", deviceLimitOf(s, u.id)},
                          {"total", total}});
      });
    });
  });

  addApiRoute(table, "DELETE", "/device/([^/]+)", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      const std::string wanted = decodeSegment(req.captures[0]);
      return c->model.change([&](OperatorState& s) {
        auto& devices = s.service.devices;
        auto it = std::find_if(devices.begin(), devices.end(), [&](const DeviceRecord& d) {
          // The segment may be the serial or the numeric id. Both are compared as text, so a
          // segment that is no number needs no special case.
          return d.userId == u.id && (d.serial == wanted || std::to_string(d.id) == wanted);
        });
        if (it == devices.end()) return apiError(404, 404, "Device not found");
        // Copied, because erase() destroys the record while the serial is still needed for the
        // sessions and the answer.
        const std::string serial = it->serial;
        devices.erase(it);
        // Sessions opened on that device end with it.
        std::set<std::string> revoked;
        // The tokens are collected before either list is pruned, because a Session knows no device
        // and only sessionDevices links a serial to a token. If the request's own session was
        // opened on this device, it ends too.
        for (const SessionDevice& sd : s.service.sessionDevices)
          if (sd.userId == u.id && sd.serial == serial) revoked.insert(sd.token);
        std::erase_if(s.sessions, [&](const Session& x) { return revoked.count(x.token) > 0; });
        std::erase_if(s.service.sessionDevices,
                      [&](const SessionDevice& x) { return revoked.count(x.token) > 0; });
        // The user record holds a device of its own, which is cleared only if it is the one just
        // removed.
        if (User* owner = findUser(s, u.id);
            owner && owner->device && owner->device->serial == serial)
          owner->device.reset();
        return apiOk(Json{{"removed", true}, {"serial", serial}});
      });
    });
  });

  // ---- orders ----

  addApiRoute(table, "GET", "/order", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      return c->model.read([&](const OperatorState& s) {
        Json list = Json::array();
        // Walks from the back, so the order stored last comes first.
        for (auto it = s.service.orders.rbegin(); it != s.service.orders.rend(); ++it)
          if (it->userId == u.id) list.push_back(orderJson(*it));
        const size_t total = list.size();
        return apiOk(Json{{"orders", std::move(list)}, {"total", total}});
      });
    });
  });

  addApiRoute(table, "DELETE", "/order/([^/]+)", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      const std::string wanted = decodeSegment(req.captures[0]);
      return c->model.change([&](OperatorState& s) {
        for (OrderRecord& o : s.service.orders) {
          // Another user's order is passed over like an unknown number and ends in the same 404.
          if (o.userId != u.id || std::to_string(o.id) != wanted) continue;
          // Only "pending" can change to "cancelled", so cancelling the same order twice gives 409
          // the second time.
          if (o.status != "pending")
            return apiError(409, 409, "Only an unpaid order can be cancelled");
          o.status = "cancelled";
          o.updatedAt = nowIso();
          return apiOk(orderJson(o));
        }
        return apiError(404, 404, "Order not found");
      });
    });
  });

  // ---- notices ----

  addApiRoute(table, "GET", "/notices", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      return c->model.read([&](const OperatorState& s) {
        Json list = Json::array();
        // Keeps the stored order; a notice made by an administrator is inserted at the front and
        // so comes first.
        for (const Notice& n : s.notices)
          if (n.status == "published") list.push_back(apiJson(n, u.id));
        const size_t total = list.size();
        return apiOk(Json{
            {"notices", std::move(list)}, {"total", total}, {"unread_count", unreadFor(s, u.id)}});
      });
    });
  });

  addApiRoute(table, "POST", "/notices/read-all", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      return c->model.change([&](OperatorState& s) {
        // Counts what this call newly marks: with five published notices, two of them already
        // read, it answers 3, and a repeated call answers 0. As the lock is still held, no
        // published notice is left unread, hence the fixed 0 below.
        int updated = 0;
        for (Notice& n : s.notices) {
          if (n.status != "published" ||
              std::find(n.readBy.begin(), n.readBy.end(), u.id) != n.readBy.end())
            continue;
          n.readBy.push_back(u.id);
          ++updated;
        }
        return apiOk(Json{{"updated", updated}, {"unread_count", 0}});
      });
    });
  });

  addApiRoute(table, "POST", "/notices/([^/]+)/read", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      const std::string wanted = decodeSegment(req.captures[0]);
      return c->model.change([&](OperatorState& s) {
        for (Notice& n : s.notices) {
          // The status is not looked at: marking an unpublished notice succeeds but leaves the
          // unread count as it was.
          if (std::to_string(n.id) != wanted) continue;
          // Keeps the user in readBy once, so a repeated request changes nothing and still
          // succeeds.
          if (std::find(n.readBy.begin(), n.readBy.end(), u.id) == n.readBy.end())
            n.readBy.push_back(u.id);
          return apiOk(
              Json{{"id", wanted}, {"is_read", true}, {"unread_count", unreadFor(s, u.id)}});
        }
        return apiError(404, 404, "Notice not found");
      });
    });
  });

  addApiRoute(table, "POST", "/admin/notices", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      if (u.role != "admin") return apiError(403, 403, "Forbidden");
      const Json body = bodyObject(req);
      const auto title = nonEmptyField(body, "title");
      const auto content = nonEmptyField(body, "content");
      if (!title || !content) return apiError(400, 400, "Title and content are required");
      return c->model.change([&](OperatorState& s) {
        Notice n;
        // Notices, tickets and withdrawals draw on the same counter. It is part of the state, so
        // with a state file the numbering goes on after a restart. The status keeps its default
        // "published", which makes the notice visible at once.
        n.id = s.nextId++;
        n.title = *title;
        n.content = *content;
        n.createdAt = nowIso();
        n.updatedAt = n.createdAt;
        // The author counts as a reader from the start, so the notice is unread for the other
        // users only.
        n.readBy = {u.id};
        s.notices.insert(s.notices.begin(), n);
        return apiOk(apiJson(n, u.id));
      });
    });
  });

  // ---- referral programme ----

  addApiRoute(table, "GET", "/affiliate", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      if (!u.code) return apiError(403, 403, "Register an account to get a referral code");
      return c->model.read([&](const OperatorState& s) {
        // Counts all five levels, the deepest that POST /affiliate hands out. Three members on
        // level 1 and four on level 2 make 7, which is tier 2.
        int64_t members = 0;
        for (const auto& level : downlineOf(s, u.id, 5))
          members += static_cast<int64_t>(level.size());
        int64_t earned = 0;
        for (const CommissionEntry& e : s.service.commissions)
          if (e.affId == u.id) earned += e.amount;
        // The record's id is computed from the user's id and not stored: user 42 gets 500042.
        return apiOk(Json{{"id", u.id + 500000},
                          {"code", *u.code},
                          {"tier", tierFor(members)},
                          {"total_count", members},
                          {"total_commission", earned},
                          {"status", "active"},
                          {"created_at", u.createdAt}});
      });
    });
  });

  addApiRoute(table, "POST", "/affiliate", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      const Json body = bodyObject(req);
      // Without the field the depth is 3. An integer is brought into range, so 0 becomes 1 and 9
      // becomes 5, while 2.5 or "2" is refused.
      int depth = 3;
      if (auto it = body.find("depth"); it != body.end()) {
        if (!it->is_number_integer()) return apiError(400, 400, "\"depth\" must be an integer");
        depth = std::clamp(it->get<int>(), 1, 5);
      }
      return c->model.read([&](const OperatorState& s) {
        Json levels = Json::array();
        for (const auto& level : downlineOf(s, u.id, depth)) {
          Json members = Json::array();
          for (const ReferralLink* l : level) members.push_back(referralRecordJson(s, *l, u.id));
          levels.push_back(std::move(members));
        }
        // The number of levels found, which can be smaller than the depth asked for.
        const size_t n = levels.size();
        return apiOk(Json{{"levels", n}, {"downline", std::move(levels)}});
      });
    });
  });

  addApiRoute(table, "GET", "/commission", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      return c->model.read([&](const OperatorState& s) {
        int64_t earned = 0, month = 0, count = 0;
        // A sliding window of 30 days, not the calendar month. An entry whose date does not parse
        // counts in the total but not in this figure.
        const auto monthAgo = std::chrono::system_clock::now() - std::chrono::hours(24 * 30);
        for (const CommissionEntry& e : s.service.commissions) {
          if (e.affId != u.id) continue;
          earned += e.amount;
          ++count;
          if (auto at = parseIsoUtc(e.createdAt); at && *at >= monthAgo) month += e.amount;
        }
        // Minor units earned per referral distance (the same entries as the totals above).
        std::map<int64_t, int64_t> earnedAt;
        for (const CommissionEntry& e : s.service.commissions)
          if (e.affId == u.id) earnedAt[e.distance] += e.amount;
        // The map sorts the distances as numbers and the ordered Json keeps the order of
        // insertion, so "2" comes before "10". Made an object explicitly, so that a user without
        // entries gets {} and not null.
        Json byDistance = Json::object();
        for (const auto& [distance, amount] : earnedAt)
          byDistance[std::to_string(distance)] = amount;
        int64_t members = 0;
        for (const auto& level : downlineOf(s, u.id, 5))
          members += static_cast<int64_t>(level.size());
        return apiOk(Json{{"total_earned", earned},
                          {"this_month", month},
                          {"total_count", members},
                          {"total_commission", count},
                          {"by_distance", byDistance}});
      });
    });
  });

  addApiRoute(table, "POST", "/commission", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      return c->model.read([&](const OperatorState& s) {
        Json list = Json::array();
        // The entry stored last comes first. The amounts add up to "total_earned" of GET
        // /commission, which goes through the same entries.
        for (auto it = s.service.commissions.rbegin(); it != s.service.commissions.rend(); ++it) {
          if (it->affId != u.id) continue;
          list.push_back(Json{{"id", it->id},
                              {"aff_id", it->affId},
                              {"src_id", it->srcId},
                              {"amount", it->amount},
                              {"distance", it->distance},
                              {"created_at", it->createdAt}});
        }
        const size_t total = list.size();
        return apiOk(Json{{"total", total}, {"commissions", std::move(list)}});
      });
    });
  });

  // ---- rating ----

  addApiRoute(table, "GET", "/review", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      return c->model.read([&](const OperatorState& s) {
        for (const RatingRecord& r : s.service.ratings)
          if (r.userId == u.id)
            return apiOk(
                Json{{"stars", r.stars}, {"created_at", r.createdAt}, {"updated_at", r.updatedAt}});
        // Not having rated yet is a normal answer with null stars, not a 404.
        return apiOk(Json{{"stars", nullptr}});
      });
    });
  });

  addApiRoute(table, "POST", "/review", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      const Json body = bodyObject(req);
      auto it = body.find("stars");
      // The type is tested before the range because get<int>() throws on a value such as a string.
      // 4.5 is refused as not being an integer.
      if (it == body.end() || !it->is_number_integer() || it->get<int>() < 1 || it->get<int>() > 5)
        return apiError(400, 400, "A rating has 1 to 5 stars");
      const int64_t stars = it->get<int64_t>();
      return c->model.change([&](OperatorState& s) {
        // Each user has one rating: rating again overwrites the stars and updated_at, while
        // created_at keeps the time of the first.
        const std::string now = nowIso();
        for (RatingRecord& r : s.service.ratings) {
          if (r.userId != u.id) continue;
          r.stars = stars;
          r.updatedAt = now;
          return apiOk(
              Json{{"stars", r.stars}, {"created_at", r.createdAt}, {"updated_at", r.updatedAt}});
        }
        s.service.ratings.push_back({u.id, stars, now, now});
        return apiOk(Json{{"stars", stars}, {"created_at", now}, {"updated_at", now}});
      });
    });
  });

  // ---- support tickets ----

  addApiRoute(table, "GET", "/ticket", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      return c->model.read([&](const OperatorState& s) {
        Json list = Json::array();
        for (auto it = s.service.tickets.rbegin(); it != s.service.tickets.rend(); ++it)
          if (it->userId == u.id) list.push_back(ticketJson(*it));
        const size_t total = list.size();
        return apiOk(Json{{"tickets", std::move(list)}, {"total", total}});
      });
    });
  });

  addApiRoute(table, "POST", "/ticket", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      const Json body = bodyObject(req);
      const auto subject = nonEmptyField(body, "subject");
      const auto content = nonEmptyField(body, "content");
      if (!subject || !content) return apiError(400, 400, "Subject and message are required");
      // size() counts bytes, so a subject whose characters take three bytes each in UTF-8 may have
      // 40 of them.
      if (subject->size() > 120) return apiError(400, 400, "The subject is too long");
      return c->model.change([&](OperatorState& s) {
        // One new ticket per account and calendar day (UTC).
        const std::string today = nowIso().substr(0, 10);
        for (const TicketRecord& earlier : s.service.tickets)
          if (earlier.userId == u.id && earlier.createdAt.substr(0, 10) == today)
            return apiError(429, 429,
                            "TooManyRequests: You can only open one ticket per day, please try "
                            "again tomorrow");
        TicketRecord t;
        t.id = s.nextId++;
        t.userId = u.id;
        t.subject = *subject;
        t.content = *content;
        t.createdAt = nowIso();
        t.updatedAt = t.createdAt;
        s.service.tickets.push_back(t);
        return apiOk(ticketJson(t));
      });
    });
  });

  addApiRoute(table, "PUT", "/ticket/([0-9]+)", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      const auto response = nonEmptyField(bodyObject(req), "response");
      if (!response) return apiError(400, 400, "The reply is empty");
      const int64_t id = std::stoll(req.captures[0]);
      return c->model.change([&](OperatorState& s) {
        for (TicketRecord& t : s.service.tickets) {
          // The owner is part of the match, so a user can reply only to tickets of their own.
          if (t.id != id || t.userId != u.id) continue;
          if (t.status == "closed") return apiError(409, 409, "This ticket is closed");
          t.responses.push_back({"user", nowIsoMicros(), *response});
          // A reply sets the ticket to "open" whatever its status was, "closed" having been turned
          // away above.
          t.status = "open";
          t.updatedAt = nowIso();
          return apiOk(ticketJson(t));
        }
        return apiError(404, 404, "Ticket not found");
      });
    });
  });

  // ---- wallet ----

  addApiRoute(table, "GET", "/wallet", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      // Uses change() because walletOf() is given the mutable state, so the state is saved after
      // this query as well.
      return c->model.change([&](OperatorState& s) {
        const WalletRecord& w = walletOf(s, u.id);
        // Read from the state and not from `u`, which was fetched before this lock was taken and
        // may be out of date.
        const int64_t balance = findUser(s, u.id)->balance;
        // A balance of 5000 with 1200 held leaves 3800 available; if more is held than the
        // balance, 0 is sent and not a negative figure. Both branches of the date are wrapped in
        // Json because the conditional needs one common type.
        Json j{{"id", w.id},
               {"balance", balance},
               {"clearing_balance", w.held},
               {"available_balance", std::max<int64_t>(0, balance - w.held)},
               {"next_available_at",
                w.nextAvailableAt.empty() ? Json(nullptr) : Json(w.nextAvailableAt)},
               {"currency", w.currency},
               {"status", w.status}};
        return apiOk(std::move(j));
      });
    });
  });

  addApiRoute(table, "POST", "/wallet", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      return c->model.change([&](OperatorState& s) {
        // The transactions go out in stored order; withdrawals are inserted at the front, so the
        // newest of them leads.
        const WalletRecord& w = walletOf(s, u.id);
        return apiOk(Json{{"wallet_id", w.id},
                          {"balance", findUser(s, u.id)->balance},
                          {"currency", w.currency},
                          {"transactions", w.transactions}});
      });
    });
  });

  addApiRoute(table, "PUT", "/wallet", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      const Json body = bodyObject(req);
      // All six fields are sent; address, city and post stay empty for a payout to Alipay.
      static const char* const kFields[] = {"name", "account", "address",
                                            "city", "post",    "target_currency"};
      // Checks presence and type for all six; an empty string still passes here. contains() has to
      // come first, because [] on a const Json requires an existing key.
      for (const char* f : kFields)
        if (!body.contains(f) || !body[f].is_string())
          return apiError(400, 400, std::string("The field \"") + f + "\" is required");
      for (const char* f : {"name", "account", "target_currency"})
        if (!nonEmptyField(body, f))
          return apiError(400, 400, std::string("The field \"") + f + "\" is required");
      static const std::set<std::string> kCurrencies = {"USD", "EUR", "GBP", "AUD", "CAD", "JPY",
                                                        "SGD", "HKD", "CNY", "KRW", "INR", "BRL",
                                                        "TRY", "IDR", "VND", "THB", "MYR", "PHP"};
      // The loop above has made sure that this field and `account` are filled, so the optionals
      // can be dereferenced.
      const std::string currency = *nonEmptyField(body, "target_currency");
      if (!kCurrencies.count(currency))
        return apiError(400, 400, "Withdrawals in " + currency + " are not supported");
      const std::string account = *nonEmptyField(body, "account");
      // An account with an "@" passes; without one it may hold only digits, blanks and plus signs.
      // "+86 138 0000" passes and "bob_1" does not.
      if (currency == "CNY" && account.find('@') == std::string::npos &&
          account.find_first_not_of("+0123456789 ") != std::string::npos)
        return apiError(400, 400, "The Alipay account must be a phone number or an e-mail address");
      // Only address and city are demanded here; "post" may stay empty for a bank payout too.
      if (currency != "CNY" && (!nonEmptyField(body, "address") || !nonEmptyField(body, "city")))
        return apiError(400, 400, "A bank payout needs the holder's address and city");
      return c->model.change([&](OperatorState& s) {
        WalletRecord& w = walletOf(s, u.id);
        User* owner = findUser(s, u.id);
        const int64_t available = std::max<int64_t>(0, owner->balance - w.held);
        // Tested under the same lock as the deduction, so two simultaneous requests cannot both
        // withdraw the same money. The message divides by 100 and appends ".00", which suits a
        // minimum of whole currency units: 1000 reads as 10.00, and so would 1050.
        if (available < kMinimumWithdrawal)
          return apiError(400, 400,
                          "The available balance is below the minimum withdrawal of " +
                              std::to_string(kMinimumWithdrawal / 100) + ".00 " + w.currency);
        // The request names no amount, as everything available is paid out. With a balance of 5000
        // and 1200 held, 3800 is withdrawn and the balance drops to 1200, which leaves nothing
        // available while that sum is held.
        const int64_t amount = available;
        owner->balance -= amount;
        const std::string id = "wd_" + std::to_string(s.nextId++);
        const std::string now = nowIso();
        // Inserted at the front, so the newest comes first. The history stores the debit as a
        // negative amount, while the answer below gives it as a positive one.
        w.transactions.insert(w.transactions.begin(),
                              Json{{"id", id},
                                   {"type", "debit"},
                                   {"reason", "withdrawal"},
                                   {"amount", -amount},
                                   {"status", "pending"},
                                   {"description", "Withdrawal to " + currency + " bank account"},
                                   {"created_at", now}});
        return apiOk(Json{{"id", id},
                          {"amount", amount},
                          {"fee", kWithdrawalFee},
                          {"currency", w.currency},
                          {"target_currency", currency},
                          {"status", "pending"},
                          {"created_at", now}});
      });
    });
  });
}

}  // namespace velmora::standin
