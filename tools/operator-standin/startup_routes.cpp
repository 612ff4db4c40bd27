// The operator API routes that a client asks for at start, and the bootstrap that answers them
// in one exchange.
#include <chrono>

#include "tools/operator-standin/route_sets.h"

namespace velmora::standin {

// Puts kApiPrefix in front of the path and registers it for the Api host role only, so callers
// pass paths without the prefix. The path goes into the table unescaped, so one that holds regex
// characters has to pass through regexEscape first.
void addApiRoute(RouteTable& table, const std::string& method, const std::string& path,
                 Handler handler) {
  table.add(HostRole::Api, method, std::string(kApiPrefix) + path, std::move(handler));
}

// Returns a copy of the user that the bearer token belongs to. An unknown token and a disabled
// user get the same 401 in *unauthorized. On success *unauthorized is left untouched, so a caller
// may send it only when the result is empty.
std::optional<User> requireUser(const RouteContext& ctx, const Request& request,
                                Reply* unauthorized) {
  std::optional<User> user = ctx.model.userForToken(request.bearerToken());
  if (!user || user->status == "disabled") {
    *unauthorized = apiError(401, 401, "Unauthorized");
    return std::nullopt;
  }
  return user;
}

namespace {

// Puts a backslash before each regex metacharacter, so "/ed25519.pub" becomes "/ed25519\.pub" and
// the dot matches only a dot.
std::string regexEscape(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

Json keyDocument(const SigningKey& key) {
  return Json{{"id", key.keyId()}, {"key", key.publicKeyBase64()}, {"algorithm", "ed25519"}};
}

// Answers several startup requests in one signed reply by running each asked section through
// ctx.answerInner. Each section carries its own status, so one that fails, say with 401, leaves
// the others and the outer reply intact. Only a body without a "sections" array turns the whole
// request down.
Reply bootstrap(RouteContext& ctx, const Request& req) {
  std::optional<Json> body = req.jsonBody();
  if (!body || !body->is_object() || !body->contains("sections") || !(*body)["sections"].is_array())
    return apiError(400, 400, "Invalid request body");

  Json sections = Json::object();
  for (const Json& asked : (*body)["sections"]) {
    if (!asked.is_string()) continue;
    for (const BootstrapSection& s : kBootstrapSections) {
      // A name is answered once however often it is asked for, and a name that is not in
      // kBootstrapSections is left out without an error.
      if (asked.get<std::string>() != s.name || sections.contains(s.name)) continue;
      Request inner;
      inner.host = req.host;
      inner.method = s.method;
      inner.path = std::string(kApiPrefix) + s.path;
      // The inner request carries the caller's headers, so a section that needs a user sees the
      // same credentials as a direct call.
      inner.headers = req.headers;
      inner.body = std::string(s.name) == "product" ? "{}" : "";
      Reply r = ctx.answerInner(inner);
      Json sectionBody = Json::parse(r.body, nullptr, /*allow_exceptions=*/false);
      if (sectionBody.is_discarded()) sectionBody = r.body;  // a broken answer stays visible
      sections[s.name] = Json{{"status", r.status}, {"body", std::move(sectionBody)}};
    }
  }
  Reply reply = apiOk(Json{{"sections", std::move(sections)},
                           {"server_time", isoUtc(std::chrono::system_clock::now())}});
  // The signature covers the exact bytes of reply.body, so it has to be made after the body is
  // complete, and nothing may change the body afterwards.
  reply.headers.emplace_back(kSignatureHeader, ctx.key.signBase64(reply.body));
  reply.headers.emplace_back(kKeyIdHeader, ctx.key.keyId());
  return reply;
}

}  // namespace

// The handlers keep a pointer to ctx, so ctx must outlive the table they are registered in.
void addStartupRoutes(RouteTable& table, RouteContext& ctx) {
  RouteContext* c = &ctx;

  addApiRoute(table, "GET", regexEscape("/ed25519.pub"),
              [c](const Request&) { return apiOk(keyDocument(c->key)); });

  addApiRoute(table, "POST", "/user", [c](const Request& req) {
    Reply denied;
    auto user = requireUser(*c, req, &denied);
    if (!user) return denied;
    return apiOk(apiJson(*user));
  });

  addApiRoute(table, "GET", "/member", [c](const Request& req) {
    Reply denied;
    auto user = requireUser(*c, req, &denied);
    if (!user) return denied;
    return c->model.read([&](const OperatorState& s) {
      for (const Membership& m : s.memberships)
        if (m.userId == user->id) return apiOk(apiJson(m));
      // A user without a membership gets an ok reply built from a default Membership, not an
      // error.
      Membership none;  // never had one
      return apiOk(apiJson(none));
    });
  });

  addApiRoute(table, "GET", "/bonus", [c](const Request& req) {
    Reply denied;
    auto user = requireUser(*c, req, &denied);
    if (!user) return denied;
    return c->model.read([&](const OperatorState& s) {
      Json list = Json::array();
      for (const Bonus& b : s.bonuses)
        if (b.userId == user->id) list.push_back(apiJson(b));
      return apiOk(std::move(list));
    });
  });

  addApiRoute(table, "GET", "/notices/unread-count", [c](const Request& req) {
    Reply denied;
    auto user = requireUser(*c, req, &denied);
    if (!user) return denied;
    return c->model.read([&](const OperatorState& s) {
      int unread = 0;
      // Takes is_read from the notice's own JSON for this user, so the count follows the same rule
      // as that field. Notices that are not published are skipped before any JSON is built.
      for (const Notice& n : s.notices)
        if (n.status == "published" && !apiJson(n, user->id)["is_read"].get<bool>()) ++unread;
      return apiOk(Json{{"unread_count", unread}});
    });
  });

  addApiRoute(table, "POST", "/public/product", [c](const Request&) {
    return c->model.read([&](const OperatorState& s) {
      Json list = Json::array();
      for (const Product& p : s.products)
        if (p.status == "active") list.push_back(apiJson(p));
      // Counted before the list is moved into the reply, since the initialisers run left to right
      // and a moved-from list would no longer give the right size.
      const size_t total = list.size();
      return apiOk(Json{{"products", std::move(list)}, {"total", total}});
    });
  });

  // Needs no user, and unlike the product route it lists the servers whatever their state.
  addApiRoute(table, "GET", "/public/server", [c](const Request&) {
    return c->model.read([&](const OperatorState& s) {
      Json list = Json::array();
      for (const ServerNode& n : s.servers) list.push_back(apiJson(n));
      const size_t total = list.size();
      return apiOk(Json{{"servers", std::move(list)}, {"total", total}});
    });
  });

  addApiRoute(table, "POST", "/bootstrap", [c](const Request& req) { return bootstrap(*c, req); });
}

}  // namespace velmora::standin
