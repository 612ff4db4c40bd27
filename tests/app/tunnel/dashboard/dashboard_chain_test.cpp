// The connect flow over the real chain: the dashboard hands the start to the tunnel provider,
// whose channel client talks over a real messenger to the host's core bridge, which runs the
// stand-in tunnel core on its worker threads; the account side is the app-state provider against
// the operator stand-in over HTTPS. Time is virtual and moves with the event loop.
#include <QtQml/qqmlextensionplugin.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/provider_lookup.h"
#include "app/tunnel/config/config_document.h"
#include "app/tunnel/config/rule_set_files.h"
#include "app/tunnel/dashboard/dashboard_state.h"
#include "app/tunnel/qrk_provider.h"
#include "app/tunnel/qrk_service_client.h"
#include "core/tessary_testing.h"
#include "engine/binary_messenger.h"
#include "host/service/core_channel_bridge.h"
#include "tests/app/state/provider_fixture.h"
#include "tests/app/tunnel/dashboard/page_scope.h"
#include "tests/app/tunnel/running_config.h"
#include "tests/host/service/service_test_support.h"

Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)

namespace velmora::dashboard {
namespace {

using host::testing::AdminSystem;
using host::testing::coreLogTarget;
using host::testing::testCoreLogCallback;

using tunnel::testing::runningSelectorDefault;

class DashboardChainTest : public state::testing::ProviderTest {
 public:
  QTemporaryDir hostDir;
  std::unique_ptr<host::DebugLog> log;
  host::CoreSetup setup;
  std::unique_ptr<engine::Messenger> messenger;
  std::unique_ptr<host::CoreChannelBridge> bridge;
  std::unique_ptr<tunnel::QrkServiceClient> client;
  std::unique_ptr<tunnel::QrkProvider> qrk;
  QQmlEngine engine;
  std::unique_ptr<QObject> page;
  std::unique_ptr<DashboardState> dash;
  QStringList messages;
  QMetaObject::Connection messageWatch;

  void SetUp() override {
    ProviderTest::SetUp();
    TessaryTestReset();
    const std::string appData = hostDir.path().toStdString() + "/com.tarnwick.velmora";
    host::DebugLog::Options options = host::DebugLog::defaultOptions();
    options.appDataFolder = [appData] { return appData; };
    options.verbose = [] { return false; };
    log = std::make_unique<host::DebugLog>(options);
    coreLogTarget() = log.get();
    tunnel::RuleSetFiles::resetForTesting();
    host::CoreChannelBridge::Context context;
    context.service.setup = &setup;
    context.service.coreLogCallback = &testCoreLogCallback;
    context.service.log = log.get();
    context.service.paths = host::AppPaths::fixed(appData, hostDir.path().toStdString() + "/tmp");
    context.service.console = host::Console{[](const std::string&) {}, [](const std::string&) {}};
    context.elevation =
        std::make_shared<host::Elevation>(std::make_shared<AdminSystem>(), context.service.console);
    messenger = std::make_unique<engine::Messenger>();
    bridge = std::make_unique<host::CoreChannelBridge>(std::move(context));
    bridge->RegisterChannels(messenger->hostEnd());
    client = std::make_unique<tunnel::QrkServiceClient>(messenger->appEnd());
    auto& env = tunnel::RuleSetFiles::environment();
    env.ruleSetDir = [c = client.get()] { return c->cachedRuleSetDir(); };
    env.preferences = [this] { return store.get(); };
    env.assetsDir = [] { return QStringLiteral(VELMORA_SOURCE_DIR "/app/assets"); };
    qrk = std::make_unique<tunnel::QrkProvider>(*client);
    qrk->setRuleSetRefresher([] {});
    provider->setTunnelProvider(qrk.get());

    page = testing::makeCataloguePage(engine);
    ASSERT_TRUE(page);

    DashboardServices services = DashboardServices::current();
    services.hasNetworkConnection = []() -> QCoro::Task<bool> { co_return true; };
    DashboardServices::install(std::move(services));
    common::Providers::instance()->clear();
    common::Providers::instance()->provide(provider.get());
    common::Providers::instance()->provide(appStore.get());
    common::Providers::instance()->provide(qrk.get());
    messageWatch = testing::recordBarMessages(page.get(), messages);
  }

  void TearDown() override {
    QObject::disconnect(messageWatch);
    dash.reset();
    page.reset();
    common::Providers::instance()->clear();
    common::QrkMessenger::instance()->reset();
    DashboardServices::reset();
    provider->setTunnelProvider(&tunnel);
    TessaryTestReset();
    qrk->dispose();
    bridge->Shutdown();
    settleAll();
    qrk.reset();
    client.reset();
    bridge.reset();
    messenger.reset();
    api::testing::drainEvents();
    TessaryTestFlushLogs();
    coreLogTarget() = nullptr;
    tunnel::RuleSetFiles::resetForTesting();
    EXPECT_EQ(TessaryTestLiveServices(), 0);
    ProviderTest::TearDown();
  }

  void signedInDashboard() {
    startUp();
    signInDemo();
    dash = std::make_unique<DashboardState>();
    // As the page makes it: in the page's engine (its catalogue), with the app's providers.
    QQmlEngine::setContextForObject(dash.get(), engine.rootContext());
    dash->setApi(provider.get());
    dash->setStore(appStore.get());
    dash->setTunnel(qrk.get());
    dash->firstFrame();
  }

  // The tunnel's state as the provider holds it, after the host's events have arrived.
  bool waitForStatus(const QString& status, bool notBusy = true) {
    return driveUntil([&] { return qrk->status() == status && (!notBusy || !qrk->busy()); }, 20000);
  }
  // Lets virtual time pass while the real threads answer.
  void pass(int64_t ms) {
    const int64_t until = time->nowMicros() + ms * 1000;
    driveUntil([&] { return time->nowMicros() >= until; }, 30000);
  }
};

TEST_F(DashboardChainTest, StartComesUpAndItsConfigurationIsKept) {
  signedInDashboard();
  drive(dash->onConnectPressed());
  ASSERT_TRUE(waitForStatus("STARTED"));
  EXPECT_TRUE(dash->awaitingStartOutcome());
  pass(5200);
  EXPECT_FALSE(dash->awaitingStartOutcome());
  EXPECT_EQ(appStore->encodedConfig(), dash->lastConfigText());
  EXPECT_FALSE(messages.contains("Failed to start service"));

  drive(dash->onConnectPressed());  // and down again
  ASSERT_TRUE(waitForStatus("STOPPED"));
}

TEST_F(DashboardChainTest, RefusedStartIsRetriedWithoutTheCacheFileAndComesUp) {
  signedInDashboard();
  TessaryTestSetFault(TESSARY_OP_SERVICE_START, TESSARY_FAULT_FAIL);
  drive(dash->onConnectPressed());
  ASSERT_TRUE(waitForStatus("STOPPED"));
  EXPECT_TRUE(messages.contains("Failed to start service"));  // the provider's own word
  TessaryTestReset();                                         // the core takes the next start
  pass(5200);
  ASSERT_TRUE(waitForStatus("STARTED"));
  pass(5200);
  EXPECT_FALSE(dash->awaitingStartOutcome());
  // The stored configuration is the fresh one from the service, without the cache-file change.
  auto stored = tunnel::readConfigDocument(appStore->encodedConfig().value_or(QString()));
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["experimental"]["cache_file"]["enabled"], true);
  drive(dash->onConnectPressed());
  ASSERT_TRUE(waitForStatus("STOPPED"));
}

TEST_F(DashboardChainTest, UserStopSoonAfterTheStartIsNotRetried) {
  signedInDashboard();
  drive(dash->onConnectPressed());
  ASSERT_TRUE(waitForStatus("STARTED"));
  drive(dash->onConnectPressed());
  ASSERT_TRUE(waitForStatus("STOPPED"));
  pass(6000);
  EXPECT_EQ(qrk->status(), "STOPPED");
  EXPECT_FALSE(dash->awaitingStartOutcome());
  EXPECT_FALSE(messages.contains("Failed to start service"));

  drive(dash->onConnectPressed());  // and the next connect comes up
  ASSERT_TRUE(waitForStatus("STARTED"));
  pass(5200);
  EXPECT_EQ(qrk->status(), "STARTED");
  drive(dash->onConnectPressed());
  ASSERT_TRUE(waitForStatus("STOPPED"));
}

// A server choice while connected: the tunnel goes down and comes up again on a configuration
// whose selector starts on the chosen country (the core refuses a selector default that is not
// one of the group's members).
TEST_F(DashboardChainTest, ServerChoiceWhileConnectedRestartsTheTunnelOnIt) {
  signedInDashboard();
  drive(provider->loadServers());
  QStringList countries;
  for (const auto& server : provider->servers())
    countries << QString::fromStdString(server.value("country", std::string()));
  countries.removeDuplicates();
  ASSERT_TRUE(countries.contains("Germany"));
  ASSERT_TRUE(countries.contains("United States"));  // a name with a space

  drive(dash->onConnectPressed());
  ASSERT_TRUE(waitForStatus("STARTED"));
  pass(5200);

  QStringList seen;
  QObject scope;  // ends the watch before `seen` goes
  QObject::connect(qrk.get(), &tunnel::QrkProvider::changed, &scope, [&] {
    if (seen.isEmpty() || seen.last() != qrk->status()) seen << qrk->status();
  });
  const std::optional<QString> choices[] = {QStringLiteral("Germany"),
                                            QStringLiteral("United States"), std::nullopt};
  for (const std::optional<QString>& zone : choices) {
    SCOPED_TRACE(zone.value_or("automatic").toStdString());
    seen.clear();
    drive(dash->restartWithNewConfig(zone, false, false, true));
    ASSERT_TRUE(waitForStatus("STARTED"));
    EXPECT_TRUE(seen.contains("STOPPED")) << seen.join(",").toStdString();
    EXPECT_EQ(appStore->selectedZone(), zone);
    EXPECT_EQ(TessaryTestRunningServices(), 1);
    EXPECT_EQ(runningSelectorDefault("Proxy"), zone.value_or("auto").toStdString());
    EXPECT_FALSE(messages.contains("Failed to start service"));
  }
  drive(dash->onConnectPressed());
  ASSERT_TRUE(waitForStatus("STOPPED"));
}

}  // namespace
}  // namespace velmora::dashboard
