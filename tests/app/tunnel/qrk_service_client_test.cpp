// The channel client against a scripted host: every failure of the host turns into the
// operation's safe answer, the transport form is decoded before it is sent, the status stream
// carries only status events, a missing handler on the host is retried a bounded number of times,
// and the rule-set folder is asked once.
#include "app/tunnel/qrk_service_client.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSignalSpy>

#include "app/common/time/clock.h"
#include "tests/app/tunnel/fake_host.h"

namespace velmora::tunnel {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using testing::Answer;
using testing::FakeHost;
using testing::run;
using velmora::testing::processEventsUntil;

QString b64(const std::string& bytes) {
  return QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64());
}

struct ClientTest : ::testing::Test {
  engine::Messenger messenger;
  std::unique_ptr<FakeHost> host = std::make_unique<FakeHost>(messenger.hostEnd());
};

TEST_F(ClientTest, EveryFailureGivesTheSafeAnswer) {
  QrkServiceClient client(messenger.appEnd());
  // What the host may do wrong, and what each operation answers then.
  const std::vector<std::pair<const char*, Answer>> failures = {
      {"error", Answer::error("NO_SERVICE")},
      {"not implemented", Answer::none()},
      {"null", Answer::ok(EncodableValue())},
      {"mistyped", Answer::ok(EncodableValue(int32_t{1}))},
  };
  for (const auto& [how, answer] : failures) {
    for (const char* m :
         {"getQrkStatus", "stopQrk", "checkQrkPermission", "requestQrkPermission", "isUACEnabled",
          "getLogFilePath", "getRuleSetDir", "startQrk", "selectOutbound"})
      host->answers[m] = answer;
    EXPECT_EQ(run(client.getQrkStatus()), "STOPPED") << how;
    EXPECT_FALSE(run(client.stopQrk())) << how;
    EXPECT_FALSE(run(client.checkQrkPermission())) << how;
    EXPECT_FALSE(run(client.requestQrkPermission())) << how;
    EXPECT_TRUE(run(client.isUacEnabled())) << how;
    EXPECT_EQ(run(client.getLogFilePath()), std::nullopt) << how;
    EXPECT_EQ(run(client.getRuleSetDir()), std::nullopt) << how;
    EXPECT_FALSE(run(client.startQrk(b64("{}")))) << how;
    EXPECT_FALSE(run(client.selectOutbound("DomesticSplit", "Proxy"))) << how;
  }
  // A channel without any host end at all.
  host.reset();
  EXPECT_EQ(run(client.getQrkStatus()), "STOPPED");
  EXPECT_TRUE(run(client.isUacEnabled()));
  // No messenger: the same.
  QrkServiceClient detached(nullptr);
  EXPECT_EQ(run(detached.getQrkStatus()), "STOPPED");
  EXPECT_FALSE(run(detached.checkQrkPermission()));
  EXPECT_TRUE(run(detached.isUacEnabled()));
}

TEST_F(ClientTest, AnswersOfTheRightTypePassThrough) {
  QrkServiceClient client(messenger.appEnd());
  host->answers["getQrkStatus"] = Answer::ok(EncodableValue("STARTED"));
  host->answers["isUACEnabled"] = Answer::ok(EncodableValue(false));
  host->answers["checkQrkPermission"] = Answer::ok(EncodableValue(true));
  host->answers["getLogFilePath"] = Answer::ok(EncodableValue("/data/debug.log"));
  EXPECT_EQ(run(client.getQrkStatus()), "STARTED");
  EXPECT_FALSE(run(client.isUacEnabled()));
  EXPECT_TRUE(run(client.checkQrkPermission()));
  EXPECT_EQ(run(client.getLogFilePath()), QStringLiteral("/data/debug.log"));
}

TEST_F(ClientTest, StartSendsTheDecodedTextOrNothing) {
  QrkServiceClient client(messenger.appEnd());
  host->answers["startQrk"] = Answer::ok(EncodableValue(true));
  const std::string json = "{\"outbounds\":[{\"tag\":\"Zürich\"}]}";
  EXPECT_TRUE(run(client.startQrk(b64(json))));
  ASSERT_EQ(host->count("startQrk"), 1);
  const EncodableValue* sent = host->arguments.back().find("config");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->as<std::string>(), json);
  EXPECT_EQ(host->arguments.back().as<engine::EncodableMap>().size(), 1u);

  EXPECT_FALSE(run(client.startQrk(QStringLiteral("not base64!"))));
  EXPECT_FALSE(run(client.startQrk(b64("{\"a\":\"\xed\xa0\x80\"}"))));  // a surrogate
  EXPECT_EQ(host->count("startQrk"), 1);
}

TEST_F(ClientTest, StatusStreamCarriesOnlyStatusEvents) {
  host->initialState = "STOPPED";
  QrkServiceClient client(messenger.appEnd());
  QSignalSpy states(&client, &QrkServiceClient::statusChanged);
  ASSERT_TRUE(processEventsUntil([&] { return states.size() == 1; }));
  host->sendEvent(
      EncodableValue(EncodableMap{{EncodableValue("type"), EncodableValue("other")},
                                  {EncodableValue("data"), EncodableValue("STARTED")}}));
  host->sendEvent(EncodableValue("STARTED"));
  host->sendEvent(
      EncodableValue(EncodableMap{{EncodableValue("type"), EncodableValue("status")},
                                  {EncodableValue("data"), EncodableValue(int32_t{3})}}));
  host->sendState("STARTING");
  host->sendState("STARTED");
  ASSERT_TRUE(processEventsUntil([&] { return states.size() == 3; }));
  velmora::testing::drainEvents();
  std::vector<QString> seen;
  for (const auto& s : states) seen.push_back(s.at(0).toString());
  EXPECT_EQ(seen, (std::vector<QString>{"STOPPED", "STARTING", "STARTED"}));

  QSignalSpy closed(&client, &QrkServiceClient::statusStreamClosed);
  client.closeStatusStream();
  client.closeStatusStream();
  EXPECT_EQ(closed.size(), 1);
  EXPECT_TRUE(client.isStatusStreamClosed());
  ASSERT_TRUE(processEventsUntil([&] { return !host->listening(); }));
  velmora::testing::drainEvents();
  EXPECT_EQ(states.size(), 3);
}

TEST_F(ClientTest, MissingStatusHandlerIsRetriedTenTimesAtMost) {
  common::VirtualTime time;
  time.install();
  engine::Messenger bare;
  FakeHost late(bare.hostEnd(), /*withStatus=*/false);
  QrkServiceClient client(bare.appEnd());
  QSignalSpy states(&client, &QrkServiceClient::statusChanged);
  // Each failed listen waits 300 ms before the next; the host end appears after three.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(processEventsUntil([&] { return time.activeTimers() == 1; })) << attempt;
    time.advanceMillis(299);
    EXPECT_EQ(client.statusAttempt(), attempt - 1);
    time.advanceMillis(1);
    EXPECT_EQ(client.statusAttempt(), attempt);
  }
  ASSERT_TRUE(processEventsUntil([&] { return time.activeTimers() == 1; }));
  late.openStatus();
  time.advanceMillis(300);
  ASSERT_TRUE(processEventsUntil([&] { return states.size() == 1; }));
  EXPECT_EQ(client.statusAttempt(), 4);

  // Without a host end for good, the client gives up after ten re-subscriptions.
  engine::Messenger other;
  QrkServiceClient lonely(other.appEnd());
  for (int i = 0; i < 12; ++i) {
    processEventsUntil([&] { return time.activeTimers() > 0; }, 200);
    time.advanceMillis(300);
  }
  EXPECT_EQ(lonely.statusAttempt(), 10);
  EXPECT_EQ(time.activeTimers(), 0);
}

TEST_F(ClientTest, RuleSetFolderIsAskedOnceEvenWhenThatFailed) {
  QrkServiceClient client(messenger.appEnd());
  host->answers["getRuleSetDir"] = Answer::error("BROKEN");
  EXPECT_EQ(run(client.cachedRuleSetDir()), std::nullopt);
  host->answers["getRuleSetDir"] = Answer::ok(EncodableValue("/data/rules"));
  EXPECT_EQ(run(client.cachedRuleSetDir()), std::nullopt);
  EXPECT_EQ(host->count("getRuleSetDir"), 1);

  // Two look-ups before the first answer each ask; the later answer is kept.
  QrkServiceClient fresh(messenger.appEnd());
  host->answers["getRuleSetDir"] = Answer::never();
  std::optional<QString> first, second;
  bool firstDone = false, secondDone = false;
  fresh.cachedRuleSetDir().then([&](std::optional<QString> v) { first = v, firstDone = true; });
  fresh.cachedRuleSetDir().then([&](std::optional<QString> v) { second = v, secondDone = true; });
  ASSERT_TRUE(processEventsUntil([&] { return host->pending.size() == 2; }));
  host->pending[0].second->success(EncodableValue("/a"));
  ASSERT_TRUE(processEventsUntil([&] { return firstDone; }));
  host->pending[1].second->success(EncodableValue("/b"));
  ASSERT_TRUE(processEventsUntil([&] { return secondDone; }));
  EXPECT_EQ(first, QStringLiteral("/a"));
  EXPECT_EQ(second, QStringLiteral("/b"));
  EXPECT_EQ(run(fresh.cachedRuleSetDir()), QStringLiteral("/b"));
  EXPECT_EQ(host->count("getRuleSetDir"), 3);
}

// A process that runs one engine after another (the host's window tests) talks to each engine
// through its own messenger; the first engine's client, which its work may still hold, answers
// its safe answers once that engine is gone instead of reaching the freed messenger.
TEST(ProcessClient, FollowsTheEngineAttachedLast) {
  auto first = std::make_unique<engine::Messenger>();
  auto firstHost = std::make_unique<FakeHost>(first->hostEnd());
  firstHost->answers["getQrkStatus"] = Answer::ok(EncodableValue("STARTED"));
  QrkServiceClient::attach(first->appEnd());
  QrkServiceClient& early = QrkServiceClient::instance();
  EXPECT_EQ(&QrkServiceClient::instance(), &early) << "one client per engine";
  EXPECT_EQ(run(early.getQrkStatus()), "STARTED");

  firstHost.reset();
  first.reset();
  EXPECT_EQ(run(early.getQrkStatus()), "STOPPED");
  EXPECT_FALSE(run(early.checkQrkPermission()));

  engine::Messenger second;
  FakeHost secondHost(second.hostEnd());
  secondHost.answers["getQrkStatus"] = Answer::ok(EncodableValue("STARTING"));
  QrkServiceClient::attach(second.appEnd());
  QrkServiceClient& later = QrkServiceClient::instance();
  EXPECT_NE(&later, &early);
  EXPECT_EQ(run(later.getQrkStatus()), "STARTING");
  EXPECT_EQ(secondHost.count("getQrkStatus"), 1);
  QrkServiceClient::attach(nullptr);
}

}  // namespace
}  // namespace velmora::tunnel
