// The road of one start up to the core, against the operator stand-in: the member's tunnel
// configuration from the API, the preparation before the start with node selection as its
// pre-start step probing the stand-in's real node listeners, and the core's own check of what it
// would be started with.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "app/api/http/http_client.h"
#include "app/tunnel/config/config_document.h"
#include "app/tunnel/config/config_preparation.h"
#include "app/tunnel/selection/node_selection.h"
#include "core/tessary.h"
#include "tests/app/tunnel/selection/fake_providers.h"
#include "tests/app/tunnel/selection/node_fixture.h"

namespace velmora::selection {
namespace {

using common::Json;
using namespace selection::testing;
using standin::NodeMode;

// The member configuration of demo@velmora.test, in transport form, fetched over HTTPS.
QString memberConfig(NodeEnvironment& env) {
  auto& s = env.standin();
  api::HttpClient::setTestRouting({s.connectTo(), QString::fromStdString(s.caPath())});
  const auto user = s.model().userByEmail("demo@velmora.test");
  EXPECT_TRUE(user);
  const std::string token = s.model().openSession(user->id);
  api::HttpClient client;
  api::HttpRequest request;
  request.method = "POST";
  request.url = QStringLiteral("https://api.velmora.test/v1/member");
  request.headers = {{"Authorization", QByteArray("Bearer ") + token.c_str()},
                     {"Content-Type", "application/json"}};
  request.body = QByteArray("{}");
  std::optional<api::HttpResult> result;
  client.send(request).then([&](api::HttpResult r) { result = std::move(r); });
  EXPECT_TRUE(processEventsUntil([&] { return result.has_value(); }));
  const auto* response = result ? std::get_if<api::HttpResponse>(&*result) : nullptr;
  EXPECT_TRUE(response && response->status == 200);
  if (!response) return {};
  const Json body = Json::parse(response->body.toStdString());
  return QString::fromStdString(body["data"]["config"].get<std::string>());
}

QStringList membersOf(const Json& doc, const std::string& tag) {
  QStringList out;
  for (const Json& o : doc["outbounds"])
    if (o["tag"] == tag)
      for (const Json& m : o["outbounds"]) out.push_back(QString::fromStdString(m));
  return out;
}

QString serverOf(const Json& doc, const QString& tag) {
  for (const Json& o : doc["outbounds"])
    if (o["tag"] == tag.toStdString()) return QString::fromStdString(o.value("server", ""));
  return {};
}

TEST(PreparationWithNodeSelection, TheStartIsProbedFirstAndTheCoreGetsTheReorderedAutoGroup) {
  NodeEnvironment& env = NodeEnvironment::get();
  env.nodes().resetAll();
  const QString config = memberConfig(env);
  const auto original = tunnel::readConfigDocument(config);
  ASSERT_TRUE(original);
  const QStringList before = membersOf(*original, "auto");
  ASSERT_GE(before.size(), 5);
  // The first two nodes of the automatic group fail, each its own way.
  const QString first = serverOf(*original, before[0]);
  const QString second = serverOf(*original, before[1]);
  env.set(first, NodeMode::Refuse);
  env.set(second, NodeMode::HandshakeFailure);

  FakeTunnel tunnelProvider;
  FakeSettings settings;  // nothing stored yet: no probing before the decision
  FakeConnectivity connectivity;
  ProbeScheduler scheduler;
  NodeSelection selection;
  selection.setScheduler(&scheduler);
  selection.setConnectivity(&connectivity);
  ProbeConnector::install(&env.connector());
  tunnel::ConnectDecisionHook::install(&selection);
  NodeSelectionBinding b;
  b.tunnelProvider = &tunnelProvider;
  b.status = [&] { return tunnelProvider.status(); };
  b.busy = [&] { return tunnelProvider.busy(); };
  b.settingsStore = &settings;
  b.configText = [&] { return settings.config; };
  b.zone = [] { return std::optional<QString>(); };
  b.countryRestricted = [](const QString&) { return false; };
  b.statusQuery = []() -> QCoro::Task<QString> { co_return QStringLiteral("STOPPED"); };
  selection.attach(b);
  drainEvents();
  const int acceptedBefore = env.stats(first).accepted + env.stats(second).accepted;

  std::optional<QString> prepared;
  QElapsedTimer clock;
  clock.start();
  tunnel::prepareCoreConfig(config, false, QString()).then([&](QString t) { prepared = t; });
  ASSERT_TRUE(processEventsUntil([&] { return prepared.has_value(); }));
  EXPECT_LT(clock.elapsed(), 3000);
  EXPECT_GT(env.stats(second).accepted + env.stats(first).accepted, acceptedBefore)
      << "the handshake-failing node was really probed";

  const auto doc = tunnel::readConfigDocument(*prepared);
  ASSERT_TRUE(doc);
  const QStringList after = membersOf(*doc, "auto");
  ASSERT_EQ(after.size(), before.size());
  // Three nodes that answered go first; the failing ones are not among them (and go last once
  // their answers were in when the wait ended).
  const QStringList promoted = after.mid(0, 3);
  EXPECT_FALSE(promoted.contains(before[0]) || promoted.contains(before[1]))
      << "promoted " << promoted.join(", ").toStdString();
  EXPECT_NE(after, before);
  // The probes the decision did not wait for go on and are recorded while the tunnel is idle.
  EXPECT_TRUE(processEventsUntil(
      [&] { return selection.freshProbeOutcomes().size() == size_t(before.size()); }));

  // The core accepts what it would be started with.
  const std::string json = tunnel::decodeConfigText(*prepared).value_or(std::string());
  char* problem = CheckConfig(json.c_str());
  EXPECT_EQ(problem, nullptr) << (problem ? problem : "");
  FreeString(problem);

  tunnel::ConnectDecisionHook::install(nullptr);
  ProbeConnector::install(nullptr);
  env.nodes().resetAll();
}

}  // namespace
}  // namespace velmora::selection
