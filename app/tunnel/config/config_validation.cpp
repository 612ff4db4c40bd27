/*
 * Checks that the tags a configuration refers to exist and that its outbound groups are well
 * formed. A first pass gathers all outbound and endpoint tags and the group member lists; a second
 * tests each outbound against them; a depth-first walk then looks for groups that contain
 * themselves. Last, ConfigReferenceWalker visits the references outside the outbounds. Problems
 * are collected as texts in that order, and only a missing outbound list ends the check early.
 */
#include "app/tunnel/config/config_validation.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace velmora::tunnel {
namespace {

using namespace config_problems;

// A text member of an object, or nullptr when the value is not an object, the member is absent
// or it is not a text.
const std::string* textMember(const ConfigDocument& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// Treats an empty text like an absent member, so "detour": "" is not looked up as a tag.
const std::string* nonEmptyText(const ConfigDocument& object, std::string_view name) {
  const std::string* text = textMember(object, name);
  return (text && !text->empty()) ? text : nullptr;
}

// The pointer leads into `object`. A member holding JSON null gives a valid pointer, so callers
// still test the kind.
const ConfigDocument* member(const ConfigDocument& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

bool isGroupType(const ConfigDocument& outbound) {
  const std::string* type = textMember(outbound, "type");
  return type && (*type == "selector" || *type == "urltest");
}

// The detour members of every object in one list.
void walkDetours(const ConfigDocument* list, const std::string& base,
                 const ConfigReferenceWalker::Visitor& visit) {
  // Accepting nullptr lets callers pass the result of member() straight in.
  if (!list || !list->is_array()) return;
  for (const auto& element : *list) {
    if (!element.is_object()) continue;
    // The path names the list, not the position: each server's detour is reported as
    // "dns.servers.detour".
    if (const std::string* v = nonEmptyText(element, "detour")) visit(base + ".detour", *v);
    if (const std::string* v = nonEmptyText(element, "download_detour"))
      visit(base + ".download_detour", *v);
  }
}

// Rule objects and the rules nested in them, depth first, without recursion so that a deeply
// nested document cannot exhaust the stack.
void walkRules(const ConfigDocument* list, const std::string& base,
               const ConfigReferenceWalker::Visitor& visit) {
  if (!list || !list->is_array()) return;
  const std::string path = base + ".outbound";
  // Each stack entry holds a list and the index of the next rule in it, so a parent list resumes
  // where it stopped once a nested one is finished.
  std::vector<std::pair<const ConfigDocument*, size_t>> stack{{list, 0}};
  while (!stack.empty()) {
    auto& [rules, next] = stack.back();
    if (next >= rules->size()) {
      stack.pop_back();
      continue;
    }
    // The index has to advance before the emplace_back below, which may move the stack's storage
    // and leave `rules` and `next` dangling. `rule` stays valid because it refers to the document,
    // not the stack.
    const ConfigDocument& rule = (*rules)[next++];
    if (!rule.is_object()) continue;
    if (const std::string* v = nonEmptyText(rule, "outbound")) visit(path, *v);
    const ConfigDocument* nested = member(rule, "rules");
    // Nested rules report the same path as their parents, for example "route.rules.outbound" at
    // any depth.
    if (nested && nested->is_array()) stack.emplace_back(nested, 0);
  }
}

}  // namespace

// Calls `visit` once for each non-empty reference and does not judge whether the tag exists.
// References inside "outbounds" are left out, since validateCoreConfig tests those itself.
void ConfigReferenceWalker::walk(const ConfigDocument& document, const Visitor& visit) {
  const ConfigDocument* route = member(document, "route");
  if (route && route->is_object()) {
    if (const std::string* v = nonEmptyText(*route, "final")) visit("route.final", *v);
    walkRules(member(*route, "rules"), "route.rules", visit);
    walkDetours(member(*route, "rule_set"), "route.rule_set", visit);
  }
  const ConfigDocument* dns = member(document, "dns");
  if (dns && dns->is_object()) {
    walkDetours(member(*dns, "servers"), "dns.servers", visit);
    walkRules(member(*dns, "rules"), "dns.rules", visit);
  }
  walkDetours(member(document, "endpoints"), "endpoints", visit);
  walkDetours(member(document, "inbounds"), "inbounds", visit);
  walkDetours(member(document, "services"), "services", visit);
  const ConfigDocument* ntp = member(document, "ntp");
  if (ntp && ntp->is_object()) {
    if (const std::string* v = nonEmptyText(*ntp, "detour")) visit("ntp.detour", *v);
  }
}

std::vector<std::string> validateCoreConfig(const ConfigDocument& document) {
  const ConfigDocument* outbounds = member(document, "outbounds");
  // Goes no further, because without outbounds nearly every reference would be reported as a
  // follow-up problem.
  if (!outbounds || !outbounds->is_array()) return {kOutboundsMissing};

  std::vector<std::string> problems;
  std::unordered_set<std::string> known;
  // Groups by tag, in the order their tags were first recorded; a later group with the same tag
  // replaces the member list.
  std::unordered_map<std::string, std::vector<std::string>> groups;
  std::vector<std::string> groupOrder;

  // All tags are gathered before any reference is tested, so an outbound may name one that comes
  // later in the list.
  for (const auto& outbound : *outbounds) {
    const std::string* tag = textMember(outbound, "tag");
    if (!tag) {
      problems.emplace_back(kOutboundMalformed);
      continue;
    }
    // Reports each repetition: a tag used three times gives two problems.
    if (!known.insert(*tag).second) problems.push_back(kDuplicateTag + *tag);
    if (!isGroupType(outbound)) continue;
    std::vector<std::string> members;
    if (const ConfigDocument* list = member(outbound, "outbounds"); list && list->is_array()) {
      // Members that are not texts are dropped, so a list holding only numbers counts as an empty
      // group.
      for (const auto& m : *list)
        if (m.is_string()) members.push_back(m.get<std::string>());
    }
    auto [it, fresh] = groups.try_emplace(*tag);
    if (fresh) groupOrder.push_back(*tag);
    it->second = std::move(members);
  }

  if (const ConfigDocument* endpoints = member(document, "endpoints");
      endpoints && endpoints->is_array()) {
    // Endpoints can be the target of a reference just like outbounds, so their tags count as
    // known.
    for (const auto& endpoint : *endpoints)
      if (const std::string* tag = textMember(endpoint, "tag")) known.insert(*tag);
  }

  for (const auto& outbound : *outbounds) {
    const std::string* tag = textMember(outbound, "tag");
    if (!tag) continue;
    if (auto group = groups.find(*tag); group != groups.end()) {
      const auto& members = group->second;
      if (members.empty()) problems.push_back(kEmptyGroup + *tag);
      std::unordered_set<std::string> seen;
      bool duplicate = false;
      // The insert has to run for each member, even after a duplicate is found, because the
      // default check below needs the full set in `seen`.
      for (const auto& m : members) duplicate |= !seen.insert(m).second;
      if (duplicate) problems.push_back(kDuplicateMember + *tag);
      // Goes through the list, not the set, so a missing member listed twice is reported twice.
      for (const auto& m : members)
        if (!known.count(m)) problems.push_back(kMissingMember + *tag + "->" + m);
      if (const std::string* def = nonEmptyText(outbound, "default"); def && !seen.count(*def))
        problems.push_back(kDefaultNotAMember + *tag + "->" + *def);
    }
    if (const std::string* detour = nonEmptyText(outbound, "detour");
        detour && !known.count(*detour))
      problems.push_back(kMissingDetour + *tag + "->" + *detour);
  }

  // Depth-first over the groups with an explicit stack: 1 = members being walked, 2 = done.
  std::unordered_map<std::string, int> mark;
  for (const auto& start : groupOrder) {
    // Indexing adds an unseen tag with mark 0. A group already reached from an earlier start is
    // skipped, so each group is walked once.
    if (mark[start] != 0) continue;
    std::vector<std::pair<const std::string*, size_t>> stack;
    mark[start] = 1;
    stack.emplace_back(&start, 0);
    while (!stack.empty()) {
      auto& [tag, next] = stack.back();
      const auto& members = groups.at(*tag);
      if (next >= members.size()) {
        mark[*tag] = 2;
        stack.pop_back();
        continue;
      }
      // Advances `next` before the push below, which can invalidate both references into the
      // stack. The tag pointers stay good because `groups` and `groupOrder` no longer change.
      const std::string& m = members[next++];
      auto group = groups.find(m);
      // A member that is not a group has no members of its own and so cannot be part of a cycle.
      if (group == groups.end()) continue;
      int& state = mark[m];
      // Mark 1 means the group is still open on the current path. With A holding B and B holding
      // A, the walk opens A, then B, meets A again and reports it. Mark 2 is no problem: two
      // groups may share a finished one.
      if (state == 1) {
        problems.push_back(kCycle + m);
      } else if (state == 0) {
        state = 1;
        stack.emplace_back(&group->first, 0);
      }
    }
  }

  // Runs last, with `known` complete, and tests the references from route, DNS, endpoints,
  // inbounds, services and NTP.
  ConfigReferenceWalker::walk(document, [&](const std::string& path, const std::string& value) {
    if (!known.count(value)) problems.push_back(kDangling + path + "->" + value);
  });
  // An empty list means that none of these checks found a problem.
  return problems;
}

}  // namespace velmora::tunnel
