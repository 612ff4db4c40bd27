// Whole-app journey of the dashboard with a host on the other end of the core channel (the core
// bridge over the stand-in tunnel core): sign in with the demo account, connect, see the
// connected pose, open the server picker and choose another country (the tunnel restarts on
// it), switch the route mode, read and copy the service log, disconnect.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "app/common/async/spawn.h"
#include "app/common/providers/provider_lookup.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"
#include "app/tunnel/dashboard/dashboard_state.h"
#include "app/tunnel/qrk_provider.h"
#include "core/tessary_testing.h"
#include "tests/app/tunnel/running_config.h"
#include "tests/e2e/app_harness.h"

namespace velmora::e2e {
namespace {

constexpr const char* kDemoEmail = "demo@velmora.test";
constexpr const char* kDemoPassword = "aurora-blue-42";

using tunnel::testing::runningSelectorDefault;

HarnessOptions withTunnelHost() {
  HarnessOptions options;
  options.windowSize = QSize(1165, 1400);
  options.withCoreHost = true;
  return options;
}

// Saves the window's frame when VELMORA_DASHBOARD_SHOTS names a folder.
void shot(AppHarness& app, const char* name) {
  const QString dir = qEnvironmentVariable("VELMORA_DASHBOARD_SHOTS");
  if (dir.isEmpty()) return;
  app.settle(500);
  app.grab().save(dir + "/" + QString::fromLatin1(name) + ".png");
}

void signIn(AppHarness& app) {
  bool done = false, ok = false;
  auto run = [](state::ApiProvider* api, bool* finished, bool* result) -> QCoro::Task<> {
    *result = co_await api->login(kDemoEmail, kDemoPassword);
    *finished = true;
  };
  common::spawn(run(app.apiProvider(), &done, &ok), QStringLiteral("[E2E] sign-in"));
  ASSERT_TRUE(app.waitUntil([&] { return done; }, 20000));
  ASSERT_TRUE(ok);
}

TEST(DashboardJourneys, ConnectChangeServerAndRouteModeReadTheLogAndDisconnect) {
  AppHarness app(withTunnelHost());
  ASSERT_TRUE(app.startAndLand());
  signIn(app);
  ASSERT_TRUE(app.waitFor("dashboard_page"));
  app.settle(600);

  // Connect. The card and the status block go through one state at a time: connecting, then
  // connected, with the same text on both at every step.
  auto* dash =
      app.find("dashboard_page")->property("dashboardState").value<dashboard::DashboardState*>();
  ASSERT_TRUE(dash);
  QStringList steps;
  auto recording = std::make_unique<QObject>();
  QObject::connect(dash, &dashboard::DashboardState::changed, recording.get(), [&] {
    const QString step = dash->visualStateText() + ": " +
                         app.find("connect-caption-pill")->property("shownText").toString() +
                         " / " + app.textOf("dashboard-status-text");
    if (steps.isEmpty() || steps.last() != step) steps << step;
  });
  ASSERT_TRUE(app.tap("connect-tap-surface"));
  ASSERT_TRUE(
      app.waitUntil([&] { return app.textOf("dashboard-status-text") == "Connected"; }, 30000));
  EXPECT_TRUE(app.waitFor("connection-pose-connected"));
  recording.reset();
  EXPECT_EQ(steps, QStringList({"disconnected: Disconnected / Disconnected",
                                "connecting: Connecting... / Connecting...",
                                "connected: Connected / Connected"}));
  shot(app, "dashboard-connected");

  // The picker: another country. The tunnel goes down and comes up again on that country.
  // Every state the tunnel passes through, as the tunnel provider reports it.
  auto* qrk = qobject_cast<tunnel::QrkProvider*>(common::Providers::instance()->find(
      app.find("dashboard_page"), common::Providers::Kind::Qrk));
  ASSERT_TRUE(qrk);
  QStringList statuses;
  auto scope = std::make_unique<QObject>();  // ends the watch before `statuses` goes
  QObject::connect(qrk, &tunnel::QrkProvider::changed, scope.get(), [&] {
    if (statuses.isEmpty() || statuses.last() != qrk->status()) statuses << qrk->status();
  });
  auto restarted = [&] {
    return statuses.contains("STOPPED") && statuses.last() == "STARTED" && !qrk->busy() &&
           app.textOf("dashboard-status-text") == "Connected";
  };
  ASSERT_TRUE(app.tap("dashboard-node-card"));
  ASSERT_TRUE(app.waitFor("server-picker-list"));
  app.settle(700);
  shot(app, "dashboard-picker");
  ASSERT_TRUE(app.tap("server-picker-country-Germany"));
  EXPECT_TRUE(
      app.waitUntil([&] { return app.store()->selectedZone() == QStringLiteral("Germany"); }));
  EXPECT_TRUE(app.waitUntil([&] { return app.textOf("dashboard-node-name") == "Germany"; }));
  EXPECT_TRUE(app.waitUntil([&] { return !app.isShown("server-picker-list"); }));
  ASSERT_TRUE(app.waitUntil(restarted, 30000)) << statuses.join(",").toStdString();
  EXPECT_EQ(TessaryTestRunningServices(), 1);
  EXPECT_EQ(runningSelectorDefault("Proxy"), "Germany");
  EXPECT_FALSE(app.showsText("Failed to start service"));

  // And back to the automatic choice, which restarts it on the whole pool.
  statuses.clear();
  app.settle(600);
  ASSERT_TRUE(app.tap("dashboard-node-card"));
  ASSERT_TRUE(app.waitFor("server-picker-auto"));
  app.settle(700);
  ASSERT_TRUE(app.tap("server-picker-auto"));
  EXPECT_TRUE(app.waitUntil([&] { return !app.store()->selectedZone().has_value(); }));
  EXPECT_TRUE(app.waitUntil([&] { return !app.isShown("server-picker-list"); }));
  ASSERT_TRUE(app.waitUntil(restarted, 30000)) << statuses.join(",").toStdString();
  EXPECT_EQ(runningSelectorDefault("Proxy"), "auto");
  scope.reset();

  // Route mode: global.
  app.settle(500);
  ASSERT_TRUE(app.tap("route-mode-info"));
  ASSERT_TRUE(app.waitFor("route-mode-option-global"));
  app.settle(500);
  ASSERT_TRUE(app.tap("route-mode-option-global"));
  EXPECT_TRUE(app.waitUntil([&] { return app.store()->routeModeGlobal(); }));
  app.settle(1000);  // the sheet has gone

  // The service log, unlocked as the profile's hidden taps do.
  for (int i = 0; i < 5; ++i) app.store()->registerHiddenTap();
  ASSERT_TRUE(app.waitFor("service-log-panel"));
  ASSERT_TRUE(app.tap("service-log-panel"));
  ASSERT_TRUE(app.waitFor("service-log-copy"));
  ASSERT_TRUE(app.tap("service-log-copy"));
  EXPECT_TRUE(app.waitForText("Logs copied to clipboard"));
  shot(app, "dashboard-log-panel");
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("=== Service Logs ==="));

  // Disconnect.
  app.settle(400);
  ASSERT_TRUE(app.tap("connect-tap-surface"));
  EXPECT_TRUE(app.waitFor("connection-pose-disconnected", 20000));
  EXPECT_TRUE(app.waitUntil([&] { return app.textOf("dashboard-status-text") == "Disconnected"; }));
}

// The chosen server belongs to the account's data on this device: signing out removes it with the
// rest, and the next sign-in starts with the automatic choice, on the card and in the tunnel.
TEST(DashboardJourneys, AChosenServerGoesWithTheSignOut) {
  AppHarness app(withTunnelHost());
  ASSERT_TRUE(app.startAndLand());
  signIn(app);
  ASSERT_TRUE(app.waitFor("dashboard_page"));
  app.settle(600);
  ASSERT_TRUE(app.tap("dashboard-node-card"));
  ASSERT_TRUE(app.waitFor("server-picker-list"));
  app.settle(700);
  // The country sits below the fold of the sheet.
  QMetaObject::invokeMethod(app.find("server-picker-list"), "positionViewAtEnd");
  app.settle(200);
  ASSERT_TRUE(app.tap("server-picker-country-United Kingdom"));
  ASSERT_TRUE(app.waitUntil([&] { return app.textOf("dashboard-node-name") == "United Kingdom"; }));
  EXPECT_EQ(app.store()->selectedZone(), QStringLiteral("United Kingdom"));

  // Sign out from the profile, and in again.
  app.settle(600);
  ASSERT_TRUE(app.tap("shell-tab-2"));
  ASSERT_TRUE(app.waitFor("profile_logout_entry"));
  app.settle(600);
  ASSERT_TRUE(app.tap("profile_logout_entry"));
  ASSERT_TRUE(app.waitFor("confirm_dialog_confirm"));
  app.settle(300);
  ASSERT_TRUE(app.tap("confirm_dialog_confirm"));
  ASSERT_TRUE(app.waitUntil([&] { return !app.apiProvider()->isLoggedIn(); }, 15000));
  EXPECT_FALSE(app.store()->selectedZone().has_value());
  signIn(app);
  app.go("/dashboard");
  ASSERT_TRUE(app.waitFor("dashboard_page"));
  EXPECT_TRUE(
      app.waitUntil([&] { return app.textOf("dashboard-node-name") == "Smart Selection"; }));
  EXPECT_TRUE(app.apiProvider()->isSmartSelection());
  EXPECT_FALSE(app.store()->selectedZone().has_value());

  // The tunnel follows the card.
  app.settle(600);
  ASSERT_TRUE(app.tap("connect-tap-surface"));
  ASSERT_TRUE(
      app.waitUntil([&] { return app.textOf("dashboard-status-text") == "Connected"; }, 30000));
  EXPECT_EQ(runningSelectorDefault("Proxy"), "auto");
  ASSERT_TRUE(app.tap("connect-tap-surface"));
  EXPECT_TRUE(
      app.waitUntil([&] { return app.textOf("dashboard-status-text") == "Disconnected"; }, 20000));
}

}  // namespace
}  // namespace velmora::e2e
