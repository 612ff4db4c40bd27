// Switches that make the stand-in misbehave on purpose, and the log of what it was asked.
//
// A fault rule names a host, a method and a path (each may be left empty for "any"; a path that
// ends in "*" matches by prefix) and says what to do with matching requests: wait first, never
// answer until released, close the connection without an answer, answer another HTTP status,
// or replace the body (not JSON, a JSON array, empty, or a given text). A status or body fault
// lets the route act first (an answer lost after the work was done), unless it skips the route
// (a refusal that did nothing). A refused host closes
// every connection to it during the TLS handshake, and drops requests on connections opened
// before it was refused.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/operator-standin/routes.h"

namespace velmora::standin {

struct Fault {
  enum class Body { Route, NonJson, JsonArray, Empty, Text };

  int delayMs = 0;    // wait this long before answering
  bool hold = false;  // no answer until released (or the stand-in stops), then the normal one
  bool drop = false;  // close the connection without answering
  int status = 0;     // replace the HTTP status; 0 keeps the route's
  Body body = Body::Route;
  std::string text;         // the body for Body::Text
  std::string contentType;  // for Body::Text; "text/plain" when empty
  int times = -1;           // how many requests it applies to; -1 = until cleared
  bool skipRoute = false;   // answer the status and body without running the route
};

// Shorthands for the common faults.
Fault delayFault(int ms);
Fault holdFault();
Fault dropFault();
Fault statusFault(int status);
Fault bodyFault(Fault::Body body, int status = 0);
Fault textFault(int status, std::string text, std::string contentType = {});
// The same fault, for the next `times` requests only.
Fault limited(Fault fault, int times);
// The same fault, answered without running the route.
Fault withoutActing(Fault fault);

struct FaultRule {
  std::string host;    // empty = any host
  std::string method;  // empty = any method
  std::string path;    // empty = any path; "/v1/*" = every path under "/v1/"
  Fault fault;
};

// The bodies the body faults put in place of the route's.
inline constexpr const char* kNonJsonBody =
    "<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body>"
    "</html>";
inline constexpr const char* kJsonArrayBody = R"([{"code":0,"message":"ok","data":null}])";

// Applies the status and body parts of a fault to a reply.
void shapeReply(Reply& reply, const Fault& fault);

Json toJson(const FaultRule& rule);
// Reads the control form; false (with `error`) for a malformed rule.
bool fromJson(const Json& j, FaultRule* rule, std::string* error);

class FaultTable {
 public:
  // Adds a rule, replacing one with the same host, method and path. Later rules win.
  void set(FaultRule rule);
  bool remove(const std::string& host, const std::string& method, const std::string& path);
  void clear();
  std::vector<FaultRule> rules() const;

  // The fault for a request, counted against its `times`; none when no rule matches.
  std::optional<Fault> take(const std::string& host, const std::string& method,
                            const std::string& path);

  void setRefused(const std::string& host, bool refused);
  bool isRefused(const std::string& host) const;
  std::vector<std::string> refusedHosts() const;

 private:
  mutable std::mutex mutex_;
  std::vector<FaultRule> rules_;
  std::vector<std::string> refused_;
};

struct LoggedRequest {
  uint64_t seq = 0;
  int64_t timeMs = 0;  // since the epoch
  std::string method;  // empty for a connection refused before any request
  std::string host;
  std::string path;
  std::string query;
  Headers headers;
  std::string body;
  int status = 0;       // the HTTP status answered; 0 while pending or without an answer
  std::string outcome;  // "pending", "answered", "dropped", "refused"
};

Json toJson(const LoggedRequest& entry);

// Everything asked of the stand-in (the control host aside), in arrival order; the newest 20000
// entries are kept. Nothing is redacted: it is a test tool, and the log never leaves the process
// except through the control host.
class RequestLog {
 public:
  uint64_t add(LoggedRequest entry);  // returns its sequence number (from 1)
  void finish(uint64_t seq, int status, const std::string& outcome);
  // Entries with seq > `since`, filtered by host and path when those are not empty.
  std::vector<LoggedRequest> entries(const std::string& host = {}, const std::string& path = {},
                                     uint64_t since = 0) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LoggedRequest> entries_;
  uint64_t next_ = 1;
};

}  // namespace velmora::standin
