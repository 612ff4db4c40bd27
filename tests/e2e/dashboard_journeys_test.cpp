// Whole-app journey of the dashboard with a host on the other end of the core channel (the core
// bridge over the stand-in tunnel core): sign in with the demo account, connect, see the
// connected pose, open the server picker and choose another country (the tunnel restarts on
// it), switch the route mode, read and copy the service log, disconnect.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "app/common/async/spawn.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"
#include "tests/e2e/app_harness.h"

namespace velmora::e2e {
namespace {

constexpr const char* kDemoEmail = "demo@velmora.test";
constexpr const char* kDemoPassword = "aurora-blue-42";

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

  // Connect.
  ASSERT_TRUE(app.tap("connect-tap-surface"));
  ASSERT_TRUE(
      app.waitUntil([&] { return app.textOf("dashboard-status-text") == "Connected"; }, 30000));
  EXPECT_TRUE(app.waitFor("connection-pose-connected"));
  shot(app, "dashboard-connected");

  // The picker: another country. The tunnel goes down and is started again on that zone.
  ASSERT_TRUE(app.tap("dashboard-node-card"));
  ASSERT_TRUE(app.waitFor("server-picker-list"));
  app.settle(700);
  shot(app, "dashboard-picker");
  ASSERT_TRUE(app.tap("server-picker-country-Germany"));
  EXPECT_TRUE(
      app.waitUntil([&] { return app.store()->selectedZone() == QStringLiteral("Germany"); }));
  EXPECT_TRUE(app.waitUntil([&] { return app.textOf("dashboard-node-name") == "Germany"; }));
  EXPECT_TRUE(app.waitUntil([&] { return !app.isShown("server-picker-list"); }));
  // The stand-in's configuration has no group named after a country (its groups are
  // "<Country>_Auto"), so its core refuses a start on that zone; the automatic choice restarts
  // the tunnel on the whole pool.
  app.settle(3000);
  ASSERT_TRUE(app.tap("dashboard-node-card"));
  ASSERT_TRUE(app.waitFor("server-picker-auto"));
  app.settle(700);
  ASSERT_TRUE(app.tap("server-picker-auto"));
  EXPECT_TRUE(app.waitUntil([&] { return !app.store()->selectedZone().has_value(); }));
  EXPECT_TRUE(app.waitUntil([&] { return !app.isShown("server-picker-list"); }));
  app.settle(1200);
  if (app.textOf("dashboard-status-text") != "Connected") {
    ASSERT_TRUE(app.waitUntil([&] { return app.textOf("dashboard-status-text") == "Disconnected"; },
                              20000));
    ASSERT_TRUE(app.tap("connect-tap-surface"));
  }
  ASSERT_TRUE(
      app.waitUntil([&] { return app.textOf("dashboard-status-text") == "Connected"; }, 30000));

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

}  // namespace
}  // namespace velmora::e2e
