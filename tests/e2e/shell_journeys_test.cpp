// Whole-app journeys of the entry and shell: the start against the stand-in through the landing
// checks to the dashboard tab, the guard sending a signed-out user to the login page, the
// language and theme switches rebuilding the shell in place, and one session prompt for several
// rejected requests.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/api/api_client.h"
#include "app/api/service/api_service.h"
#include "app/common/async/spawn.h"
#include "app/common/format/currency_texts.h"
#include "app/common/ui/theme.h"
#include "app/shell/app_root_state.h"
#include "app/shell/app_router.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"
#include "tests/e2e/app_harness.h"

namespace velmora::e2e {
namespace {

bool checkIsGreen(AppHarness& app, const char* id) {
  QQuickItem* icon = app.find(QStringLiteral("landing-check-") + QLatin1String(id));
  return icon && icon->property("ready").toBool();
}

// A request that needs a session, made without one: the API client reports it as a 401.
void requestWithoutSession(AppHarness& app) {
  auto run = [](api::ApiClient* client) -> QCoro::Task<> {
    api::RequestOptions options;
    options.requiresAuth = true;
    co_await client->requestJson(QStringLiteral("/wallet"), QStringLiteral("GET"), options);
  };
  common::spawn(run(&app.service().client()), QStringLiteral("[E2E] wallet request"));
}

TEST(ShellJourneys, TheLandingChecksPassAndTheShellShowsTheDashboardTab) {
  AppHarness app;
  app.start();
  ASSERT_TRUE(app.waitFor("landing-page"));
  EXPECT_TRUE(app.isShown("landing-scene-image"));
  EXPECT_TRUE(app.isShown("landing-hero-image"));
  // Against a reachable service: ready, account, public data (a guest gets a shop), engine.
  EXPECT_TRUE(app.waitUntil(
      [&] {
        return checkIsGreen(app, "app") && checkIsGreen(app, "account") &&
               checkIsGreen(app, "privacy") && checkIsGreen(app, "simulation");
      },
      20000));
  ASSERT_TRUE(app.waitForLocation("/dashboard", 20000));
  ASSERT_TRUE(app.waitFor("shell-page"));
  app.settle();
  EXPECT_FALSE(app.isShown("landing-page"));
  // Wide window: the top bar and the pill with the first tab selected.
  EXPECT_TRUE(app.isShown("brand-tagline"));
  EXPECT_TRUE(app.isShown("shell-tab-pill"));
  EXPECT_TRUE(app.find("shell-tab-0")->property("selected").toBool());
  EXPECT_FALSE(app.find("shell-tab-1")->property("selected").toBool());
  EXPECT_FALSE(app.find("shell-tab-host")->childItems().isEmpty());
  // The title followed the language after the first frame, once.
  EXPECT_EQ(app.titlesSet(), QStringList{"Velmora"});

  ASSERT_TRUE(app.tap("shell-tab-1"));
  EXPECT_TRUE(app.waitForLocation("/shop"));
  EXPECT_TRUE(
      app.waitUntil([&] { return app.find("shell-tab-1")->property("selected").toBool(); }));
}

TEST(ShellJourneys, ASignedOutUserOpeningAnAccountRouteLandsOnTheLoginRoute) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(app.signOutLocally());
  app.push("/wallet");
  ASSERT_TRUE(app.waitForLocation("/login"));
  EXPECT_TRUE(app.waitFor("login_page"));
  // The profile tab stays open to everybody, with its flag.
  app.go("/profile?showLoginGuide=true");
  ASSERT_TRUE(app.waitForLocation("/profile?showLoginGuide=true"));
  EXPECT_EQ(shell::AppRouter::instance()->currentTab(), 2);
}

TEST(ShellJourneys, TheLanguageAndThemeSwitchesRebuildTheShellInPlace) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  app.go("/shop");
  ASSERT_TRUE(app.waitForLocation("/shop"));
  ASSERT_TRUE(app.waitFor("shell-tab-1"));
  const QString englishShop = app.find("shell-tab-1")->property("label").toString();
  EXPECT_EQ(englishShop, "Shop");
  EXPECT_EQ(common::CurrencyTexts::instance()->primaryCurrencyPrefix(), "A$");

  ASSERT_TRUE(app.store()->setAppLanguage("ar"));
  EXPECT_TRUE(app.waitUntil([&] { return app.rootState()->rightToLeft(); }));
  EXPECT_TRUE(app.waitUntil([&] {
    return app.find("shell-tab-1")->property("label").toString() == QStringLiteral("المتجر");
  }));
  // Mirrored: the first tab now stands right of the last.
  EXPECT_TRUE(
      app.waitUntil([&] { return app.find("shell-tab-0")->x() > app.find("shell-tab-2")->x(); }));
  EXPECT_EQ(app.location(), "/shop");
  EXPECT_TRUE(app.waitUntil([&] { return app.titlesSet().size() == 2; }));

  ASSERT_TRUE(app.store()->setThemeMode(state::AppStateStore::Dark));
  EXPECT_TRUE(app.waitUntil([] { return common::Theme::instance()->isDark(); }));
  EXPECT_EQ(app.find("shell-page")->property("color").value<QColor>(),
            common::Theme::instance()->scaffoldBackground());
  EXPECT_EQ(app.location(), "/shop");

  ASSERT_TRUE(app.store()->setThemeMode(state::AppStateStore::Light));
  ASSERT_TRUE(app.store()->setAppLanguage(""));
  EXPECT_TRUE(app.waitUntil([&] { return !app.rootState()->rightToLeft(); }));
}

TEST(ShellJourneys, SeveralRejectedRequestsShowOnePrompt) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(app.waitFor("shell-page"));
  ASSERT_TRUE(app.signOutLocally());
  QSignalSpy prompts(app.rootState(), &shell::AppRootState::sessionPromptRequested);

  for (int i = 0; i < 3; ++i) requestWithoutSession(app);
  ASSERT_TRUE(app.waitFor("session-expired-card"));
  app.settle();
  EXPECT_EQ(prompts.count(), 1);
  // No stored tunnel configuration: no second button.
  EXPECT_FALSE(app.isShown("session-expired-cancel"));

  // While it is open, more 401s show nothing new; after Skip the next one shows it again.
  requestWithoutSession(app);
  app.settle();
  EXPECT_EQ(prompts.count(), 1);
  ASSERT_TRUE(app.tap("session-expired-skip"));
  // Closed once its closing animation has run.
  ASSERT_TRUE(app.waitUntil([&] { return !app.rootState()->sessionPromptShowing(); }));
  EXPECT_FALSE(app.isShown("session-expired-card"));
  EXPECT_FALSE(app.apiProvider()->isLoggedIn());
  requestWithoutSession(app);
  ASSERT_TRUE(app.waitFor("session-expired-card"));
  EXPECT_EQ(prompts.count(), 2);

  // Login Again: signed out locally, then the login page.
  ASSERT_TRUE(app.tap("session-expired-login"));
  EXPECT_TRUE(app.waitForLocation("/login"));
  EXPECT_TRUE(app.waitUntil([&] { return !app.isShown("session-expired-card"); }));
}

}  // namespace
}  // namespace velmora::e2e
