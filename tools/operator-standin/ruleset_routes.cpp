// The rule-set files the member configuration points at: GET https://api.velmora.test/rules/<name>
// answers the file with its entity tag, 304 when "If-None-Match" names the present tag, 404 for
// a name it does not hold. Status and body faults of the fault table apply as to any route.
#include <map>
#include <mutex>

#include "tools/operator-standin/route_sets.h"
#include "tools/operator-standin/service_data.h"

namespace velmora::standin {
namespace {

// The stand-in core only reads the first bytes ("SRS"); the rest names the list and its revision.
std::string builtInRuleSet(const std::string& name, int revision) {
  return std::string("SRS\x01", 4) + "velmora stand-in rule set " + name + " revision " +
         std::to_string(revision) + "\n";
}

struct Shelf {
  std::mutex mutex;
  std::map<std::string, std::string> files;
  void reset() {
    files.clear();
    for (const char* name : kRuleSetFileNames) files[name] = builtInRuleSet(name, 2);
  }
};

Shelf& shelf() {
  static Shelf* s = [] {
    auto* created = new Shelf();
    created->reset();
    return created;
  }();
  return *s;
}

std::string entityTag(const std::string& bytes) {
  return "\"" + passwordHash("rule-set", bytes).substr(0, 16) + "\"";
}

}  // namespace

std::string ruleSetUrl(const std::string& name) {
  return "https://" + std::string(kApiHost) + "/rules/" + name;
}

void publishRuleSet(const std::string& name, std::string bytes) {
  std::lock_guard lock(shelf().mutex);
  shelf().files[name] = std::move(bytes);
}

void resetRuleSets() {
  std::lock_guard lock(shelf().mutex);
  shelf().reset();
}

std::string ruleSetEntityTag(const std::string& name) {
  std::lock_guard lock(shelf().mutex);
  auto it = shelf().files.find(name);
  return it == shelf().files.end() ? std::string() : entityTag(it->second);
}

void addRuleSetRoutes(RouteTable& table, RouteContext&) {
  table.add(HostRole::Api, "GET", "/rules/([^/]+)", [](const Request& req) {
    std::string bytes;
    {
      std::lock_guard lock(shelf().mutex);
      auto it = shelf().files.find(percentDecode(req.captures[0]));
      if (it == shelf().files.end()) return Reply::text("Not Found", 404);
      bytes = it->second;
    }
    const std::string tag = entityTag(bytes);
    if (req.header("if-none-match") == tag) {
      Reply unchanged = Reply::text("", 304);
      unchanged.headers.emplace_back("ETag", tag);
      return unchanged;
    }
    Reply reply = Reply::text(std::move(bytes), 200, "application/octet-stream");
    reply.headers.emplace_back("ETag", tag);
    return reply;
  });
}

}  // namespace velmora::standin
