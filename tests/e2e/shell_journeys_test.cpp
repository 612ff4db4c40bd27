// Whole-app journeys of the entry and shell: the start against the stand-in through the landing
// checks to the dashboard tab, the guard sending a signed-out user to the login page, the
// language and theme switches rebuilding the shell in place, and one session prompt for several
// rejected requests; the landing with products but no bonuses, and closed while its checks run.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/api/api_client.h"
#include "app/api/service/api_service.h"
#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"
#include "app/common/format/currency_texts.h"
#include "app/common/ui/theme.h"
#include "app/shell/app_root_state.h"
#include "app/shell/app_router.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"
#include "tests/e2e/app_harness.h"
#include "tools/operator-standin/standin.h"

namespace velmora::e2e {
namespace {

bool checkIsGreen(AppHarness& app, const char* id) {
  QQuickItem* icon = app.find(QStringLiteral("landing-check-") + QLatin1String(id));
  return icon && icon->property("ready").toBool();
}

// Requests that reached the stand-in with that method and path, and how far each got.
std::vector<standin::LoggedRequest> requestsTo(const char* method, const char* path) {
  std::vector<standin::LoggedRequest> out;
  for (auto& entry : AppHarness::standin().requests().entries(std::string(standin::kApiHost), path))
    if (entry.method == method) out.push_back(std::move(entry));
  return out;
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
  // The package's version, without its build number.
  EXPECT_TRUE(app.waitUntil([&] {
    return app.textOf("landing-version") == "v" + shell::packageVersion().section('+', 0, 0);
  }));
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

// The shop answers its products but an empty bonus list: the public-data check stays waiting,
// the account check turns green, and the landing still leaves for the dashboard.
TEST(ShellJourneys, WithProductsButNoBonusesThePublicDataCheckStaysWaiting) {
  HarnessOptions options;
  options.prepareStandin = [](standin::OperatorStandin& standin) {
    standin.faults().set(
        {std::string(standin::kApiHost), "GET", "/v1/bonus",
         standin::textFault(200, R"({"code":0,"message":"ok","data":[]})", "application/json")});
  };
  AppHarness app(options);
  app.start();
  ASSERT_TRUE(app.waitFor("landing-page"));
  bool accountGreen = false, privacyGreen = false, productsShown = false;
  ASSERT_TRUE(app.waitUntil(
      [&] {
        if (app.location() == QStringLiteral("/dashboard")) return true;
        accountGreen = accountGreen || checkIsGreen(app, "account");
        privacyGreen = privacyGreen || checkIsGreen(app, "privacy");
        const common::Json& products = app.apiProvider()->products();
        productsShown = products.is_array() && !products.empty();
        return false;
      },
      30000));
  EXPECT_TRUE(accountGreen);
  EXPECT_TRUE(productsShown);
  EXPECT_FALSE(privacyGreen);
  // The list was asked for (as the guest the landing made) and came back empty.
  const auto asked = requestsTo("GET", "/v1/bonus");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front().status, 200);
  EXPECT_TRUE(app.apiProvider()->bonuses().empty());
  EXPECT_TRUE(app.apiProvider()->isLoggedIn());
}

// The landing waits on a start-up run that hangs on the bootstrap; meanwhile the app goes
// elsewhere and the landing page is closed. Once the run ends, the closed landing's checks end
// with it: no crash and no late trip to the dashboard.
TEST(ShellJourneys, ALandingClosedWhileItsChecksRunNeverNavigatesLater) {
  HarnessOptions options;
  options.prepareStandin = [](standin::OperatorStandin& standin) {
    standin.faults().set(
        {std::string(standin::kApiHost), "POST", "/v1/bootstrap", standin::holdFault()});
  };
  AppHarness app(options);
  app.start();
  ASSERT_TRUE(app.waitFor("landing-page"));
  ASSERT_TRUE(app.waitUntil([] {
    const auto held = requestsTo("POST", "/v1/bootstrap");
    return !held.empty() && held.back().outcome == "pending";
  }));
  ASSERT_TRUE(app.waitUntil([&] { return checkIsGreen(app, "app"); }));
  EXPECT_FALSE(checkIsGreen(app, "account"));
  const common::SharedFuture<bool> run = app.service().runStartupOnce();
  ASSERT_FALSE(run.isReady());

  app.go("/login");
  ASSERT_TRUE(app.waitForLocation("/login"));
  ASSERT_TRUE(app.waitUntil([&] { return app.find("landing-page") == nullptr; }));

  AppHarness::standin().faults().clear();
  AppHarness::standin().releaseHeld();
  ASSERT_TRUE(app.waitUntil([&] { return run.isReady(); }, 20000));
  // Longer than the zero-delay timer and the fade after it.
  app.settle(1500);
  EXPECT_EQ(app.location(), "/login");
  EXPECT_TRUE(app.isShown("login_page"));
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
  // The switch cross-fades from a picture of the old look, which then goes.
  QQuickItem* fade = app.find("theme-fade");
  ASSERT_NE(fade, nullptr);
  EXPECT_TRUE(fade->isVisible());
  EXPECT_TRUE(app.waitUntil([&] { return !fade->isVisible(); }));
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

// The bell opens the notices in place of the shell: there is no page under them, and their back
// button leads to the tab the user came from. Every other page a go can open does the same.
TEST(ShellJourneys, BackFromAPageOpenedInPlaceOfTheShellReturnsToTheTab) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(app.tap("shell-tab-2"));
  ASSERT_TRUE(app.waitForLocation("/profile"));
  ASSERT_TRUE(app.waitFor("notice-bell-button"));
  ASSERT_TRUE(app.tap("notice-bell-button"));
  ASSERT_TRUE(app.waitForLocation("/notices"));
  ASSERT_TRUE(app.waitFor("notices-page"));
  app.settle();
  EXPECT_FALSE(app.isShown("shell-page"));
  ASSERT_TRUE(app.tap("notice-back-button"));
  EXPECT_TRUE(app.waitForLocation("/profile"));
  EXPECT_TRUE(
      app.waitUntil([&] { return app.isShown("shell-page") && !app.isShown("notices-page"); }));
  EXPECT_TRUE(app.find("shell-tab-2")->property("selected").toBool());

  const struct {
    const char* location;
    const char* page;
    const char* back;
  } pages[] = {
      {"/support", "support-page", "support-back-button"},
      {"/wallet", "wallet-page", "wallet-back-button"},
      {"/order", "orders-page", "orders-back-button"},
      {"/referral", "referral-page", "referral-back-button"},
      {"/device", "devices_page", "devices_back"},
      {"/user", "user_page", "user_back"},
  };
  ASSERT_TRUE(app.tap("shell-tab-1"));
  ASSERT_TRUE(app.waitForLocation("/shop"));
  for (const auto& p : pages) {
    SCOPED_TRACE(p.location);
    app.go(QString::fromLatin1(p.location));
    ASSERT_TRUE(app.waitFor(QString::fromLatin1(p.page)));
    app.settle();
    ASSERT_TRUE(app.tap(QString::fromLatin1(p.back)));
    EXPECT_TRUE(app.waitForLocation("/shop"));
    EXPECT_TRUE(app.waitUntil([&] { return app.isShown("shell-page"); }));
  }

  // Straight from one lone page to another, with no tab left in between: still the last tab.
  app.go("/notices");
  ASSERT_TRUE(app.waitFor("notices-page"));
  app.go("/wallet");
  ASSERT_TRUE(app.waitFor("wallet-page"));
  app.settle();
  ASSERT_TRUE(app.tap("wallet-back-button"));
  EXPECT_TRUE(app.waitForLocation("/shop"));
}

}  // namespace
}  // namespace velmora::e2e
