/*
 * Makes chosen requests misbehave and records the requests that were made. Faults come from the
 * small builder functions or from JSON, are kept as rules in FaultTable, and are handed out by
 * take() to the first matching rule's request. shapeReply() applies only the status and body;
 * delay, hold, drop and the skip flag are carried along for the caller to act on. RequestLog works
 * in two steps: add() returns a number, and finish() uses it to fill in the result. Table and log
 * each lock their own mutex and return copies.
 */
#include "tools/operator-standin/faults.h"

#include <algorithm>

namespace velmora::standin {
namespace {

bool matches(const std::string& pattern, const std::string& value) {
  if (pattern.empty()) return true;
  if (pattern.back() == '*')
    return value.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  return pattern == value;
}

// Used in both directions. A kind without a row here would be written out as "route" by toJson()
// and could not be named in fromJson().
constexpr std::pair<Fault::Body, const char*> kBodyNames[] = {
    {Fault::Body::Route, "route"},
    {Fault::Body::NonJson, "non_json"},
    {Fault::Body::JsonArray, "json_array"},
    {Fault::Body::Empty, "empty"},
    {Fault::Body::Text, "text"},
};

}  // namespace

Fault delayFault(int ms) {
  Fault f;
  f.delayMs = ms;
  return f;
}

Fault holdFault() {
  Fault f;
  f.hold = true;
  return f;
}

Fault dropFault() {
  Fault f;
  f.drop = true;
  return f;
}

Fault statusFault(int status) {
  Fault f;
  f.status = status;
  return f;
}

Fault bodyFault(Fault::Body body, int status) {
  Fault f;
  f.body = body;
  f.status = status;
  return f;
}

// Goes through bodyFault() so that the kind is Text; shapeReply() ignores the text for any other
// kind.
Fault textFault(int status, std::string text, std::string contentType) {
  Fault f = bodyFault(Fault::Body::Text, status);
  f.text = std::move(text);
  f.contentType = std::move(contentType);
  return f;
}

// Takes and returns the fault by value, so it can wrap another builder: limited(statusFault(503),
// 2) affects two matching requests, after which the rule is gone. A count of 0 or below means no
// limit.
Fault limited(Fault fault, int times) {
  fault.times = times;
  return fault;
}

Fault withoutActing(Fault fault) {
  fault.skipRoute = true;
  return fault;
}

void shapeReply(Reply& reply, const Fault& fault) {
  // Status 0 keeps the route's own status, so a fault can change the body alone; the Route kind
  // below likewise allows changing just the status.
  if (fault.status != 0) reply.status = fault.status;
  switch (fault.body) {
    case Fault::Body::Route:
      break;
    case Fault::Body::NonJson:
      reply.body = kNonJsonBody;
      reply.contentType = "text/html";
      break;
    case Fault::Body::JsonArray:
      reply.body = kJsonArrayBody;
      reply.contentType = "application/json";
      break;
    case Fault::Body::Empty:
      // The content type stays as the route set it; only the body is emptied.
      reply.body.clear();
      break;
    case Fault::Body::Text:
      reply.body = fault.text;
      reply.contentType = fault.contentType.empty() ? "text/plain" : fault.contentType;
      break;
  }
}

Json toJson(const FaultRule& rule) {
  const Fault& f = rule.fault;
  const char* body = "route";
  for (const auto& [b, name] : kBodyNames)
    if (b == f.body) body = name;
  Json j{{"host", rule.host},        {"method", rule.method}, {"path", rule.path},
         {"delay_ms", f.delayMs},    {"hold", f.hold},        {"drop", f.drop},
         {"status", f.status},       {"body", body},          {"times", f.times},
         {"skip_route", f.skipRoute}};
  if (f.body == Fault::Body::Text) {
    j["text"] = f.text;
    j["content_type"] = f.contentType;
  }
  return j;
}

// Fills a local rule and moves it out only at the end, so on failure the caller's rule is
// untouched and the error text is set. Missing fields take defaults that change nothing, and a
// value of the wrong type throws and is reported through the catch below.
bool fromJson(const Json& j, FaultRule* rule, std::string* error) {
  if (!j.is_object()) {
    *error = "a fault rule is a JSON object";
    return false;
  }
  try {
    FaultRule r;
    r.host = j.value("host", "");
    r.method = j.value("method", "");
    // Methods are compared case-sensitively later, so "post" is stored as "POST".
    std::transform(r.method.begin(), r.method.end(), r.method.begin(), ::toupper);
    r.path = j.value("path", "");
    Fault& f = r.fault;
    f.delayMs = j.value("delay_ms", 0);
    f.hold = j.value("hold", false);
    f.drop = j.value("drop", false);
    f.status = j.value("status", 0);
    // -1 stands for no limit; take() counts down only values above 0.
    f.times = j.value("times", -1);
    f.skipRoute = j.value("skip_route", false);
    const std::string body = j.value("body", "route");
    bool known = false;
    for (const auto& [b, name] : kBodyNames) {
      if (body == name) {
        f.body = b;
        known = true;
      }
    }
    if (!known) {
      *error = "unknown body kind \"" + body + "\"";
      return false;
    }
    f.text = j.value("text", "");
    f.contentType = j.value("content_type", "");
    if (f.delayMs < 0 || (f.status != 0 && (f.status < 100 || f.status > 599))) {
      *error = "delay_ms must be >= 0 and status 0 or 100..599";
      return false;
    }
    *rule = std::move(r);
    return true;
  } catch (const Json::exception& e) {
    *error = e.what();
    return false;
  }
}

void FaultTable::set(FaultRule rule) {
  std::lock_guard lock(mutex_);
  // Keeps at most one rule per host, method and path. A replacement moves to the end, where take()
  // looks first, and starts with its own count.
  std::erase_if(rules_, [&](const FaultRule& r) {
    return r.host == rule.host && r.method == rule.method && r.path == rule.path;
  });
  rules_.push_back(std::move(rule));
}

bool FaultTable::remove(const std::string& host, const std::string& method,
                        const std::string& path) {
  std::lock_guard lock(mutex_);
  return std::erase_if(rules_, [&](const FaultRule& r) {
           return r.host == host && r.method == method && r.path == path;
         }) > 0;
}

void FaultTable::clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
  refused_.clear();
}

std::vector<FaultRule> FaultTable::rules() const {
  std::lock_guard lock(mutex_);
  return rules_;
}

std::optional<Fault> FaultTable::take(const std::string& host, const std::string& method,
                                      const std::string& path) {
  std::lock_guard lock(mutex_);
  // Searches from the newest rule back, so a narrow rule added after a broad one takes precedence,
  // and only one rule applies to a request.
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    if (!matches(it->host, host) || !matches(it->method, method) || !matches(it->path, path))
      continue;
    // Copied before the countdown, because the next line may erase the rule it comes from.
    Fault f = it->fault;
    // A count of 2 drops to 1 on the first match and to 0 on the second, which removes the rule.
    // erase() needs a forward iterator, and std::next(it).base() is the one pointing at the same
    // element as the reverse iterator.
    if (it->fault.times > 0 && --it->fault.times == 0) rules_.erase(std::next(it).base());
    return f;
  }
  return std::nullopt;
}

void FaultTable::setRefused(const std::string& host, bool refused) {
  std::lock_guard lock(mutex_);
  // Removing first keeps a host in the list at most once, so a single call with false lifts the
  // refusal however often it was set.
  std::erase(refused_, host);
  if (refused) refused_.push_back(host);
}

bool FaultTable::isRefused(const std::string& host) const {
  std::lock_guard lock(mutex_);
  return std::find(refused_.begin(), refused_.end(), host) != refused_.end();
}

std::vector<std::string> FaultTable::refusedHosts() const {
  std::lock_guard lock(mutex_);
  return refused_;
}

Json toJson(const LoggedRequest& e) {
  Json headers = Json::array();
  // Headers are written as a list of pairs and not as an object, which keeps their order and any
  // repeated names.
  for (const auto& [k, v] : e.headers) headers.push_back(Json::array({k, v}));
  return Json{{"seq", e.seq},       {"time_ms", e.timeMs}, {"method", e.method}, {"host", e.host},
              {"path", e.path},     {"query", e.query},    {"headers", headers}, {"body", e.body},
              {"status", e.status}, {"outcome", e.outcome}};
}

uint64_t RequestLog::add(LoggedRequest entry) {
  std::lock_guard lock(mutex_);
  // Numbered under the lock, so the entries stay in ascending order of their number.
  entry.seq = next_++;
  // A long demo run must not grow without bound; tests never come near this.
  constexpr size_t kMaxEntries = 20000;
  // Drops the oldest 1000 at once, so the costly shift happens once per thousand additions and not
  // on each. At the limit the log goes from 20000 to 19000 and then 19001 entries.
  if (entries_.size() >= kMaxEntries) entries_.erase(entries_.begin(), entries_.begin() + 1000);
  entries_.push_back(std::move(entry));
  return entries_.back().seq;
}

void RequestLog::finish(uint64_t seq, int status, const std::string& outcome) {
  std::lock_guard lock(mutex_);
  // Searches from the end, where a recent request is found quickly. If the entry has been trimmed
  // or cleared in the meantime, nothing happens.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->seq == seq) {
      it->status = status;
      it->outcome = outcome;
      return;
    }
  }
}

std::vector<LoggedRequest> RequestLog::entries(const std::string& host, const std::string& path,
                                               uint64_t since) const {
  std::lock_guard lock(mutex_);
  std::vector<LoggedRequest> out;
  for (const LoggedRequest& e : entries_) {
    // The bound is exclusive: since = 5 returns entries from number 6 on. The host must be equal,
    // while the path may use a final "*"; an empty filter lets everything through.
    if (e.seq <= since) continue;
    if (!host.empty() && e.host != host) continue;
    if (!path.empty() && !matches(path, e.path)) continue;
    out.push_back(e);
  }
  return out;
}

void RequestLog::clear() {
  // The numbering goes on after a clear, so a "since" value remembered from before still selects
  // only newer requests.
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace velmora::standin
