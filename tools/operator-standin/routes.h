// The stand-in's route table: handlers keyed by host role, method and a path pattern, working on
// plain request and reply values (no server types), so that a route is a small function and the
// bootstrap can call the other routes directly.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tools/operator-standin/hosts.h"

namespace velmora::standin {

using Json = nlohmann::ordered_json;
using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string host;    // lower case, without port
  std::string method;  // upper case
  std::string path;    // without the query
  std::string query;   // raw, without "?"
  Headers headers;
  std::string body;
  std::vector<std::string> captures;  // groups of the route's path pattern

  // First header of that name, compared without case; empty when absent.
  std::string header(std::string_view name) const;
  // The token of "Authorization: Bearer <token>"; empty when absent.
  std::string bearerToken() const;
  // The body parsed as JSON; none when empty or not JSON.
  std::optional<Json> jsonBody() const;
  // A query parameter, percent-decoded; empty when absent.
  std::string param(std::string_view name) const;
  bool hasParam(std::string_view name) const;
};

std::string percentDecode(std::string_view text);

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  Headers headers;

  static Reply json(const Json& j, int status = 200);
  static Reply text(std::string body, int status = 200,
                    std::string contentType = "text/plain; charset=utf-8");
};

// The operator API's answer envelope.
Json envelope(Json data, int code = 0, std::string message = "ok");
Reply apiOk(Json data);
Reply apiError(int httpStatus, int code, std::string message);

// JSON text of outside data: invalid UTF-8 is replaced rather than thrown on.
std::string dumpJson(const Json& j, int indent = -1);

using Handler = std::function<Reply(const Request&)>;

class RouteTable {
 public:
  // `pathPattern` is an ECMAScript regex that must match the whole path; its groups land in
  // Request::captures.
  void add(HostRole role, std::string method, std::string pathPattern, Handler handler);

  // The handler for a request, with the captures filled in. When the path matches under another
  // method only, `methodMismatch` is set.
  const Handler* find(HostRole role, Request& request, bool* methodMismatch = nullptr) const;

 private:
  struct Route {
    HostRole role;
    std::string method;
    std::regex pattern;
    Handler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace velmora::standin
