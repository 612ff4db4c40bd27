// The whole chain in one process with real threads: the tunnel provider and its channel client
// (app) -> the engine's messenger -> the host's core bridge -> the stand-in tunnel core. The
// configuration is the member configuration of the operator stand-in, prepared as before every
// start (its rule sets seeded into the folder the host names and pointed at the local files).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/tunnel/config/config_preparation.h"
#include "app/tunnel/config/rule_set_files.h"
#include "app/tunnel/qrk_provider.h"
#include "app/tunnel/qrk_service_client.h"
#include "core/tessary_testing.h"
#include "host/service/core_channel_bridge.h"
#include "tests/app/api/standin_fixture.h"
#include "tests/host/service/service_test_support.h"
#include "tools/operator-standin/route_sets.h"

namespace velmora::tunnel {
namespace {

namespace si = velmora::standin;
using velmora::testing::drainEvents;
using velmora::testing::processEventsUntil;

// Elevation answers set by the test; the exit after a relaunch is recorded, never performed.
class FakeElevationSystem : public host::ElevationSystem {
 public:
  // Answers whatever the test last stored, so a case picks root (0) or an ordinary user (1000)
  // without the process changing its rights.
  uid_t effectiveUid() override { return uid; }
  std::string processStatus() override { return {}; }
  std::string searchPath() override { return path; }
  std::string executablePath() override { return "/opt/velmora/velmora"; }
  // Reports each variable as unset, so the environment of the machine running the tests cannot
  // change the outcome.
  std::optional<std::string> environmentValue(const std::string&) override { return std::nullopt; }
  host::RelaunchOutcome runElevated(const std::vector<std::string>&,
                                    const std::vector<std::string>&) override {
    // Only counts the request and returns the chosen outcome; no process is started, even for
    // Started.
    ++relaunches;
    return {outcome, 0};
  }
  void scheduleExit(std::chrono::milliseconds delay) override { exitDelayMs = delay.count(); }

  // uid, relaunches and exitDelayMs are atomic because the chain runs on several threads. path and
  // outcome are plain, so set them before start() builds the bridge.
  std::atomic<uid_t> uid{1000};
  std::string path;
  host::RelaunchOutcome::Kind outcome = host::RelaunchOutcome::Kind::Started;
  std::atomic<int> relaunches{0};
  // Stays -1 until scheduleExit is called, which keeps "no exit scheduled" apart from a delay of
  // 0.
  std::atomic<long long> exitDelayMs{-1};
};

using host::testing::coreLogTarget;
using host::testing::testCoreLogCallback;

// Empty lines are dropped, so a trailing newline adds no entry. A file that cannot be opened gives
// an empty list, the same as an empty file, so callers need a separate check that something was
// read.
std::vector<std::string> lines(const QString& path) {
  QFile f(path);
  std::vector<std::string> out;
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& l : f.readAll().split('\n'))
    if (!l.isEmpty()) out.push_back(l.toStdString());
  return out;
}

// SetUp prepares only the folder and the fake elevation. A test adjusts elevation first and then
// calls start(), which hands that object to the bridge; replacing the pointer afterwards would not
// reach the running chain.
struct ChainTest : api::testing::ApiStandinTest {
  void SetUp() override {
    ApiStandinTest::SetUp();
    TessaryTestReset();
    RuleSetFiles::resetForTesting();
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/bin"));
    // The helper only has to be found on the search path as an executable file. Its script is
    // never run, because the fake's runElevated launches nothing.
    QFile pkexec(dir.path() + "/bin/pkexec");
    ASSERT_TRUE(pkexec.open(QIODevice::WriteOnly));
    pkexec.write("#!/bin/sh\n");
    pkexec.close();
    pkexec.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    elevation->path = (dir.path() + "/bin").toStdString();
  }
  // Takes the chain down from the app's end: the provider was built on the client, the client on
  // the messenger's app end, and the bridge registered on its host end, so the messenger goes last
  // of these.
  void TearDown() override {
    provider.reset();
    client.reset();
    TessaryTestReset();
    // The bridge is null when a test failed before start() or, as in PermissionSteps, has already
    // taken its chain down.
    if (bridge) bridge->Shutdown();
    bridge.reset();
    messenger.reset();
    drainEvents();
    // Core log lines arrive through a callback that writes to coreLogTarget(), so the pending ones
    // are delivered before the target is cleared.
    TessaryTestFlushLogs();
    coreLogTarget() = nullptr;
    RuleSetFiles::resetForTesting();
    EXPECT_EQ(TessaryTestLiveServices(), 0);
    ApiStandinTest::TearDown();
  }

  // Builds the chain from the host up to the provider. It may run again in one test, but only
  // after the previous provider, client, bridge and messenger are gone. A failed ASSERT in here
  // leaves start() only, not the calling test.
  void start() {
    host::DebugLog::Options options = host::DebugLog::defaultOptions();
    options.appDataFolder = [folder = appData()] { return folder; };
    log = std::make_unique<host::DebugLog>(options);
    coreLogTarget() = log.get();
    host::CoreChannelBridge::Context context;
    context.service.setup = &setup;
    // The context takes plain pointers to setup and log, so both members must outlive the bridge.
    context.service.log = log.get();
    context.service.paths = host::AppPaths::fixed(appData(), (dir.path() + "/tmp").toStdString());
    context.service.console = host::Console{[](const std::string&) {}, [](const std::string&) {}};
    context.service.coreLogCallback = &testCoreLogCallback;
    context.elevation = std::make_shared<host::Elevation>(elevation, context.service.console);
    messenger = std::make_unique<engine::Messenger>();
    bridge = std::make_unique<host::CoreChannelBridge>(std::move(context));
    // The host's channels are registered before the client is created, so its first call already
    // has a receiver.
    bridge->RegisterChannels(messenger->hostEnd());

    client = std::make_unique<QrkServiceClient>(messenger->appEnd());
    auto& env = RuleSetFiles::environment();
    // The rule-set environment is shared by the process, and these callbacks hold the raw client
    // and this fixture. TearDown therefore resets it before the next test can use it.
    env.ruleSetDir = [c = client.get()] { return c->cachedRuleSetDir(); };
    env.preferences = [this] { return &prefs; };
    env.assetsDir = [] { return QStringLiteral(VELMORA_SOURCE_DIR "/app/assets"); };
    provider = std::make_unique<QrkProvider>(*client);
    provider->setRuleSetRefresher([this] { ++refreshes; });
    // Records a status only when it differs from the last one, so change signals for anything else
    // add nothing: STARTING, STARTING, STARTED is kept as STARTING, STARTED.
    QObject::connect(provider.get(), &QrkProvider::changed, [this] {
      const std::string s = provider->status().toStdString();
      if (states.empty() || states.back() != s) states.push_back(s);
    });
    ASSERT_TRUE(
        processEventsUntil([&] { return !states.empty() || provider->status() == "STOPPED"; }));
  }

  std::string appData() const { return (dir.path() + "/data/com.tarnwick.velmora").toStdString(); }

  // Fetches the member's configuration over the HTTP client and returns data.config from the
  // reply. A transport error, a timeout or a status other than 200 gives an empty text, which the
  // caller must check.
  QString memberConfig() {
    api::HttpClient http;
    api::HttpRequest request;
    request.method = "POST";
    request.url = QStringLiteral("https://api.velmora.test/v1/member");
    request.headers.emplace_back("Authorization", QByteArray("Bearer ") + tokenFor().c_str());
    request.body = QByteArray("{}");
    std::optional<api::HttpResult> result;
    http.send(request).then([&](api::HttpResult r) { result = std::move(r); });
    EXPECT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    auto* response = result ? std::get_if<api::HttpResponse>(&*result) : nullptr;
    if (!response || response->status != 200) return {};
    auto json = ConfigDocument::parse(response->body.toStdString());
    return QString::fromStdString(json["data"]["config"].get<std::string>());
  }

  // Needs start() first, since the preparation asks the client for the rule-set folder. It returns
  // an empty text if the preparation does not finish in time.
  QString prepared() {
    std::optional<QString> out;
    prepareCoreConfig(memberConfig(), false, QString()).then([&](QString t) { out = t; });
    EXPECT_TRUE(processEventsUntil([&] { return out.has_value(); }));
    return out.value_or(QString());
  }

  // Pass a configuration to start and nullopt to stop. It waits only for the provider's call to
  // complete, not for the new state, so callers follow it with waitFor.
  void toggle(std::optional<QString> config) {
    bool done = false;
    provider->toggleConnection(nullptr, std::move(config)).then([&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
  }
  // Checks busy as well as the status, so a wait for STOPPED does not end on the old status while
  // a request is still under way.
  bool waitFor(const char* state) {
    return processEventsUntil([&] { return provider->status() == state && !provider->busy(); });
  }

  QTemporaryDir dir;
  common::MemoryKeyValueStore prefs;
  std::shared_ptr<FakeElevationSystem> elevation = std::make_shared<FakeElevationSystem>();
  // Members are destroyed in reverse order, so provider, client, bridge and messenger go before
  // the log and setup they depend on. Keep this order when adding members.
  host::CoreSetup setup;
  std::unique_ptr<host::DebugLog> log;
  std::unique_ptr<engine::Messenger> messenger;
  std::unique_ptr<host::CoreChannelBridge> bridge;
  std::unique_ptr<QrkServiceClient> client;
  std::unique_ptr<QrkProvider> provider;
  std::vector<std::string> states;
  int refreshes = 0;
};

TEST_F(ChainTest, PreparedConfigurationStartsAndStops) {
  elevation->uid = 0;  // runs with the rights: no request, no wait
  start();
  const QString config = prepared();
  ASSERT_FALSE(config.isEmpty());
  // The rule sets now point at files in the folder the host named.
  const std::string rules = appData() + "/rules/";
  EXPECT_TRUE(isValidRuleSetFile(QString::fromStdString(rules + "geosite-cn.srs")));
  // The configuration names the file relative to the host's folder, while the check above uses the
  // full path of the same folder.
  EXPECT_NE(decodeConfigText(config)->find("\"path\":\"rules/geoip-cn.srs\""), std::string::npos);

  toggle(config);
  ASSERT_TRUE(waitFor("STARTED"));
  // Asks the core itself, so a provider that merely reports STARTED would not pass.
  EXPECT_EQ(TessaryTestRunningServices(), 1);
  EXPECT_TRUE(provider->connectedSince().has_value());
  toggle(std::nullopt);
  ASSERT_TRUE(waitFor("STOPPED"));
  EXPECT_EQ(TessaryTestLiveServices(), 0);
  EXPECT_EQ(states,
            (std::vector<std::string>{"STOPPED", "STARTING", "STARTED", "STOPPING", "STOPPED"}));
  EXPECT_EQ(elevation->relaunches, 0);
}

TEST_F(ChainTest, RefusedConfigurationEndsStoppedAndNotBusy) {
  elevation->uid = 0;
  start();
  // A local rule set whose file is not there: the core refuses the configuration.
  const std::string refused =
      R"({"outbounds":[{"type":"direct","tag":"direct-out"}],"route":{"rule_set":[)"
      R"({"tag":"g","type":"local","format":"binary","path":"rules/absent.srs"}]}})";
  // The provider takes configurations as base64 text, so the JSON is encoded before it is handed
  // over.
  toggle(QString::fromLatin1(QByteArray::fromStdString(refused).toBase64()));
  ASSERT_TRUE(waitFor("STOPPED"));
  EXPECT_EQ(states, (std::vector<std::string>{"STOPPED", "STARTING", "STOPPED"}));
  EXPECT_EQ(TessaryTestLiveServices(), 0);
  // The core's reason reached the host's log, without the configuration's contents.
  bool seen = false;
  for (const auto& line : lines(QString::fromStdString(appData() + "/debug.log"))) {
    EXPECT_EQ(line.find("absent.srs"), std::string::npos) << line;
    seen |= line.find("rule-set file not found") != std::string::npos;
  }
  // Also guards the loop above: with a missing or empty log the loop would check nothing and pass.
  EXPECT_TRUE(seen);
  // A configuration that is not base64 never reaches the host.
  states.clear();
  toggle(QStringLiteral("not a configuration"));
  EXPECT_FALSE(provider->busy());
  // Either no change was signalled or the status still read STOPPED; a recorded STARTING would
  // mean the text had got through.
  EXPECT_TRUE(states.empty() || states == std::vector<std::string>{"STOPPED"});
}

TEST_F(ChainTest, PermissionSteps) {
  struct Case {
    const char* name;
    uid_t uid;
    bool helperOnPath;
    host::RelaunchOutcome::Kind outcome;
    bool starts;
    int relaunches;
  };
  const std::vector<Case> cases = {
      {"no rights, prompt accepted: elevated copy, then the start", 1000, true,
       host::RelaunchOutcome::Kind::Started, true, 1},
      {"no rights, prompt refused: no start", 1000, true, host::RelaunchOutcome::Kind::Cancelled,
       false, 1},
      {"no rights and no prompt: the request passes", 1000, false,
       host::RelaunchOutcome::Kind::Started, true, 0},
  };
  const std::string ok =
      R"({"outbounds":[{"type":"direct","tag":"direct-out"}],"route":{"final":"direct-out"}})";
  for (const auto& c : cases) {
    // A new fake per case sets the relaunch count back to 0 and must be in place before start()
    // shares it with the bridge.
    elevation = std::make_shared<FakeElevationSystem>();
    elevation->uid = c.uid;
    // Without the helper the path is the parent folder, which holds bin but no pkexec of its own.
    elevation->path =
        c.helperOnPath ? (dir.path() + "/bin").toStdString() : dir.path().toStdString();
    elevation->outcome = c.outcome;
    start();
    toggle(QString::fromLatin1(QByteArray::fromStdString(ok).toBase64()));
    if (c.starts) {
      // EXPECT rather than ASSERT inside the loop, so a failing case still reaches the clean-up
      // below and the next case runs.
      EXPECT_TRUE(waitFor("STARTED")) << c.name;
      toggle(std::nullopt);
      EXPECT_TRUE(waitFor("STOPPED")) << c.name;
    } else {
      EXPECT_FALSE(provider->busy()) << c.name;
      EXPECT_EQ(provider->status(), "STOPPED") << c.name;
      EXPECT_EQ(TessaryTestLiveServices(), 0) << c.name;
    }
    EXPECT_EQ(elevation->relaunches, c.relaunches) << c.name;
    // Same order as TearDown. Without it, the next start() would replace the messenger while the
    // old bridge and client were still attached to it.
    provider.reset();
    client.reset();
    bridge->Shutdown();
    bridge.reset();
    messenger.reset();
    drainEvents();
    // start() stops waiting as soon as states is not empty, so entries left from this case would
    // end the next case's wait at once.
    states.clear();
  }
}

TEST_F(ChainTest, LogTailFollowsTheHostsLog) {
  elevation->uid = 0;
  start();
  const std::string ok =
      R"({"outbounds":[{"type":"direct","tag":"direct-out"}],"route":{"final":"direct-out"}})";
  toggle(QString::fromLatin1(QByteArray::fromStdString(ok).toBase64()));
  ASSERT_TRUE(waitFor("STARTED"));
  // The host writes the core's and the service's lines; the tail picks them up within a tick.
  ASSERT_TRUE(processEventsUntil([&] { return !provider->logLines().isEmpty(); }, 5000));
  // Without this the second wait would pass at once on the lines of the start; now it needs lines
  // that arrive after the clearing.
  provider->clearLogs();
  toggle(std::nullopt);
  ASSERT_TRUE(waitFor("STOPPED"));
  ASSERT_TRUE(processEventsUntil([&] { return !provider->logLines().isEmpty(); }, 5000));
}

}  // namespace
}  // namespace velmora::tunnel
