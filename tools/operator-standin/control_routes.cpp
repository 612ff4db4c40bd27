// The control API on the control host, for scripts and tests in other processes. Answers are
// plain JSON objects (not the operator's envelope); errors carry {"error": text}.
#include <cstdlib>

#include "tools/operator-standin/route_sets.h"
#include "tools/operator-standin/standin.h"

namespace velmora::standin {
namespace {

constexpr const char* kControl = "/_control";

// An "ok" already present in the object is kept, so a caller can set its own value.
Reply ok(Json j = Json::object()) {
  if (!j.contains("ok")) j["ok"] = true;
  return Reply::json(j);
}

// The default 400 is for malformed input; handlers pass 404 when the named node, rule or user does
// not exist.
Reply bad(const std::string& error, int status = 400) {
  return Reply::json(Json{{"ok", false}, {"error", error}}, status);
}

// The rules and the refused hosts are read under separate locks, so a change made in between can
// show in one part and not in the other.
Json faultsJson(const FaultTable& faults) {
  Json rules = Json::array();
  for (const FaultRule& r : faults.rules()) rules.push_back(toJson(r));
  return Json{{"rules", rules}, {"refused_hosts", faults.refusedHosts()}};
}

// Null has the same meaning here as in the PUT body: a missing pool file, or a trace generated per
// request. An answer can therefore be sent back to restore what it describes.
Json discoveryJson(const DiscoveryContent& d) {
  auto pool = d.seedPool();
  auto trace = d.traceOverride();
  return Json{{"short_link_location", d.shortLinkLocation()},
              {"seed_pool", pool ? Json(*pool) : Json(nullptr)},
              {"trace", trace ? Json(*trace) : Json(nullptr)}};
}

}  // namespace

void addControlRoutes(RouteTable& table, RouteContext& ctx) {
  RouteContext* c = &ctx;
  // Puts the control prefix before each path. It captures by reference, which is fine because it
  // is called only while this function runs; the handlers outlive it and capture the context
  // pointer by value.
  auto add = [&](const char* method, const std::string& path, Handler h) {
    table.add(HostRole::Control, method, std::string(kControl) + path, std::move(h));
  };

  add("GET", "/state", [c](const Request&) { return ok(c->standin.describe()); });

  add("GET", "/faults", [c](const Request&) { return ok(faultsJson(c->faults)); });

  // The tunnel nodes' listeners: their behaviour and counters.
  add("GET", "/nodes", [c](const Request&) {
    return ok(Json{{"nodes", c->standin.nodes().describe()}});
  });
  // Body: {"host", "mode" ("normal", "refuse", "silent", "silent_handshake",
  // "handshake_failure"), "delay_ms"}, or {"nodes": [...]}.
  Handler setNodes = [c](const Request& req) {
    std::optional<Json> body = req.jsonBody();
    if (!body || !body->is_object()) return bad("the body must be a JSON object");
    // A single node is wrapped in a list so that both body forms go through the same loop.
    Json list = body->contains("nodes") ? (*body)["nodes"] : Json::array({*body});
    if (!list.is_array()) return bad("\"nodes\" must be a list");
    // Each entry takes effect as it is read: when the third of three is refused, the first two
    // stay set.
    for (const Json& j : list) {
      if (!j.is_object() || !j.contains("host") || !j["host"].is_string())
        return bad("every node needs a \"host\"");
      NodeBehaviour b;
      // With "mode" and "delay_ms" both left out, an entry that holds just a host puts that node
      // back to normal with no delay.
      const std::string mode = j.value("mode", std::string("normal"));
      if (!nodeModeFromName(mode, &b.mode)) return bad("unknown mode: " + mode);
      b.delayMs = j.value("delay_ms", 0);
      if (b.delayMs < 0) return bad("\"delay_ms\" must not be negative");
      const std::string host = j["host"].get<std::string>();
      // A false result means the host is not among the nodes, hence 404 and not 400.
      if (!c->standin.nodes().set(host, b)) return bad("no node " + host, 404);
    }
    return ok(Json{{"nodes", c->standin.nodes().describe()}});
  };
  add("PUT", "/nodes", setNodes);
  add("POST", "/nodes", setNodes);
  add("DELETE", "/nodes", [c](const Request&) {
    c->standin.nodes().resetAll();
    return ok(Json{{"nodes", c->standin.nodes().describe()}});
  });

  // Body: one rule {"host", "method", "path", "delay_ms", "hold", "drop", "status", "body",
  // "text", "content_type", "times"}, or {"rules": [...]}.
  Handler setFaults = [c](const Request& req) {
    std::optional<Json> body = req.jsonBody();
    if (!body) return bad("the body must be JSON");
    // A body that is not an object has no "rules" and is wrapped like a single rule; fromJson()
    // then refuses it with its own message.
    Json list = body->contains("rules") ? (*body)["rules"] : Json::array({*body});
    if (!list.is_array()) return bad("\"rules\" must be a list");
    // The rules are all parsed before the first is stored, so one bad rule leaves the table as it
    // was.
    std::vector<FaultRule> rules;
    for (const Json& j : list) {
      FaultRule rule;
      std::string error;
      if (!fromJson(j, &rule, &error)) return bad(error);
      rules.push_back(std::move(rule));
    }
    // Stored in list order, and the table looks at the latest rule first, so where two rules of
    // one body match the same request the later one wins.
    for (FaultRule& r : rules) c->faults.set(std::move(r));
    return ok(faultsJson(c->faults));
  };
  add("POST", "/faults", setFaults);
  add("PUT", "/faults", setFaults);

  // With host, method and path parameters: that one rule; without any: every rule and refusal.
  add("DELETE", "/faults", [c](const Request& req) {
    if (req.hasParam("host") || req.hasParam("method") || req.hasParam("path")) {
      if (!c->faults.remove(req.param("host"), req.param("method"), req.param("path")))
        return bad("no such rule", 404);
    } else {
      c->faults.clear();
    }
    return ok(faultsJson(c->faults));
  });

  // {"host": name, "refused": true|false}
  add("PUT", "/refused", [c](const Request& req) {
    std::optional<Json> body = req.jsonBody();
    // On this mutable object a missing "host" reads as null, so it fails the string test instead
    // of throwing.
    if (!body || !body->is_object() || !(*body)["host"].is_string())
      return bad("expected {\"host\": name, \"refused\": flag}");
    // "refused" defaults to true, so a body with just a host starts refusing it; lifting the
    // refusal takes an explicit false.
    c->faults.setRefused((*body)["host"].get<std::string>(), body->value("refused", true));
    return ok(faultsJson(c->faults));
  });

  add("POST", "/release", [c](const Request&) {
    return ok(Json{{"released", c->standin.releaseHeld()}});
  });

  // ?host=&path=&since= (path may end in "*")
  add("GET", "/requests", [c](const Request& req) {
    // Text that does not start with a number gives 0. Entries are returned only when their number
    // is above this one, so a caller passes the last "seq" it has seen to get just the newer
    // requests.
    const uint64_t since = std::strtoull(req.param("since").c_str(), nullptr, 10);
    Json list = Json::array();
    for (const LoggedRequest& e : c->log.entries(req.param("host"), req.param("path"), since))
      list.push_back(toJson(e));
    return ok(Json{{"requests", list}, {"held", c->standin.heldCount()}});
  });

  add("DELETE", "/requests", [c](const Request&) {
    c->log.clear();
    return ok();
  });

  add("GET", "/discovery", [c](const Request&) { return ok(discoveryJson(c->discovery)); });

  // Any of {"short_link_location": text, "seed_pool": text or null (file missing),
  // "trace": text or null (the generated one)}.
  add("PUT", "/discovery", [c](const Request& req) {
    std::optional<Json> body = req.jsonBody();
    if (!body || !body->is_object()) return bad("the body must be a JSON object");
    // Keys that are absent leave their source alone. get() throws on a value of the wrong type,
    // which becomes a 400 below; the sources are set in the order link, pool, trace, so those set
    // before the failing one keep their new value.
    try {
      if (body->contains("short_link_location"))
        c->discovery.setShortLinkLocation((*body)["short_link_location"].get<std::string>());
      if (body->contains("seed_pool")) {
        const Json& p = (*body)["seed_pool"];
        c->discovery.setSeedPool(p.is_null() ? std::nullopt
                                             : std::optional<std::string>(p.get<std::string>()));
      }
      if (body->contains("trace")) {
        const Json& t = (*body)["trace"];
        c->discovery.setTraceBody(t.is_null() ? std::nullopt
                                              : std::optional<std::string>(t.get<std::string>()));
      }
    } catch (const Json::exception& e) {
      return bad(e.what());
    }
    return ok(discoveryJson(c->discovery));
  });

  // {"email": address} or {"user_id": id}: opens a session and answers its token.
  add("POST", "/sessions", [c](const Request& req) {
    std::optional<Json> body = req.jsonBody();
    if (!body || !body->is_object()) return bad("expected {\"email\": address}");
    std::optional<User> user;
    // A string "email" takes precedence, and "user_id" is looked at only without one. A body with
    // neither finds no user and ends in the 404 below.
    if (body->contains("email") && (*body)["email"].is_string()) {
      user = c->model.userByEmail((*body)["email"].get<std::string>());
    } else if (body->contains("user_id") && (*body)["user_id"].is_number_integer()) {
      const int64_t id = (*body)["user_id"].get<int64_t>();
      // The return type is spelled out because the two returns differ in type. The user is copied
      // out, so nothing refers to the state once read() is done.
      user = c->model.read([&](const OperatorState& s) -> std::optional<User> {
        for (const User& u : s.users)
          if (u.id == id) return u;
        return std::nullopt;
      });
    }
    if (!user) return bad("no such user", 404);
    const std::string token = c->model.openSession(user->id);
    return ok(Json{{"token", token}, {"user", apiJson(*user)}});
  });

  // {"data": true} also seeds the operator data afresh.
  add("POST", "/reset", [c](const Request& req) {
    std::optional<Json> body = req.jsonBody();
    // The body is optional: when it is missing, is not an object or has no "data", the flag is
    // false and the operator data is not seeded afresh.
    c->standin.reset(body && body->is_object() && body->value("data", false));
    return ok();
  });
}

}  // namespace velmora::standin
