// Whole-app journeys of the entry and shell: the start against the stand-in through the landing
// checks to the dashboard tab, the guard sending a signed-out user to the login page, the
// language and theme switches rebuilding the shell in place, and one session prompt for several
// rejected requests; the landing with products but no bonuses, and closed while its checks run.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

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
#include "app/tunnel/selection/latency_probe.h"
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

// What reached the stand-in since a mark: "METHOD path" of every request, sorted, and the
// connections the tunnel nodes took (the dashboard's latency pass).
struct Traffic {
  std::vector<std::string> requests;
  int nodeConnections = 0;
};

int nodeConnections() {
  int accepted = 0;
  for (const auto& node : AppHarness::standin().nodes().describe())
    accepted += node.value("accepted", 0);
  return accepted;
}

class TrafficMark {
 public:
  TrafficMark() : nodes_(nodeConnections()) {
    for (const auto& entry : AppHarness::standin().requests().entries())
      seq_ = std::max(seq_, entry.seq);
  }
  // Answered requests only: one still on its way is counted once it is answered.
  Traffic since() const {
    Traffic traffic;
    for (const auto& entry : AppHarness::standin().requests().entries({}, {}, seq_)) {
      if (entry.outcome != "pending") traffic.requests.push_back(entry.method + " " + entry.path);
    }
    std::sort(traffic.requests.begin(), traffic.requests.end());
    traffic.nodeConnections = nodeConnections() - nodes_;
    return traffic;
  }

 private:
  uint64_t seq_ = 0;
  int nodes_ = 0;
};

bool inside(QQuickItem* item, QQuickItem* container) {
  return item && container && (item == container || container->isAncestorOf(item));
}

// The items Tab reaches from the window's start, once round.
std::vector<QQuickItem*> tabChain(QQuickWindow* window) {
  std::vector<QQuickItem*> chain;
  QQuickItem* start = window->contentItem();
  QQuickItem* item = start;
  for (int i = 0; i < 400; ++i) {
    item = item->nextItemInFocusChain(true);
    if (!item || item == start || (!chain.empty() && item == chain.front())) break;
    chain.push_back(item);
  }
  return chain;
}

// The items of the window's accessibility tree that a screen reader reads (those not marked
// invisible).
std::vector<QQuickItem*> readableItems(QQuickWindow* window) {
  std::vector<QQuickItem*> items;
  std::vector<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(window)};
  while (!pending.empty()) {
    QAccessibleInterface* node = pending.back();
    pending.pop_back();
    if (node == nullptr || node->state().invisible) continue;
    if (auto* item = qobject_cast<QQuickItem*>(node->object())) items.push_back(item);
    for (int i = 0; i < node->childCount(); ++i) pending.push_back(node->child(i));
  }
  return items;
}

// A signed-in user going round the three tabs: each tab's page is made once and kept; every
// switch sends what a newly made page sends (the shop's account refresh for a user it has not
// seen, its rules once, the dashboard's latency pass, the bell's unread count); a hidden page is
// out of sight, out of the Tab chain, out of the accessibility tree and has no focus.
TEST(ShellTabJourneys, EachTabPageIsKeptAndEverySwitchSendsWhatANewPageSends) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(app.signInDemo());
  ASSERT_TRUE(app.waitFor("dashboard_page"));
  // The latency pass opens one connection to every node host of the server list (a host that
  // two servers share, once).
  std::set<std::string> hosts;
  for (const auto& server : app.apiProvider()->servers()) {
    const std::string host = selection::LatencyProbe::serverProbeHost(server).toStdString();
    if (AppHarness::standin().nodes().has(host)) hosts.insert(host);
  }
  const int servers = static_cast<int>(hosts.size());
  ASSERT_GT(servers, 0);
  app.settle(2000);

  const std::string bell = "GET /v1/notices/unread-count";
  const std::string member = "GET /v1/member";
  const struct {
    const char* tab;
    const char* page;
    std::vector<std::string> requests;
    bool latencyPass;
  } steps[] = {
      {"shell-tab-1", "shop_page", {member, bell, "GET /v1/public/rule"}, false},
      {"shell-tab-0", "dashboard_page", {bell}, true},
      {"shell-tab-1", "shop_page", {member, bell}, false},
      {"shell-tab-2", "profile_page", {bell}, false},
      {"shell-tab-0", "dashboard_page", {bell}, true},
      {"shell-tab-2", "profile_page", {bell}, false},
      {"shell-tab-1", "shop_page", {member, bell}, false},
  };
  QHash<QString, QPointer<QQuickItem>> pages;
  pages.insert("dashboard_page", app.find("dashboard_page"));
  for (const auto& step : steps) {
    SCOPED_TRACE(step.tab);
    const TrafficMark mark;
    ASSERT_TRUE(app.tap(QString::fromLatin1(step.tab)));
    const QString name = QString::fromLatin1(step.page);
    ASSERT_TRUE(app.waitUntil([&] { return app.isShown(name); }));
    const int nodes = step.latencyPass ? servers : 0;
    EXPECT_TRUE(app.waitUntil([&] {
      const Traffic t = mark.since();
      return t.requests.size() >= step.requests.size() && t.nodeConnections >= nodes;
    }));
    app.settle(800);  // nothing more comes
    std::vector<std::string> expected = step.requests;
    std::sort(expected.begin(), expected.end());
    const Traffic traffic = mark.since();
    EXPECT_EQ(traffic.requests, expected);
    EXPECT_EQ(traffic.nodeConnections, nodes);

    // Made once: the page shown is the one kept since its first showing.
    QQuickItem* shown = app.find(name);
    if (pages.contains(name))
      EXPECT_EQ(shown, pages.value(name).data());
    else
      pages.insert(name, shown);
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
      QQuickItem* page = it.value();
      ASSERT_NE(page, nullptr) << it.key().toStdString();
      if (it.key() == name) continue;
      SCOPED_TRACE(it.key().toStdString());
      EXPECT_FALSE(page->isVisible());
      EXPECT_FALSE(inside(app.window()->activeFocusItem(), page));
      for (QQuickItem* item : tabChain(app.window())) EXPECT_FALSE(inside(item, page));
      for (QQuickItem* item : readableItems(app.window())) EXPECT_FALSE(inside(item, page));
    }
  }
}

// A page left with the focus in it and scrolled down: the focus does not stay behind in the
// hidden page, and the page comes back from its top, as a new page would.
TEST(ShellTabJourneys, AKeptPageKeepsNoFocusAndComesBackFromItsTop) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(app.waitFor("dashboard-refresh"));
  QQuickItem* dashboard = app.find("dashboard_page");
  QQuickItem* scroll = app.findInside("dashboard_page", "refreshable_page_scroll");
  ASSERT_NE(scroll, nullptr);
  scroll->setProperty("contentY", 120);
  QQuickItem* refresh = app.find("dashboard-refresh");
  refresh->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(refresh->hasActiveFocus());
  ASSERT_TRUE(app.tap("shell-tab-1"));
  ASSERT_TRUE(app.waitUntil([&] { return app.isShown("shop_page"); }));
  EXPECT_FALSE(dashboard->isVisible());
  EXPECT_FALSE(inside(app.window()->activeFocusItem(), dashboard));
  ASSERT_TRUE(app.tap("shell-tab-0"));
  ASSERT_TRUE(app.waitUntil([&] { return app.isShown("dashboard_page"); }));
  EXPECT_EQ(app.find("dashboard_page"), dashboard);
  EXPECT_EQ(scroll->property("contentY").toReal(), 0);
}

}  // namespace
}  // namespace velmora::e2e
