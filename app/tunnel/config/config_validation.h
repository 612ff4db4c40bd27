// Structural checks of a tunnel configuration before it is handed to the core: unique outbound
// tags, group members and defaults that name known outbounds, detours that lead somewhere, no
// group that contains itself, and every other reference in the document (route, DNS, rule sets,
// endpoints, inbounds, services, NTP) naming a known tag. Problems come back as short codes with
// the tags involved, in a fixed order, so that two documents' problems can be compared.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/tunnel/config/config_document.h"

namespace velmora::tunnel {

// Problem texts, each followed by what the table in validateCoreConfig names.
namespace config_problems {
inline constexpr const char* kOutboundsMissing = "outbounds-missing";
inline constexpr const char* kOutboundMalformed = "outbound-malformed";
inline constexpr const char* kDuplicateTag = "duplicate-tag:";
inline constexpr const char* kEmptyGroup = "empty-group:";
inline constexpr const char* kDuplicateMember = "duplicate-member:";
inline constexpr const char* kMissingMember = "missing-member:";
inline constexpr const char* kDefaultNotAMember = "default-not-a-member:";
inline constexpr const char* kMissingDetour = "missing-detour:";
inline constexpr const char* kCycle = "cycle:";
inline constexpr const char* kDangling = "dangling:";
}  // namespace config_problems

// Visits every reference of a document outside the outbounds' own members and detours, in this
// order: "route.final"; "route.rules.outbound" (rules nested in a rule's "rules" at any depth
// too); "route.rule_set" ".detour"/".download_detour"; "dns.servers" likewise;
// "dns.rules.outbound"; "endpoints", "inbounds" and "services" ".detour"/".download_detour";
// "ntp.detour". Only non-empty texts are references; sections, lists or elements of another kind
// are skipped.
class ConfigReferenceWalker {
 public:
  using Visitor = std::function<void(const std::string& path, const std::string& value)>;
  static void walk(const ConfigDocument& document, const Visitor& visit);
};

// The document's problems, empty when it is sound:
//   "outbounds-missing"                 "outbounds" absent or not a list (then the only problem)
//   "outbound-malformed"                an element that is not an object or has no text "tag"
//   "duplicate-tag:" T                  a tag already seen in "outbounds"
//   "empty-group:" T                    a group without members
//   "duplicate-member:" T               a group names a member more than once
//   "missing-member:" T "->" M          a member that is no known tag
//   "default-not-a-member:" T "->" D    a non-empty "default" that is not a member
//   "missing-detour:" T "->" D          a non-empty "detour" that is no known tag
//   "cycle:" T                          the group is reached again while its members are walked
//   "dangling:" PATH "->" V             a reference of ConfigReferenceWalker naming no known tag
// Known tags are the outbounds' text tags and the endpoints' text tags. Group member lists are
// expected to hold texts; other elements are passed over.
std::vector<std::string> validateCoreConfig(const ConfigDocument& document);

}  // namespace velmora::tunnel
