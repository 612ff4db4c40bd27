// The dashboard's flows against the app-state provider and the operator stand-in over real HTTPS,
// with a scripted tunnel, in virtual time: the connect flow with its outcome checks and the one
// retry, the refusals, the user's early stop, a start that fails late, the expiry watch, route-mode
// and node changes, and the long-connect prompt.
#include <QtQml/qqmlextensionplugin.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>

#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/app_navigation.h"
#include "app/common/providers/provider_lookup.h"
#include "app/tunnel/config/config_document.h"
#include "app/tunnel/dashboard/dashboard_state.h"
#include "app/tunnel/dashboard/server_picker_state.h"
#include "app/tunnel/selection/latency_probe.h"
#include "app/tunnel/selection/probe_connector.h"
#include "app/tunnel/selection/routing/routed_probe_connector.h"
#include "tests/app/state/provider_fixture.h"
#include "tests/app/tunnel/dashboard/fake_tunnel.h"
#include "tests/app/tunnel/dashboard/page_scope.h"
#include "tools/operator-standin/hosts.h"

// Drives DashboardState through its public handlers and checks what reaches the tunnel, the store,
// the navigation record and the message bar. A press asks the provider over real sockets, passes
// the fetched configuration through the recording prepare hook and hands the result to the fake
// tunnel, whose script then plays state changes back as virtual time advances. Two kinds of
// waiting are therefore mixed: advance() for timers, and drive() or driveUntil() where answers
// come from the network. The services, providers, messenger and navigation record are shared
// statics, so SetUp installs or clears them and TearDown must take the dashboard down before the
// objects it points to.
Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)

namespace velmora::dashboard {
namespace {

using testing::FakeTunnel;

// The arguments of one prepareCoreConfig call. The config is the text before preparation, and zone
// is empty when no zone was passed.
struct Prepared {
  QString config;
  bool global;
  std::optional<QString> zone;
};

class DashboardFlowTest : public state::testing::ProviderTest {
 public:
  QQmlEngine engine;
  std::unique_ptr<QObject> page;
  std::unique_ptr<DashboardState> dash;
  FakeTunnel core;
  std::vector<Prepared> prepared;
  // The service lambdas read online and foreground at the time of the call, so a test may change
  // them after the dashboard exists.
  bool online = true;
  bool foreground = true;
  QStringList messages;
  QMetaObject::Connection messageWatch;

  void SetUp() override {
    ProviderTest::SetUp();
    QString pageError;
    page = testing::makeCataloguePage(engine, &pageError);
    ASSERT_TRUE(page) << pageError.toStdString();

    DashboardServices services;
    services.prepareCoreConfig = [this](QString c, bool g,
                                        std::optional<QString> z) -> QCoro::Task<QString> {
      prepared.push_back({c, g, z});
      // The prefix carries the running number of the call, so a test can tell which preparation a
      // start used: the first text becomes "prepared:1:" followed by the configuration.
      co_return QStringLiteral("prepared:") + QString::number(prepared.size()) + ":" + c;
    };
    services.hasNetworkConnection = [this]() -> QCoro::Task<bool> { co_return online; };
    services.probeServerLatencies = [](common::Json servers, auto onResult) {
      int64_t ms = 30;
      // The addition happens before the call, so the servers get 40, 50, 60 ms and so on. All
      // results arrive before the handle is returned.
      for (const auto& s : servers) onResult(s, ms += 10);
      struct None : LatencyPassHandle {
        // The pass is already over when anyone holds the handle, so there is nothing to cancel.
        void cancel() override {}
      };
      return std::shared_ptr<LatencyPassHandle>(std::make_shared<None>());
    };
    services.isForeground = [this] { return foreground; };
    DashboardServices::install(std::move(services));

    common::Providers::instance()->clear();
    common::Providers::instance()->provide(provider.get());
    common::Providers::instance()->provide(appStore.get());
    common::Providers::instance()->provide(&core);
    common::Navigation::instance()->clearRecorded();
    messageWatch = testing::recordBarMessages(page.get(), messages);
  }

  void TearDown() override {
    // The watch writes into messages, so it is cut first. The dashboard holds raw pointers to the
    // provider and the store and must be gone before the base class takes those down.
    QObject::disconnect(messageWatch);
    dash.reset();
    page.reset();
    common::Providers::instance()->clear();
    common::QrkMessenger::instance()->reset();
    DashboardServices::reset();
    ProviderTest::TearDown();
  }

  void openDashboard() {
    makeDashboard();
    dash->firstFrame();
  }

  // Builds the dashboard without its first frame, so that a test can drive the page's start
  // itself.
  void makeDashboard() {
    dash = std::make_unique<DashboardState>();
    // As the page makes it: in the page's engine (its catalogue), with the app's providers.
    QQmlEngine::setContextForObject(dash.get(), engine.rootContext());
    dash->setApi(provider.get());
    dash->setStore(appStore.get());
    dash->setTunnel(&core);
  }

  void signedInDashboard() {
    startUp();
    signInDemo();
    openDashboard();
  }

  // Moves virtual time on by `ms` in small steps, letting every event run.
  void advance(int64_t ms) {
    // Steps of at most 50 ms let a timer that is armed by one step's events still come due within
    // the same call. The last step is cut to fit: 120 ms run as 50, 50 and 20.
    for (int64_t done = 0; done < ms; done += 50) {
      time->advanceMillis(std::min<int64_t>(50, ms - done));
      api::testing::drainEvents();
    }
  }

  QStringList routes() const { return common::Navigation::instance()->recorded(); }
};

TEST_F(DashboardFlowTest, OfflineTapClearsTheLogAndSaysSoWithoutStarting) {
  signedInDashboard();
  online = false;
  core.lines = {"old line"};
  drive(dash->onConnectPressed());
  // The log is cleared although the tap goes no further than the network check.
  EXPECT_EQ(core.clears, 1);
  EXPECT_TRUE(core.startConfigs.empty());
  EXPECT_FALSE(dash->awaitingStartOutcome());
  EXPECT_TRUE(messages.contains("No network connection. Please check your Wi-Fi or mobile data."));
}

TEST_F(DashboardFlowTest, SignedOutUserIsSentToTheProfileWithTheSignInGuide) {
  // There is no signInDemo() here, so the press meets a provider without a user.
  startUp();
  openDashboard();
  drive(dash->onConnectPressed());
  EXPECT_TRUE(core.startConfigs.empty());
  EXPECT_EQ(routes(), QStringList{"go /profile?showLoginGuide=true"});
  EXPECT_TRUE(messages.contains("Please login to continue"));
}

TEST_F(DashboardFlowTest, ExpiredMembershipGoesToTheShop) {
  signedInDashboard();
  standin().model().change([](velmora::standin::OperatorState& s) {
    for (auto& m : s.memberships) {
      m.status = "inactive";
      m.expiredAt = "2020-01-01T00:00:00Z";
    }
  });
  // The model was changed on the operator's side only; the provider keeps its earlier answer until
  // it asks again.
  drive(provider->refreshMembership());
  drive(dash->onConnectPressed());
  EXPECT_TRUE(core.startConfigs.empty());
  EXPECT_EQ(routes(), QStringList{"go /shop"});
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_TRUE(messages.last() == "Please activate a membership to continue" ||
              messages.last() == "Your membership has expired. Please renew to continue.")
      << messages.last().toStdString();
}

TEST_F(DashboardFlowTest, StartThatComesUpSavesTheFetchedConfigurationAtTheCheck) {
  signedInDashboard();
  drive(dash->onConnectPressed());
  ASSERT_EQ(core.startConfigs.size(), 1u);
  ASSERT_EQ(prepared.size(), 1u);
  // The tunnel gets the prepared text, while lastConfigText and, after the check, the store keep
  // the text as it was fetched. Storing the prepared one would have it prepared a second time on a
  // later start.
  EXPECT_TRUE(core.startConfigs[0].startsWith("prepared:1:"));
  EXPECT_EQ(dash->lastConfigText(), prepared[0].config);
  EXPECT_FALSE(prepared[0].global);
  EXPECT_TRUE(dash->awaitingStartOutcome());
  advance(300);
  EXPECT_EQ(core.status(), "STARTED");
  // With the 300 ms above this makes 5.3 s, past the five-second outcome check that saves the
  // configuration.
  advance(5000);
  EXPECT_FALSE(dash->awaitingStartOutcome());
  EXPECT_EQ(appStore->encodedConfig(), prepared[0].config);
  EXPECT_EQ(core.startConfigs.size(), 1u);
}

TEST_F(DashboardFlowTest, RefusedStartIsRetriedOnceWithoutTheCacheFileThenReported) {
  signedInDashboard();
  // The tunnel falls back to STOPPED long before the outcome check, and the script also applies to
  // the retry, so both starts fail.
  core.startScript = {{50, "STARTING"}, {100, "STOPPED"}};
  drive(dash->onConnectPressed());
  // Taken after the first start has made its requests, so any further ones belong to the retry.
  const int requestsBefore = int(standin().requests().entries().size());
  advance(5000);
  // The check fires in virtual time, but the retry then fetches over real sockets, which advance()
  // alone does not wait for.
  ASSERT_TRUE(driveUntil([&] { return core.startConfigs.size() == 2; }));
  ASSERT_EQ(prepared.size(), 2u);
  // The retry is prepared from a fresh text with the core's cache file switched off.
  auto retried = tunnel::readConfigDocument(prepared[1].config);
  ASSERT_TRUE(retried);
  EXPECT_EQ((*retried)["experimental"]["cache_file"]["enabled"], false);
  EXPECT_GT(int(standin().requests().entries().size()),
            requestsBefore);  // membership and config asked
  // The second start gets its own check, which has to pass before the failure is final.
  advance(5300);
  EXPECT_FALSE(dash->awaitingStartOutcome());
  EXPECT_EQ(core.startConfigs.size(), 2u);  // no further retry
  EXPECT_TRUE(messages.contains("Failed to start service"));
}

TEST_F(DashboardFlowTest, UserStopWithinFiveSecondsEndsThePendingCheck) {
  signedInDashboard();
  drive(dash->onConnectPressed());
  advance(400);
  ASSERT_EQ(core.status(), "STARTED");
  // The same handler serves both directions: with the tunnel up, a press stops it.
  drive(dash->onConnectPressed());  // the user's stop, 0.4 s after the start came up
  advance(200);
  ASSERT_EQ(core.status(), "STOPPED");
  EXPECT_FALSE(dash->awaitingStartOutcome());
  // Counted after the stop, so a check that was still pending would show as an extra request
  // below.
  const int requests = int(standin().requests().entries().size());
  // This carries the clock beyond the moment at which the cancelled check would have fired.
  advance(6000);
  EXPECT_EQ(core.startConfigs.size(), 1u);  // no reconnect
  EXPECT_EQ(prepared.size(), 1u);
  EXPECT_EQ(int(standin().requests().entries().size()), requests);  // no membership re-check
  EXPECT_FALSE(messages.contains("Failed to start service"));
}

TEST_F(DashboardFlowTest, StartStillUnderWayAtTheCheckIsReportedOnceWhenItFails) {
  signedInDashboard();
  // The failure comes at about nine seconds, well after the outcome check at five.
  core.startScript = {{50, "STARTING"}, {9000, "STOPPED"}};
  drive(dash->onConnectPressed());
  advance(5200);
  EXPECT_EQ(core.status(), "STARTING");
  // The check found the start neither up nor down, so it reports nothing and keeps waiting for the
  // outcome.
  EXPECT_TRUE(dash->awaitingStartOutcome());
  EXPECT_FALSE(messages.contains("Failed to start service"));
  // 9.2 s in total, just past the scripted failure.
  advance(4000);
  EXPECT_EQ(core.status(), "STOPPED");
  EXPECT_EQ(messages.count("Failed to start service"), 1);
  EXPECT_FALSE(dash->awaitingStartOutcome());
  // Another six seconds would bring out a second report or a late retry.
  advance(6000);
  EXPECT_EQ(messages.count("Failed to start service"), 1);
  EXPECT_EQ(core.startConfigs.size(), 1u);
}

TEST_F(DashboardFlowTest, ExpiryWhileConnectedStopsTheTunnelAndWarnsOnce) {
  signedInDashboard();
  drive(dash->onConnectPressed());
  // Lets the start pass its outcome check first, so that the stop below can come only from the
  // expiry.
  advance(5500);
  ASSERT_EQ(core.status(), "STARTED");
  const auto expiry = dash->membershipExpiryText();
  ASSERT_TRUE(expiry);
  // An expiry text without a zone is read as UTC.
  const auto at = common::DateTime::parseIso8601(*expiry, common::DateTime::NoZone::Utc);
  ASSERT_TRUE(at);
  // Moves the clock to one second past the expiry without running the time in between; the minute
  // that follows gives the watch its chance to notice.
  time->setNowMicros(at->microsSinceEpoch() + 1'000'000);
  advance(60000);
  ASSERT_TRUE(driveUntil([&] { return core.status() == "STOPPED"; }));
  EXPECT_EQ(core.stops, 1);
  // The membership refresh after the stop is a network request, so it is awaited before the
  // warnings are counted.
  ASSERT_TRUE(driveUntil([&] { return dash->expiryRefreshDone(); }));
  EXPECT_EQ(
      messages.count(
          "Your membership has expired, so the connection was closed. Please renew to reconnect."),
      1);
}

TEST_F(DashboardFlowTest, RouteModeChangeWhileStoppedStoresAndPreparesWithoutStarting) {
  signedInDashboard();
  drive(dash->onRouteModeChanged(true));
  EXPECT_TRUE(appStore->routeModeGlobal());
  ASSERT_EQ(prepared.size(), 1u);
  // The new mode must already reach the preparation, not just the store.
  EXPECT_TRUE(prepared[0].global);
  EXPECT_TRUE(core.startConfigs.empty());
  EXPECT_FALSE(dash->routeSwitching());
  // Choosing the mode already in force returns early, so the count of preparations stays at one.
  drive(dash->onRouteModeChanged(true));  // unchanged: nothing
  EXPECT_EQ(prepared.size(), 1u);
}

TEST_F(DashboardFlowTest, NodeChangeWhileConnectedRestartsOnTheNewZone) {
  signedInDashboard();
  drive(dash->onConnectPressed());
  advance(5500);
  ASSERT_EQ(core.status(), "STARTED");
  drive(dash->restartWithNewConfig(QStringLiteral("DE"), false, false, true));
  EXPECT_EQ(appStore->selectedZone(), QStringLiteral("DE"));
  // One start from the press and one from the restart, with a single stop between them.
  ASSERT_EQ(core.startConfigs.size(), 2u);
  EXPECT_EQ(core.stops, 1);
  EXPECT_EQ(prepared.back().zone, QStringLiteral("DE"));
}

TEST_F(DashboardFlowTest, LongConnectPromptAfterFiveSecondsOnlyInTheForeground) {
  signedInDashboard();
  // The start takes about twenty seconds, which leaves the connecting phase open far beyond the
  // five-second prompt delay.
  core.startScript = {{50, "STARTING"}, {20000, "STARTED"}};
  foreground = false;
  drive(dash->onConnectPressed());
  ASSERT_TRUE(dash->connectingPhase());
  advance(6000);
  // The page is in no window here, so the prompt keeps waiting.
  EXPECT_FALSE(dash->promptOpen());
  EXPECT_FALSE(DashboardState::promptShowing());
  // 22 s in total: the tunnel is up, which ends the connecting phase.
  advance(16000);
  EXPECT_EQ(core.status(), "STARTED");
  EXPECT_FALSE(dash->connectingPhase());
}

// Where the window draws on the GUI thread, a swap's handlers run inside the frame: the page's
// start (its listeners, the latency pass, the providers' refreshes) comes on the next turn, once.
TEST_F(DashboardFlowTest, PageStartsOnTheTurnAfterItsFrameIsSwappedAndOnlyOnce) {
  startUp();
  signInDemo();
  makeDashboard();
  QSignalSpy changes(dash.get(), &DashboardState::changed);
  // Two swaps come before the event loop gets a turn; together they may start the page once.
  dash->frameSwapped();
  dash->frameSwapped();
  // The listeners are not connected yet, so this change must pass unseen.
  core.setState("STARTING");
  EXPECT_EQ(changes.count(), 0) << "the page followed the tunnel inside the swap";

  api::testing::drainEvents();
  ASSERT_GT(changes.count(), 0) << "the page never started";
  // The start itself emits changes; they are dropped so that the next count covers a single tunnel
  // state.
  changes.clear();
  core.setState("STARTED");
  // Each connection to the tunnel adds one emission per state, so a doubled start would give 2.
  EXPECT_EQ(changes.count(), 1) << "the page was hooked up to the tunnel more than once";

  // Hidden before its turn came, the page does not start.
  dash->hidden();
  dash->shown();
  dash->frameSwapped();
  dash->hidden();
  api::testing::drainEvents();
  changes.clear();
  core.setState("STOPPED");
  // The connection from the first start still delivers one change; a second start would have made
  // it two.
  EXPECT_EQ(changes.count(), 1) << "a hidden page only follows what it shows";
}

TEST_F(DashboardFlowTest, LatencyPassTalliesTheBestOfAllServers) {
  signedInDashboard();
  ASSERT_TRUE(driveUntil([&] {
    return dash->latencyTally().has_value() &&
           dash->latencyTally()->done == dash->latencyTally()->total;
  }));
  EXPECT_GT(dash->latencyTally()->total, 0);
  // The scripted pass gives the first server 40 ms and each later one 10 more, so the best is 40
  // however many servers there are.
  EXPECT_EQ(dash->latencyTally()->best, 40);
}

TEST_F(DashboardFlowTest, PickerListsCountriesByNameAndProbesTheirServersOnTheLoopbackNodes) {
  selection::RoutedProbeConnector connector(
      [&] {
        std::vector<QString> e;
        for (const auto& r : standin().probeConnectTo()) e.push_back(QString::fromStdString(r));
        return e;
      }(),
      QString::fromStdString(standin().caPath()));
  selection::ProbeConnector::install(&connector);
  // The node domain is static, so the old value is kept and put back at the end.
  const QString previousDomain = selection::LatencyProbe::nodeDomain();
  selection::LatencyProbe::setNodeDomain(QString::fromLatin1(
      velmora::standin::kZoneHostSuffix.data(), int(velmora::standin::kZoneHostSuffix.size())));
  // Only the probe is exchanged, from the scripted one to the standard one. This has to happen
  // before the dashboard opens, because opening it begins a latency pass of its own.
  DashboardServices services = DashboardServices::current();
  services.probeServerLatencies = DashboardServices::standard().probeServerLatencies;
  DashboardServices::install(services);
  standin().nodes().set("tyo1.nodes.velmora.test", {velmora::standin::NodeMode::Refuse, 0});

  signedInDashboard();
  drive(provider->loadServers());
  ServerPickerState picker;
  picker.setDashboard(dash.get());
  ASSERT_GT(picker.count(), 1);
  auto role = [&](int row, int r) { return picker.data(picker.index(row), r); };
  auto allDone = [&] {
    for (int i = 0; i < picker.count(); ++i) {
      // A negative total means that the row's probes are not counted yet. Without this test a row
      // with total -1 and done 0 would pass as finished.
      if (role(i, ServerPickerState::TotalRole).toInt() < 0 ||
          role(i, ServerPickerState::DoneRole).toInt() <
              role(i, ServerPickerState::TotalRole).toInt())
        return false;
    }
    return true;
  };
  ASSERT_TRUE(driveUntil(allDone, 20000));
  QStringList names;
  bool sawReachable = false;
  for (int i = 0; i < picker.count(); ++i) {
    names << role(i, ServerPickerState::NameRole).toString();
    const QString code = role(i, ServerPickerState::CodeRole).toString();
    const double best = role(i, ServerPickerState::BestRole).toDouble();
    // The displayed count is the real number of servers plus the provider's offset, so a listed
    // country shows at least the offset plus one.
    EXPECT_GE(role(i, ServerPickerState::ServerCountRole).toLongLong(),
              provider->serverCountOffset() + 1);
    // A negative best marks a country in which no server answered.
    if (code == "JP") {
      EXPECT_LT(best, 0) << "the refused node answers nothing";
    }
    if (best >= 0) sawReachable = true;
  }
  QStringList sorted = names;
  // Sorts with QString's own ordering, so the picker must list names in that same order.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(names, sorted);
  EXPECT_TRUE(sawReachable);
  // The picker is closed before the connector and the node settings are taken away from under its
  // probes.
  picker.dispose();
  standin().nodes().set("tyo1.nodes.velmora.test", {velmora::standin::NodeMode::Normal, 0});
  // The connector is a local variable, so its address must not stay installed after the test.
  selection::ProbeConnector::install(nullptr);
  selection::LatencyProbe::setNodeDomain(previousDomain);
}

TEST_F(DashboardFlowTest, PickerShowsABurstOfProbeResultsOnceAFrame) {
  signedInDashboard();
  drive(provider->loadServers());
  ServerPickerState picker;
  picker.setDashboard(dash.get());
  ASSERT_TRUE(driveUntil([&] { return picker.probesStarted(); }));
  // Lets an update still waiting for its frame go out before the counters are attached.
  advance(FrameCoalescer::kFrameMs);
  int updates = 0;
  QObject::connect(&picker, &QAbstractItemModel::dataChanged, [&] { ++updates; });
  // The picker may refresh its rows or reset the whole model; either counts as one update.
  QObject::connect(&picker, &QAbstractItemModel::modelReset, [&] { ++updates; });
  common::Json server;
  for (const auto& s : provider->servers()) {
    if (s.value("country", std::string()) == "Germany") server = s;
  }
  ASSERT_TRUE(server.is_object());
  // Reads the count through the model, as the view would see it, and not from the picker's
  // internals. It gives -1 if the country has no row.
  auto doneOf = [&] {
    for (int i = 0; i < picker.count(); ++i) {
      if (picker.data(picker.index(i), ServerPickerState::CodeRole).toString() == "Germany")
        return picker.data(picker.index(i), ServerPickerState::DoneRole).toInt();
    }
    return -1;
  };
  const int before = doneOf();

  // A thousand results between two frames are shown by one update in the next frame.
  for (int i = 0; i < 1000; ++i) picker.onProbeResult(server, 500 - i % 7);
  // The results were handed in without a turn of the event loop, so neither the signal nor the
  // visible count may have moved.
  EXPECT_EQ(updates, 0);
  EXPECT_EQ(doneOf(), before);
  advance(FrameCoalescer::kFrameMs);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(doneOf(), before + 1000);
  // Results spread over four frames: one update in each.
  for (int frame = 0; frame < 4; ++frame) {
    // A probe without a latency still counts as done: four frames of 250 add 1,000 to the 1,000
    // before them.
    for (int i = 0; i < 250; ++i) picker.onProbeResult(server, std::nullopt);
    advance(FrameCoalescer::kFrameMs);
  }
  // One update for the burst and one for each of the four frames.
  EXPECT_EQ(updates, 5);
  EXPECT_EQ(doneOf(), before + 2000);
  picker.dispose();
}

TEST_F(DashboardFlowTest, RestrictedCountryExplainsTheLimitAndChoosesNothing) {
  signedInDashboard();
  drive(provider->loadServers());
  ServerPickerState picker;
  picker.setDashboard(dash.get());
  int explained = 0, closed = 0;
  QObject::connect(&picker, &ServerPickerState::usageLimitRequested, [&] { ++explained; });
  QObject::connect(&picker, &ServerPickerState::closeRequested, [&] { ++closed; });
  // The second argument marks the country as restricted: the picker asks for the explanation,
  // stays open and leaves the zone alone.
  drive(picker.runSelectCountry(QStringLiteral("US"), true));
  EXPECT_EQ(explained, 1);
  EXPECT_EQ(closed, 0);
  EXPECT_FALSE(appStore->selectedZone().has_value());
  EXPECT_TRUE(prepared.empty());
  // A free choice while stopped stores the zone and prepares without starting.
  drive(picker.runSelectCountry(QStringLiteral("DE"), false));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(appStore->selectedZone(), QStringLiteral("DE"));
  EXPECT_EQ(provider->selectedNodeLabel(), QStringLiteral("DE"));
  // This is the first preparation of the test, which confirms that the restricted choice made
  // none.
  ASSERT_EQ(prepared.size(), 1u);
  EXPECT_TRUE(core.startConfigs.empty());
  drive(picker.runSelectAuto());
  // Automatic choice is stored as the absence of a zone, not as a special value.
  EXPECT_FALSE(appStore->selectedZone().has_value());
  EXPECT_TRUE(provider->isSmartSelection());
}

}  // namespace
}  // namespace velmora::dashboard
