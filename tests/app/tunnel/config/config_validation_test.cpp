// Validation of small documents: each row is a document and the exact problems it must yield.
#include "app/tunnel/config/config_validation.h"

#include <gtest/gtest.h>

namespace velmora::tunnel {
namespace {

using Problems = std::vector<std::string>;

// Takes plain JSON without the base64 layer. Parsing throws on a malformed literal, so a typing
// error in a row cannot pass as a validation result.
ConfigDocument doc(const char* text) { return ConfigDocument::parse(text); }

// The lists are compared whole, so the order of the problems and their repetition are part of the
// contract, not just which problems occur.
TEST(ValidateCoreConfig, Table) {
  struct Case {
    const char* name;
    // Several documents hold a second defect that must stay unreported. With "outbounds" missing
    // or of the wrong kind, the final tag "nowhere" yields no dangling entry, because that one
    // problem ends the validation.
    const char* document;
    // Each text is a kind, followed where it applies by the place and the tag at fault:
    // "missing-member:g->x" means that group g lists x and nothing carries that tag. Malformed
    // outbounds have no usable tag, so three of them give three equal texts.
    Problems problems;
  };
  // Within a group the order is repeated members, unknown members, then the default. Group g lists
  // d, x, d, y with default z and so yields d's repetition, x, y and z in that order, before the
  // next group's problems. A default must be a member: "auto" exists as an outbound in one row but
  // is still refused. For cycles, x leads to y, y to z and z back to y; only y is named, since x
  // merely leads into the loop.
  const std::vector<Case> cases = {
      {"sound document",
       R"({"outbounds":[{"type":"trojan","tag":"n1"},{"type":"direct","tag":"direct-out"},
           {"type":"urltest","tag":"auto","outbounds":["n1"]},
           {"type":"selector","tag":"Proxy","outbounds":["auto","n1"],"default":"auto"},
           {"type":"selector","tag":"DomesticSplit","outbounds":["Proxy","direct-out"],
            "default":"Proxy"}],
          "route":{"final":"Proxy","rules":[{"outbound":"direct-out"}]}})",
       {}},
      {"outbounds is an object",
       R"({"outbounds":{"tag":"x"},"route":{"final":"nowhere"}})",
       {"outbounds-missing"}},
      {"outbounds absent", R"({"route":{"final":"nowhere"}})", {"outbounds-missing"}},
      {"malformed elements, once each",
       R"({"outbounds":[1,{"type":"direct"},{"tag":7},{"tag":"ok","type":"direct"}]})",
       {"outbound-malformed", "outbound-malformed", "outbound-malformed"}},
      {"duplicate tag reported once, for the second",
       R"({"outbounds":[{"type":"direct","tag":"Proxy"},{"type":"direct","tag":"Proxy"}]})",
       {"duplicate-tag:Proxy"}},
      {"group problems in their order",
       R"({"outbounds":[{"type":"direct","tag":"d"},
           {"type":"selector","tag":"g","outbounds":["d","x","d","y"],"default":"z"},
           {"type":"urltest","tag":"e"},{"type":"selector","tag":"f","outbounds":[]}]})",
       {"duplicate-member:g", "missing-member:g->x", "missing-member:g->y",
        "default-not-a-member:g->z", "empty-group:e", "empty-group:f"}},
      {"default is checked against the members only",
       R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["direct-out"]},
           {"type":"direct","tag":"direct-out"},{"type":"urltest","tag":"auto","outbounds":["direct-out"]},
           {"type":"selector","tag":"DomesticSplit","outbounds":["Proxy","direct-out"],
            "default":"auto"}]})",
       {"default-not-a-member:DomesticSplit->auto"}},
      {"an empty default is no default",
       R"({"outbounds":[{"type":"direct","tag":"d"},
           {"type":"selector","tag":"g","outbounds":["d"],"default":""}]})",
       {}},
      {"detours: unknown tag, endpoint tag, group too",
       R"({"outbounds":[{"type":"trojan","tag":"a","detour":"ep"},
           {"type":"trojan","tag":"b","detour":"gone"},
           {"type":"selector","tag":"g","outbounds":["a"],"detour":"nope"}],
          "endpoints":[{"type":"wireguard","tag":"ep"},{"type":"wireguard","tag":"ep"}]})",
       {"missing-detour:b->gone", "missing-detour:g->nope"}},
      {"members may name endpoints",
       R"({"outbounds":[{"type":"selector","tag":"g","outbounds":["ep"]}],
          "endpoints":[{"tag":"ep"}]})",
       {}},
      {"mutual groups: one cycle, for the one recorded first",
       R"({"outbounds":[{"type":"selector","tag":"A","outbounds":["B"]},
           {"type":"urltest","tag":"B","outbounds":["A"]}]})",
       {"cycle:A"}},
      {"a group that contains itself",
       R"({"outbounds":[{"type":"selector","tag":"S","outbounds":["S"]}]})",
       {"cycle:S"}},
      {"diamond is no cycle",
       R"({"outbounds":[{"type":"direct","tag":"d"},
           {"type":"selector","tag":"top","outbounds":["l","r"]},
           {"type":"selector","tag":"l","outbounds":["bottom"]},
           {"type":"selector","tag":"r","outbounds":["bottom"]},
           {"type":"urltest","tag":"bottom","outbounds":["d"]}]})",
       {}},
      {"longer cycle found from its first group",
       R"({"outbounds":[{"type":"selector","tag":"x","outbounds":["y"]},
           {"type":"selector","tag":"y","outbounds":["z"]},
           {"type":"selector","tag":"z","outbounds":["y"]}]})",
       {"cycle:y"}},
      {"every reference section in its order",
       R"({"outbounds":[{"type":"direct","tag":"d"}],
          "ntp":{"detour":"n0"},
          "services":[{"detour":"s0"}],
          "inbounds":[{"detour":"d"},{"download_detour":"i0"}],
          "endpoints":[{"tag":"ep","detour":"e0"}],
          "dns":{"rules":[{"outbound":"dr0"}],"servers":[{"detour":"ds0","download_detour":"ds1"}]},
          "route":{"rule_set":[{"detour":"rs0","download_detour":"rs1"}],
                   "rules":[{"outbound":"r0"}],"final":"f0"}})",
       {"dangling:route.final->f0", "dangling:route.rules.outbound->r0",
        "dangling:route.rule_set.detour->rs0", "dangling:route.rule_set.download_detour->rs1",
        "dangling:dns.servers.detour->ds0", "dangling:dns.servers.download_detour->ds1",
        "dangling:dns.rules.outbound->dr0", "dangling:endpoints.detour->e0",
        "dangling:inbounds.download_detour->i0", "dangling:services.detour->s0",
        "dangling:ntp.detour->n0"}},
      {"nested rules at any depth keep the base path",
       R"({"outbounds":[{"type":"direct","tag":"d"}],
          "route":{"rules":[{"type":"logical","rules":[{"outbound":"d"},
                              {"rules":[{"outbound":"deep"}]}],"outbound":"d"}]}})",
       {"dangling:route.rules.outbound->deep"}},
      {"other kinds and empty texts are skipped",
       R"({"outbounds":[{"type":"direct","tag":"d"}],
          "route":{"final":"","rules":{"outbound":"x"},"rule_set":[5,{"detour":3}]},
          "dns":[1],"ntp":"x","inbounds":{"detour":"y"}})",
       {}},
  };
  // The row's name is printed on failure, as all the cases share this one assertion.
  for (const auto& c : cases) {
    EXPECT_EQ(validateCoreConfig(doc(c.document)), c.problems) << c.name;
  }
}

// A walk that called itself once per group would need a stack frame for each of the 50,000 links,
// so the validator has to follow groups without deep recursion.
TEST(ValidateCoreConfig, DeepNestingDoesNotExhaustTheStack) {
  // A chain of 50,000 groups and a rule nested 2,000 levels deep.
  ConfigDocument document = {{"outbounds", ConfigDocument::array()}};
  const int n = 50000;
  // Each group has the next as its only member, and the last one, g49999, points back to g0. Every
  // member therefore exists, and the closed ring is the only problem among the groups.
  for (int i = 0; i < n; ++i) {
    document["outbounds"].push_back(
        {{"type", "selector"},
         {"tag", "g" + std::to_string(i)},
         {"outbounds", {i + 1 < n ? "g" + std::to_string(i + 1) : std::string("g0")}}});
  }
  // The innermost rule names a tag that no outbound carries, so the problem is found only if the
  // walk reaches the bottom.
  ConfigDocument rule = {{"outbound", "missing"}};
  // The nest is built from the inside out: each turn puts the current rule into the list of a new
  // outer one, which then becomes the current rule.
  for (int i = 0; i < 2000; ++i) {
    ConfigDocument outer = {{"rules", ConfigDocument::array()}};
    // Moved rather than copied; a copy would duplicate the whole nest built so far on every turn.
    outer["rules"].push_back(std::move(rule));
    rule = std::move(outer);
  }
  // The rules have to be a list: as the table's last row shows, an object in this place is skipped
  // without a report.
  document["route"]["rules"] = ConfigDocument::array();
  document["route"]["rules"].push_back(std::move(rule));
  // The ring is reported once, under its first group, and not once for each member. The nested
  // rule is reported after it with the plain base path, whatever its depth.
  EXPECT_EQ(validateCoreConfig(document),
            (Problems{"cycle:g0", "dangling:route.rules.outbound->missing"}));
}

}  // namespace
}  // namespace velmora::tunnel
