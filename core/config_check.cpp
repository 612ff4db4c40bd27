/*
 * Decides whether a tunnel configuration text is acceptable and counts what it holds. The text
 * goes through a raw scan for nesting depth, then the JSON parser, then structural checks in a
 * fixed order: outbounds, rule sets, and last the rules that refer to both. Tags gathered by an
 * earlier stage are what the later stages look names up in, so the order cannot be changed. The
 * first problem ends the check and is returned as a text, and the caller's summary is written only
 * when nothing was refused.
 */
#include "core/config_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

namespace tessary {
namespace {

using nlohmann::json;

// Indices count from zero, so at("outbounds", 2) gives "outbounds[2]", the third entry.
std::string at(const char* list, size_t index) {
  return std::string(list) + "[" + std::to_string(index) + "]";
}

// get_ref throws on a value that is not a string, so the type test has to come first.
bool isNonEmptyText(const json& value) {
  return value.is_string() && !value.get_ref<const std::string&>().empty();
}

// A binary rule-set file begins with the magic bytes "SRS".
std::optional<std::string> checkRuleSetFile(const std::string& where, const std::string& path,
                                            const std::string& workingDir) {
  std::filesystem::path file(path);
  // With an empty workingDir a relative path is left as it is and resolves against the process's
  // own working directory.
  if (file.is_relative() && !workingDir.empty()) file = std::filesystem::path(workingDir) / file;
  std::error_code ec;
  // The error_code overload makes a missing or unreachable path answer false instead of throwing.
  if (!std::filesystem::is_regular_file(file, ec)) return where + ": rule-set file not found";
  std::ifstream in(file, std::ios::binary);
  char magic[3] = {};
  // A file shorter than three bytes fails the read and is refused like one with wrong magic.
  // Nothing after the magic is looked at.
  if (!in.read(magic, sizeof magic) || magic[0] != 'S' || magic[1] != 'R' || magic[2] != 'S') {
    return where + ": not a binary rule-set file";
  }
  return std::nullopt;
}

// Rules may name rule sets by one tag or a list of tags. The references are read where they
// are, never copied: a copy would follow whatever nesting a reference holds.
std::optional<std::string> checkRuleSetRefs(const std::string& where, const json& rule,
                                            const std::set<std::string>& ruleSetTags) {
  // A rule without the key passes.
  auto it = rule.find("rule_set");
  if (it == rule.end()) return std::nullopt;
  auto names = [&](const json& ref) {
    return ref.is_string() && ruleSetTags.count(ref.get_ref<const std::string&>()) > 0;
  };
  // all_of is true for an empty range, so an empty list of references passes. A value that is
  // neither text nor list is handed to names and refused there.
  const bool ok = it->is_array() ? std::all_of(it->begin(), it->end(), names) : names(*it);
  if (!ok) return where + ": rule set reference names no rule set";
  return std::nullopt;
}

// The deepest nesting of objects and arrays in a JSON text (brackets in strings do not count).
int nestingDepth(const std::string& text) {
  // Scans the characters in one loop, without recursion, so deep input costs no stack. For
  // {"a":[1,{"b":"]"}]} the depth goes 1, 2, 3, the bracket inside the string is skipped, and the
  // result is 3.
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      // A backslash shields exactly one character: \" keeps the string open, while in \\" the
      // second backslash is used up and the quote closes it.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == '}' || c == ']') && depth > 0) {
      // Depth stays at zero on stray closing brackets. Otherwise "]][[" would count from -2 and
      // report 0 instead of 2, hiding real nesting.
      --depth;
    }
  }
  return deepest;
}

// Declared ahead so that checkConfiguration can call it; the definition is in the reopened unnamed
// namespace below.
std::optional<std::string> checkParsed(const json& root, const std::string& workingDir,
                                       ConfigSummary* summary);

}  // namespace

std::optional<std::string> checkConfiguration(const std::string& text,
                                              const std::string& workingDir,
                                              ConfigSummary* summary) {
  if (text.empty()) return "decode config: empty configuration";
  // Measured on the raw text, so a document past the limit is never built as a JSON tree. A depth
  // of 256 passes, 257 is refused.
  if (nestingDepth(text) > kMaxConfigDepth) return "decode config: nested too deep";
  // No reading error leaves this function: the C interface answers every one with a text.
  // The parser's own messages quote the text it read; only positions and kinds are kept.
  try {
    const json root = json::parse(text);
    // Called inside the try block so that type and memory errors raised during the structural
    // checks become refusals too.
    return checkParsed(root, workingDir, summary);
  } catch (const json::parse_error& e) {
    return "decode config: invalid JSON near byte " + std::to_string(e.byte);
  } catch (const json::out_of_range&) {
    // The specific handlers must stay above json::exception, their base class, or they would never
    // be reached.
    return "decode config: a number is out of range";
  } catch (const json::exception&) {
    return "decode config: unreadable configuration";
  } catch (const std::bad_alloc&) {
    return "decode config: configuration too large";
  } catch (const std::exception&) {
    return "decode config: unreadable configuration";
  }
}

namespace {

std::optional<std::string> checkParsed(const json& root, const std::string& workingDir,
                                       ConfigSummary* summary) {
  if (!root.is_object()) return "decode config: configuration must be a JSON object";

  auto outbounds = root.find("outbounds");
  if (outbounds == root.end()) return "config: missing outbounds";
  if (!outbounds->is_array()) return "config: outbounds must be a list";

  // Filled in locally so that a refusal halfway leaves the caller's summary untouched.
  ConfigSummary counts;
  std::set<std::string> tags;
  for (size_t i = 0; i < outbounds->size(); ++i) {
    const json& outbound = (*outbounds)[i];
    if (!outbound.is_object()) return at("outbounds", i) + ": must be an object";
    auto tag = outbound.find("tag");
    if (tag == outbound.end() || !isNonEmptyText(*tag)) return at("outbounds", i) + ": missing tag";
    // insert reports false in second when the tag was already there.
    if (!tags.insert(tag->get<std::string>()).second) {
      return at("outbounds", i) + ": duplicate tag";
    }
    auto type = outbound.find("type");
    if (type == outbound.end() || !isNonEmptyText(*type)) {
      return at("outbounds", i) + ": missing type";
    }
  }
  counts.outbounds = static_cast<int>(outbounds->size());

  // A second pass, because a detour or group member may name an outbound that stands later in the
  // list; by now all tags are known.
  for (size_t i = 0; i < outbounds->size(); ++i) {
    const json& outbound = (*outbounds)[i];
    // The first pass has shown that both keys exist and hold text. Without that, the const
    // operator[] on a missing key would be undefined behaviour.
    const std::string& self = outbound["tag"].get_ref<const std::string&>();
    const std::string& type = outbound["type"].get_ref<const std::string&>();
    if (auto detour = outbound.find("detour"); detour != outbound.end()) {
      if (!detour->is_string() || !tags.count(detour->get<std::string>()) ||
          detour->get<std::string>() == self) {
        return at("outbounds", i) + ": detour names no outbound";
      }
    }
    // Only these two types have members to check. Other type names are accepted as they stand.
    if (type != "selector" && type != "urltest") continue;
    ++counts.groups;
    auto members = outbound.find("outbounds");
    if (members == outbound.end() || !members->is_array() || members->empty()) {
      return at("outbounds", i) + ": group has no members";
    }
    // Holds this group's members only. A member listed twice is accepted and simply appears once
    // here.
    std::set<std::string> memberTags;
    for (size_t j = 0; j < members->size(); ++j) {
      const json& member = (*members)[j];
      if (!member.is_string() || !tags.count(member.get<std::string>()) ||
          member.get<std::string>() == self) {
        return at("outbounds", i) + ": group member " + std::to_string(j) + " names no outbound";
      }
      memberTags.insert(member.get<std::string>());
    }
    if (auto def = outbound.find("default"); def != outbound.end()) {
      // Being a known outbound is not enough: with outbounds a, b and c and a group of a and b,
      // the default c is refused.
      if (!def->is_string() || !memberTags.count(def->get<std::string>())) {
        return at("outbounds", i) + ": default is not a group member";
      }
    }
  }

  // Stays empty when the route or its list is absent, and then a rule naming a rule set is
  // refused.
  std::set<std::string> ruleSetTags;
  if (auto route = root.find("route"); route != root.end()) {
    if (!route->is_object()) return "route: must be an object";
    if (auto ruleSets = route->find("rule_set"); ruleSets != route->end()) {
      if (!ruleSets->is_array()) return "route.rule_set: must be a list";
      for (size_t i = 0; i < ruleSets->size(); ++i) {
        const json& ruleSet = (*ruleSets)[i];
        const std::string where = at("route.rule_set", i);
        if (!ruleSet.is_object()) return where + ": must be an object";
        auto tag = ruleSet.find("tag");
        if (tag == ruleSet.end() || !isNonEmptyText(*tag)) return where + ": missing tag";
        if (!ruleSetTags.insert(tag->get<std::string>()).second) return where + ": duplicate tag";
        auto type = ruleSet.find("type");
        // A missing type or one that is not text becomes an empty string and ends in the
        // unknown-type refusal.
        const std::string kind =
            (type != ruleSet.end() && type->is_string()) ? type->get<std::string>() : std::string();
        if (kind == "local") {
          auto path = ruleSet.find("path");
          if (path == ruleSet.end() || !isNonEmptyText(*path)) return where + ": missing path";
          if (auto refused = checkRuleSetFile(where, path->get<std::string>(), workingDir)) {
            return refused;
          }
        } else if (kind == "remote") {
          // Only the presence of a url text is checked; nothing is fetched.
          auto url = ruleSet.find("url");
          if (url == ruleSet.end() || !isNonEmptyText(*url)) return where + ": missing url";
        } else if (kind != "inline") {
          return where + ": unknown rule-set type";
        }
      }
      counts.ruleSets = static_cast<int>(ruleSets->size());
    }
    // Must follow the rule-set loop, since the rules are looked up in the finished ruleSetTags.
    if (auto rules = route->find("rules"); rules != route->end()) {
      if (!rules->is_array()) return "route.rules: must be a list";
      for (size_t i = 0; i < rules->size(); ++i) {
        const json& rule = (*rules)[i];
        const std::string where = at("route.rules", i);
        if (!rule.is_object()) return where + ": must be an object";
        if (auto out = rule.find("outbound"); out != rule.end()) {
          if (!out->is_string() || !tags.count(out->get<std::string>())) {
            return where + ": outbound names no outbound";
          }
        }
        if (auto refused = checkRuleSetRefs(where, rule, ruleSetTags)) return refused;
      }
      counts.rules = static_cast<int>(rules->size());
    }
    if (auto final = route->find("final"); final != route->end()) {
      if (!final->is_string() || !tags.count(final->get<std::string>())) {
        return "route.final: names no outbound";
      }
    }
  }

  // Read leniently, unlike the route: a dns part of another shape is skipped, not refused. Only
  // rule-set references are checked, against the tags declared under the route.
  if (auto dns = root.find("dns"); dns != root.end() && dns->is_object()) {
    if (auto rules = dns->find("rules"); rules != dns->end() && rules->is_array()) {
      for (size_t i = 0; i < rules->size(); ++i) {
        if ((*rules)[i].is_object()) {
          if (auto refused = checkRuleSetRefs(at("dns.rules", i), (*rules)[i], ruleSetTags)) {
            return refused;
          }
        }
      }
    }
  }

  // The pointer may be null when the caller wants only the verdict.
  if (summary) *summary = counts;
  return std::nullopt;
}

}  // namespace

}  // namespace tessary
