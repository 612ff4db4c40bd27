// The probe model read out of a configuration, and the reorder plan made from probe outcomes.
#include "app/tunnel/selection/probe_model.h"

#include <gtest/gtest.h>

#include "app/tunnel/config/config_document.h"
#include "app/tunnel/selection/reorder_plan.h"

namespace velmora::selection {
namespace {

using common::Json;

// Takes plain JSON text. The text form that parseCoreConfigText reads is a different, base64 one.
Json doc(const char* text) { return Json::parse(text); }

// Keeps the order of the nodes, so comparing the result with a list checks the order of the walk
// as well as its members.
QStringList tags(const std::vector<ProbeNode>& nodes) {
  QStringList out;
  for (const auto& n : nodes) out.push_back(n.tag);
  return out;
}

// One bad entry is enough to lose the document: the result is empty rather than a graph without
// that entry. In the repeated-tag row the first "a" is a complete vless node and the second is a
// direct outbound that would give no node, so tags have to be unique over the outbounds and not
// just over the nodes.
TEST(ProbeModel, DocumentsTheModelRefusesAsAWhole) {
  struct Case {
    const char* name;
    const char* document;
  };
  const Case cases[] = {
      {"outbounds missing", R"({})"},
      {"outbounds an object", R"({"outbounds": {}})"},
      {"an entry that is no object", R"({"outbounds": [1]})"},
      {"an empty tag", R"({"outbounds": [{"tag": "", "type": "direct"}]})"},
      {"a type that is no text", R"({"outbounds": [{"tag": "a", "type": 3}]})"},
      {"a repeated tag, even on a direct outbound",
       R"({"outbounds": [{"tag": "a", "type": "vless", "server": "h", "server_port": 1},
                         {"tag": "a", "type": "direct"}]})"},
      {"group members that are not all texts",
       R"({"outbounds": [{"tag": "g", "type": "urltest", "outbounds": ["a", 2]}]})"},
      {"group members missing", R"({"outbounds": [{"tag": "g", "type": "selector"}]})"},
  };
  // The row's name is streamed into the message because the line number is the same for every row.
  for (const Case& c : cases) EXPECT_FALSE(parseCoreConfig(doc(c.document))) << c.name;
}

// Unlike a malformed tag or type, an endpoint that can't be probed just skips the entry. The
// skipped rows differ in one point each: port 0, a port given as text, an empty server, a type
// that gives no node, and a direct outbound. The entry under "endpoints" has a complete server and
// port and still gives no node.
TEST(ProbeModel, EntriesWithoutAUsableEndpointAreNoNodesButTheDocumentStillParses) {
  auto graph = parseCoreConfig(doc(R"({"outbounds": [
      {"tag": "zero", "type": "vless", "server": "h", "server_port": 0},
      {"tag": "text-port", "type": "vless", "server": "h", "server_port": "443"},
      {"tag": "no-server", "type": "vless", "server": "", "server_port": 443},
      {"tag": "wireguard", "type": "wireguard", "server": "h", "server_port": 443},
      {"tag": "ok", "type": "trojan", "server": "h", "server_port": 70000},
      {"tag": "d", "type": "direct"}],
      "endpoints": [{"tag": "ep", "type": "vless", "server": "x", "server_port": 1}]})"));
  ASSERT_TRUE(graph);
  ASSERT_EQ(graph->nodes.size(), 1u);
  EXPECT_EQ(graph->nodes[0].tag, "ok");
  // The port is kept as the number read from the document, even above 65535.
  EXPECT_EQ(graph->nodes[0].port, 70000);
  // The index is the position in "outbounds", counting the skipped entries: "ok" is the fifth
  // entry, so it has index 4 although it sits at nodes[0].
  EXPECT_EQ(graph->nodes[0].index, 4);
}

TEST(ProbeModel, ProbeServerNameAndAlpn) {
  struct Case {
    const char* outbound;
    // Empty means that the probe gets no server name, which is different from an empty name.
    std::optional<QString> name;
    QStringList alpn;
  };
  // An explicit server_name wins, even over an IP address as server; otherwise the server itself
  // is used if it is a host name, and an IPv4 or IPv6 literal gives none. "enabled" has to be a
  // real boolean, so the text "true" counts as off. A "reality" block rules the name out by being
  // there, even with its own "enabled" set to false. "alpn" may be one text or a list, and list
  // members that are not texts are dropped: ["h2", 3, "http/1.1"] becomes h2 and http/1.1.
  const Case cases[] = {
      {R"({"server": "node.example", "tls": {"enabled": true}})", "node.example", {}},
      {R"({"server": "10.0.0.1", "tls": {"enabled": true}})", std::nullopt, {}},
      {R"({"server": "2001:db8::1", "tls": {"enabled": true}})", std::nullopt, {}},
      {R"({"server": "10.0.0.1", "tls": {"enabled": true, "server_name": "sni.example"}})",
       "sni.example",
       {}},
      {R"({"server": "h", "tls": {"enabled": "true"}})", std::nullopt, {}},
      {R"({"server": "h", "tls": {"enabled": true, "insecure": true}})", std::nullopt, {}},
      {R"({"server": "h", "tls": {"enabled": true, "reality": {"enabled": false}}})",
       std::nullopt,
       {}},
      {R"({"server": "h", "tls": {"enabled": true, "certificate_path": ""}})", std::nullopt, {}},
      {R"({"server": "h", "tls": {"enabled": true, "alpn": "h2"}})", "h", {"h2"}},
      {R"({"server": "h", "tls": {"enabled": true, "alpn": ["h2", 3, "http/1.1"]}})",
       "h",
       {"h2", "http/1.1"}},
      {R"({"server": "h"})", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const Json outbound = doc(c.outbound);
    const QString server = QString::fromStdString(outbound["server"].get<std::string>());
    EXPECT_EQ(probeServerName(outbound, server), c.name) << c.outbound;
    EXPECT_EQ(readAlpn(outbound), c.alpn) << c.outbound;
  }
}

// A and B contain each other, so without a record of visited groups the walk would not end. It
// goes depth first in member order: A opens B, B skips A, takes beta and alpha and ignores the
// unknown "nothing"; back in A, alpha has already been taken. Hence beta comes before alpha
// although A lists alpha directly.
TEST(ProbeModel, TheWalkVisitsEachGroupOnceAndEachNodeOnce) {
  auto graph = parseCoreConfig(doc(R"({"outbounds": [
      {"tag": "alpha", "type": "trojan", "server": "a", "server_port": 1},
      {"tag": "beta", "type": "trojan", "server": "b", "server_port": 1},
      {"tag": "A", "type": "urltest", "outbounds": ["B", "alpha"]},
      {"tag": "B", "type": "selector", "outbounds": ["A", "beta", "alpha", "nothing"]}]})"));
  ASSERT_TRUE(graph);
  EXPECT_EQ(tags(nodesReachableFrom(*graph, "A")), (QStringList{"beta", "alpha"}));
  // The lock is asked about the entry too, not just about the groups below it.
  EXPECT_TRUE(nodesReachableFrom(*graph, "A", [](const QString& t) { return t == "A"; }).empty());
  EXPECT_TRUE(nodesReachableFrom(*graph, "alpha").empty()) << "a node is no entry";
}

// The key is server, port and server name joined by "|". The protocol is not part of it, so a
// trojan and a vless outbound on the same endpoint share one probe outcome.
TEST(ProbeModel, NodesWithOneEndpointShareOneKeyAndTheTextFormIsRead) {
  const char* text = R"({"outbounds": [
      {"tag": "one", "type": "trojan", "server": "h", "server_port": 443,
       "tls": {"enabled": true, "server_name": "s"}},
      {"tag": "two", "type": "vless", "server": "h", "server_port": 443,
       "tls": {"enabled": true, "server_name": "s"}},
      {"tag": "plain", "type": "socks", "server": "h", "server_port": 1080}]})";
  auto graph = parseCoreConfigText(tunnel::writeConfigDocument(doc(text)));
  ASSERT_TRUE(graph);
  EXPECT_EQ(graph->nodes[0].key(), "h|443|s");
  EXPECT_EQ(graph->nodes[1].key(), graph->nodes[0].key());
  // Without TLS there is no name, but the second separator stays.
  EXPECT_EQ(graph->nodes[2].key(), "h|1080|");

  // Bad text gives an empty result at different stages: the base64 decoding, a JSON root that is
  // an array, and a byte that is not valid UTF-8 inside the JSON.
  EXPECT_FALSE(parseCoreConfigText("not base64!"));
  EXPECT_FALSE(parseCoreConfigText(QByteArray("[1]").toBase64()));
  EXPECT_FALSE(parseCoreConfigText(QByteArray("{\"outbounds\": [\xff]}").toBase64()));
  EXPECT_FALSE(parseCoreConfigText(
      QByteArray("{\"a\":1}").toBase64(QByteArray::Base64UrlEncoding).append("?")));
}

// ---- reorder plan ----

class ReorderPlanTest : public ::testing::Test {
 protected:
  // Nodes n0..n9 (index = number), "auto" over all of them, country group "JP" over n7..n9.
  void SetUp() override {
    Json outbounds = Json::array();
    Json all = Json::array();
    for (int i = 0; i < 10; ++i) {
      const std::string tag = "n" + std::to_string(i);
      outbounds.push_back(Json{{"tag", tag},
                               {"type", "trojan"},
                               {"server", "h" + std::to_string(i)},
                               {"server_port", 443}});
      if (i < 7) all.push_back(tag);
    }
    all.push_back("JP");
    outbounds.push_back(
        Json{{"tag", "JP"}, {"type", "urltest"}, {"outbounds", {"n7", "n8", "n9"}}});
    outbounds.push_back(Json{{"tag", "auto"}, {"type", "urltest"}, {"outbounds", all}});
    model = *parseCoreConfig(Json{{"outbounds", outbounds}});
  }
  // These outbounds have no TLS, so key(3) is "h3|443|". Outcomes are looked up by this key, while
  // plans name nodes by tag.
  QString key(int i) const { return model.nodes[size_t(i)].key(); }
  ProbeOutcome ok(int64_t ms) const { return {true, ms}; }

  CoreConfigGraph model;
  std::function<bool(const QString&)> noLock = [](const QString&) { return false; };
};

// 40 ms puts n9 before n5 with 80 ms, although n5 comes first in the document. The seven nodes
// without an outcome appear in neither list: unknown is not treated as failed.
TEST_F(ReorderPlanTest, OkNodesByLatencyThenUnknownThenFailedAndOnlyOkNodesArePromoted) {
  ProbeOutcomes outcomes{{key(5), ok(80)}, {key(9), ok(40)}, {key(0), ProbeOutcome::failure()}};
  // n1..n4, n6..n8 have no outcome.
  const ReorderPlan plan = planReorder("auto", noLock, 0, model, outcomes);
  ASSERT_TRUE(plan.ok);
  EXPECT_EQ(plan.promoted, (QStringList{"n9", "n5"}));
  EXPECT_EQ(plan.failed, (std::set<QString>{"n0"}));
}

TEST_F(ReorderPlanTest, StagesPromoteThreeSixOrNone) {
  ProbeOutcomes outcomes;
  // Latency falls as the number rises: n9 has 91 ms, n8 92 ms and n7 93 ms, so the expected order
  // is the reverse of the document's order.
  for (int i = 0; i < 10; ++i) outcomes[key(i)] = ok(100 - i);  // n9 fastest
  EXPECT_EQ(planReorder("auto", noLock, 0, model, outcomes).promoted,
            (QStringList{"n9", "n8", "n7"}));
  EXPECT_EQ(planReorder("auto", noLock, 1, model, outcomes).promoted.size(), 6);
  // Stage 2 promotes nothing, and with no failed node there is nothing to move last either, so the
  // plan is refused. One failure is enough to make it a valid plan again.
  const ReorderPlan stage2 = planReorder("auto", noLock, 2, model, outcomes);
  EXPECT_FALSE(stage2.ok);
  EXPECT_EQ(stage2.reason, "nothing-to-reorder");

  outcomes[key(3)] = ProbeOutcome::failure();
  const ReorderPlan failedLast = planReorder("auto", noLock, 2, model, outcomes);
  EXPECT_TRUE(failedLast.ok) << "stage 2 still moves failed nodes last";
  EXPECT_TRUE(failedLast.promoted.isEmpty());
  EXPECT_EQ(failedLast.failed, (std::set<QString>{"n3"}));
}

// n8 is the one node with an outcome. Behind a locked "JP" it is out of reach, and the walk is
// left with nodes nobody has probed; that gives the same "nothing-reachable" as having no outcomes
// at all.
TEST_F(ReorderPlanTest, RefusedPlans) {
  auto lockJp = [](const QString& t) { return t == "JP"; };
  const ProbeOutcomes fastJapan{{key(8), ok(5)}};
  struct Case {
    QString entry;
    std::function<bool(const QString&)> lock;
    ProbeOutcomes outcomes;
    QString reason;
  };
  const Case cases[] = {
      {"n1", noLock, fastJapan, "entry-not-a-group"},
      {"JP", lockJp, fastJapan, "entry-locked"},
      {"auto", lockJp, fastJapan, "nothing-reachable"},  // the locked group's nodes are not walked
      {"auto", noLock, {}, "nothing-reachable"},
  };
  for (const Case& c : cases) {
    const ReorderPlan plan = planReorder(c.entry, c.lock, 0, model, c.outcomes);
    EXPECT_FALSE(plan.ok);
    EXPECT_EQ(plan.reason, c.reason) << c.entry.toStdString();
    EXPECT_TRUE(plan.promoted.isEmpty() && plan.failed.empty() && plan.locked.empty());
  }
  // The same outcomes without the lock promote n8, which shows that the lock caused the refusal
  // above.
  EXPECT_EQ(planReorder("auto", noLock, 0, model, fastJapan).promoted, (QStringList{"n8"}));
  // n1 lies directly in "auto", so this plan succeeds and reports the locked group it passed by.
  const ReorderPlan locked = planReorder("auto", lockJp, 0, model, {{key(1), ok(9)}});
  EXPECT_EQ(locked.locked, (std::set<QString>{"JP"}));
}

// The fields are given by position: stage 1, promoted 3, failed 2, nodes 11. Distinct numbers make
// a swap of two fields show up in the text.
TEST(ConnectDecision, TextForm) {
  EXPECT_EQ((ConnectDecision{true, "ok", 1, 3, 2, 11}).text(),
            "reordered=true reason=ok stage=1 promoted=3 failed-last=2 nodes=11");
}

}  // namespace
}  // namespace velmora::selection
