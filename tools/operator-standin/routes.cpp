/*
 * Turns a raw request into the pieces a route handler reads, and builds the replies it returns.
 * RouteTable::find picks the handler by host role, path and method and stores the path's captured
 * groups in the request, so captures are filled only after a successful find. Query and body are
 * parsed again on each call. API replies pass through envelope and then dumpJson.
 */
#include "tools/operator-standin/routes.h"

#include <strings.h>

#include <cctype>

namespace velmora::standin {

std::string Request::header(std::string_view name) const {
  // The first matching header wins. Sizes are compared first, since strncasecmp over name.size()
  // characters alone would also accept a longer header that merely starts with the name.
  for (const auto& [k, v] : headers)
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), name.size()) == 0) return v;
  return {};
}

std::string Request::bearerToken() const {
  const std::string auth = header("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  if (auth.size() <= kPrefix.size() || strncasecmp(auth.data(), kPrefix.data(), kPrefix.size()))
    return {};
  return auth.substr(kPrefix.size());
}

std::optional<Json> Request::jsonBody() const {
  if (body.empty()) return std::nullopt;
  // Malformed text yields a discarded value instead of an exception; a literal "null" body still
  // returns a JSON null, not nullopt.
  Json j = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      // An incomplete or non-hex escape is kept as it stands: "%4" stays "%4", while "a%20b"
      // becomes "a b".
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {
// Calls f(name, value) for each "name=value" pair of a raw query.
template <typename F>
void forEachParam(std::string_view query, F&& f) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const size_t eq = pair.find('=');
    // Splitting comes before decoding, so an encoded "%26" or "%3D" stays inside its name or
    // value.
    f(percentDecode(pair.substr(0, eq)),
      eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
}
}  // namespace

std::string Request::param(std::string_view name) const {
  std::string found;
  bool seen = false;
  forEachParam(query, [&](const std::string& k, const std::string& v) {
    // The first occurrence wins: "a=1&a=2" gives "1". Absent and empty both give "", which
    // hasParam tells apart.
    if (!seen && k == name) {
      found = v;
      seen = true;
    }
  });
  return found;
}

bool Request::hasParam(std::string_view name) const {
  bool seen = false;
  forEachParam(query, [&](const std::string& k, const std::string&) { seen = seen || k == name; });
  return seen;
}

Reply Reply::json(const Json& j, int status) {
  Reply r;
  r.status = status;
  r.body = dumpJson(j);
  return r;
}

Reply Reply::text(std::string body, int status, std::string contentType) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

Json envelope(Json data, int code, std::string message) {
  return Json{{"code", code}, {"message", std::move(message)}, {"data", std::move(data)}};
}

Reply apiOk(Json data) { return Reply::json(envelope(std::move(data))); }

Reply apiError(int httpStatus, int code, std::string message) {
  return Reply::json(envelope(nullptr, code, std::move(message)), httpStatus);
}

std::string dumpJson(const Json& j, int indent) {
  // The replace handler substitutes invalid UTF-8, where the default one would throw.
  return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

void RouteTable::add(HostRole role, std::string method, std::string pathPattern, Handler handler) {
  routes_.push_back({role, std::move(method), std::regex(pathPattern), std::move(handler)});
}

const Handler* RouteTable::find(HostRole role, Request& request, bool* methodMismatch) const {
  if (methodMismatch) *methodMismatch = false;
  for (const Route& r : routes_) {
    if (r.role != role) continue;
    std::smatch m;
    if (!std::regex_match(request.path, m, r.pattern)) continue;
    if (r.method != request.method) {
      // The search goes on, as a later route may take the same path with this method; the flag
      // matters only when nullptr is returned.
      if (methodMismatch) *methodMismatch = true;
      continue;
    }
    request.captures.clear();
    for (size_t i = 1; i < m.size(); ++i) request.captures.push_back(m[i].str());
    return &r.handler;
  }
  return nullptr;
}

}  // namespace velmora::standin
