// The route table and its guard, as the screens use them through Navigation: every location of
// the table signed in and signed out, the query flags, the redirect, unknown paths, and the
// stack of pushed pages with their results.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QSignalSpy>
#include <QVariant>

#include "app/common/providers/app_navigation.h"
#include "app/common/providers/provider_lookup.h"
#include "app/shell/app_router.h"
#include "app/shell/route_table.h"

namespace velmora::shell {
namespace {

// Looks like the app-state provider to the look-up: a change signal, a user and the flag.
class FakeApiProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariant currentUser READ currentUser NOTIFY changed)
  Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY changed)
 public:
  // A plain flag: setting it emits nothing, so the tests rely on the guard reading the provider's
  // present state when a navigation is asked for, not on a change signal.
  bool signedIn = false;
  QVariant currentUser() const { return signedIn ? QVariant(QVariantMap{{"id", 1}}) : QVariant(); }
  bool isLoggedIn() const { return signedIn; }
 signals:
  void changed();
};

class RouterTest : public ::testing::Test {
 protected:
  // The router is one object for the whole process and outlives the fixture, so its stack has to
  // be reset around each test or pages of the last test would still be on it.
  AppRouter& router = *AppRouter::instance();
  QObject scope;
  FakeApiProvider api;
  // Records the operations the router emits, in order. Tests clear it after their opening
  // navigation, so that ops[0] is the step under test.
  std::vector<QVariantMap> ops;
  QMetaObject::Connection opConnection;

  void SetUp() override {
    router.reset();
    // The guard looks the provider up from the root view's item; here, from the scope.
    router.setGuardContext(&scope);
    // Provided under the same scope object that the guard context names; under another scope the
    // guard's look-up would have no reason to find it.
    common::Providers::instance()->provide(&api, &scope);
    common::Navigation::instance()->setBackend(&router);
    opConnection = QObject::connect(&router, &AppRouter::operation,
                                    [this](const QVariantMap& op) { ops.push_back(op); });
  }
  void TearDown() override {
    // The lambda captures this fixture and was connected without a context object, so Qt would not
    // drop it when the fixture is destroyed. It goes before the reset, which keeps the reset's own
    // operations out too.
    QObject::disconnect(opConnection);
    // One test has already withdrawn the provider by the time this runs, so a second withdrawal
    // must do no harm.
    common::Providers::instance()->withdraw(&api);
    router.reset();
    common::Navigation::instance()->setBackend(nullptr);
  }
  // Lets the guard's follow-up navigation run.
  void settle() {
    // More than one pass, because an event handled in one pass may queue a further one.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // The top page is the last entry, at depth() - 1, so the stack must hold at least one page when
  // this is called.
  QVariantMap topFlags() const { return router.entryAt(router.depth() - 1).value("flags").toMap(); }
  QString topRoute() const { return router.entryAt(router.depth() - 1).value("route").toString(); }
};

// The end location and the route name are kept apart because they can differ: signed in,
// /no-such-page keeps its location while the route shown is not-found.
struct GoCase {
  const char* location;
  bool signedIn;
  const char* endsAt;  // the location after the guard and the redirect
  const char* route;   // the route name shown
};

TEST_F(RouterTest, EveryLocationSignedInAndOut) {
  // Signed out, /no-such-page ends at the login, so the guard decides before the not-found page
  // does. /about is redirected to the dashboard in both states, and a query, as in /wallet?tab=1,
  // does not change the guard's answer.
  const GoCase cases[] = {
      {"/", false, "/", "landing"},
      {"/login", false, "/login", "login"},
      {"/register", false, "/register", "register"},
      {"/dashboard", false, "/dashboard", "dashboard"},
      {"/shop", false, "/shop", "shop"},
      {"/profile", false, "/profile", "profile"},
      {"/about", false, "/dashboard", "dashboard"},
      {"/wallet", false, "/login", "login"},
      {"/order", false, "/login", "login"},
      {"/device", false, "/login", "login"},
      {"/referral", false, "/login", "login"},
      {"/notices", false, "/login", "login"},
      {"/support", false, "/login", "login"},
      {"/user", false, "/login", "login"},
      {"/no-such-page", false, "/login", "login"},
      {"/wallet?tab=1", false, "/login", "login"},
      {"/wallet", true, "/wallet", "wallet"},
      {"/order", true, "/order", "order"},
      {"/device", true, "/device", "device"},
      {"/referral", true, "/referral", "referral"},
      {"/notices", true, "/notices", "notices"},
      {"/support", true, "/support", "support"},
      {"/user", true, "/user", "user"},
      {"/about", true, "/dashboard", "dashboard"},
      {"/shop", true, "/shop", "shop"},
      {"/no-such-page", true, "/no-such-page", "not-found"},
  };
  for (const GoCase& c : cases) {
    SCOPED_TRACE(std::string(c.location) + (c.signedIn ? " signed in" : " signed out"));
    router.reset();
    // Puts the landing under every row, so that a row ending elsewhere got there by its own
    // navigation.
    router.go("/");
    api.signedIn = c.signedIn;
    // Goes through Navigation and not the router directly, which also covers the backend set in
    // SetUp.
    common::Navigation::instance()->go(c.location);
    settle();
    EXPECT_EQ(router.location(), c.endsAt);
    EXPECT_EQ(topRoute(), c.route);
    // A go replaces the page instead of stacking on it, and so does the guard's way to the login.
    EXPECT_EQ(router.depth(), 1);
  }
}

TEST_F(RouterTest, WithoutAProviderProtectedPathsCountAsSignedOut) {
  common::Providers::instance()->withdraw(&api);
  // An open page first, so the router has somewhere to be when the guard refuses the next go.
  router.go("/dashboard");
  router.go("/wallet");
  settle();
  EXPECT_EQ(router.location(), "/login");
}

struct FlagCase {
  const char* location;
  const char* flag;
  bool value;
};

TEST_F(RouterTest, QueryFlagsAreExactTexts) {
  const FlagCase cases[] = {
      {"/register?from=purchase", "fromPurchase", true},
      {"/register?from=Purchase", "fromPurchase", false},
      {"/register?from=purchases", "fromPurchase", false},
      {"/register?other=purchase", "fromPurchase", false},
      {"/register", "fromPurchase", false},
      {"/profile?showLoginGuide=true", "showLoginGuide", true},
      {"/profile?showLoginGuide=TRUE", "showLoginGuide", false},
      {"/profile?showLoginGuide=1", "showLoginGuide", false},
      {"/profile", "showLoginGuide", false},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.location);
    router.reset();
    router.go(c.location);
    settle();
    // The location keeps its query as given, even when the flag's text is not accepted.
    ASSERT_EQ(router.location(), c.location);
    EXPECT_EQ(topFlags().value(c.flag).toBool(), c.value);
    // A missing key would read as false as well; the size shows that the flag is in the map even
    // when it is off.
    EXPECT_EQ(topFlags().size(), 1);
  }
}

TEST_F(RouterTest, TabsSwapInsideTheShellWithoutAnimation) {
  router.go("/dashboard");
  ops.clear();
  router.go("/shop");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].value("op"), "tab");
  EXPECT_EQ(ops[0].value("transition"), "none");
  EXPECT_EQ(router.currentTab(), 1);
  // The same tab at a new location: its flags are set again on the page.
  router.go("/profile");
  ops.clear();
  // Only the query changes and the tab stays 2, so the router reports new flags for the page
  // instead of a tab swap.
  router.go("/profile?showLoginGuide=true");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].value("op"), "flags");
  EXPECT_TRUE(ops[0].value("page").toMap().value("flags").toMap().value("showLoginGuide").toBool());
  EXPECT_EQ(router.currentTab(), 2);
}

TEST_F(RouterTest, PushedPagesSlideOverTheShellAndHandBackTheirResult) {
  api.signedIn = true;
  router.go("/profile");
  ops.clear();
  QVariant result;
  int closed = 0;
  // Counting the calls catches a result delivered twice, which the stored value alone would not
  // show.
  router.push("/wallet", [&](const QVariant& r) {
    result = r;
    ++closed;
  });
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].value("op"), "push");
  EXPECT_EQ(ops[0].value("transition"), "slide");
  EXPECT_EQ(router.depth(), 2);
  EXPECT_EQ(router.location(), "/wallet");
  // The location follows the top page, while the shell keeps the tab underneath, so the profile
  // tab stays marked.
  EXPECT_EQ(router.shellLocation(), "/profile");
  EXPECT_EQ(router.currentTab(), 2);
  EXPECT_TRUE(router.canPop());

  // The callback has run by the time pop returns, so no event loop pass is needed before the
  // checks.
  common::Navigation::instance()->pop(QVariantMap{{"done", true}});
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(result.toMap().value("done").toBool());
  EXPECT_EQ(ops.back().value("op"), "pop");
  EXPECT_EQ(ops.back().value("transition"), "slide");
  EXPECT_EQ(router.location(), "/profile");
  EXPECT_FALSE(router.canPop());
  // Nothing to pop below the last page.
  router.pop({});
  EXPECT_EQ(router.depth(), 1);
}

// A page opened with a go stands alone: back leads to the tab the go left, or, when it left
// none, to the dashboard; the shell's tabs and the landing have no back.
TEST_F(RouterTest, BackFromAPageThatStandsAloneLeadsToATab) {
  api.signedIn = true;
  // With /profile, /notices, /support, back skips /notices, because the second go replaced it.
  // After /profile?showLoginGuide=true it leads to plain /profile: the query is not brought back.
  const struct {
    std::vector<const char*> goes;
    const char* back;  // where back leads; nullptr: nowhere
  } cases[] = {
      {{"/shop", "/notices"}, "/shop"},
      {{"/profile?showLoginGuide=true", "/wallet"}, "/profile"},
      {{"/profile", "/notices", "/support"}, "/profile"},
      {{"/notices"}, "/dashboard"},
      {{"/"}, nullptr},
      {{"/shop"}, nullptr},
  };
  for (const auto& c : cases) {
    router.reset();
    for (const char* location : c.goes) router.go(location);
    ops.clear();
    common::Navigation::instance()->pop();
    // Where back leads nowhere, the pop must emit no operation at all.
    if (c.back == nullptr) {
      EXPECT_TRUE(ops.empty()) << c.goes.back();
      continue;
    }
    EXPECT_EQ(router.location(), c.back) << c.goes.back();
    EXPECT_EQ(router.depth(), 1);
    ASSERT_EQ(ops.size(), 1u);
    // Nothing lies under the page to pop to, so the tab takes its place through a reset; the back
    // flag marks the direction.
    EXPECT_EQ(ops[0].value("op"), "reset");
    EXPECT_TRUE(ops[0].value("back").toBool());
    EXPECT_EQ(ops[0].value("transition"), "slide");
  }
}

TEST_F(RouterTest, AGoOverPushedPagesClosesThemWithoutAResult) {
  api.signedIn = true;
  router.go("/profile");
  std::vector<QVariant> results;
  router.push("/wallet", [&](const QVariant& r) { results.push_back(r); });
  router.push("/order", [&](const QVariant& r) { results.push_back(r); });
  ops.clear();
  router.go("/shop");
  EXPECT_EQ(router.depth(), 1);
  EXPECT_EQ(router.location(), "/shop");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].value("op"), "tab");
  // Depth 3 is the shell and two pushed pages. One tab operation with popAbove 2 closes both,
  // instead of two pops and a tab swap.
  EXPECT_EQ(ops[0].value("popAbove"), 2);
  ASSERT_EQ(results.size(), 2u);
  // Both callers still get their answer, an invalid QVariant, so neither is left waiting for a
  // page that is gone.
  EXPECT_FALSE(results[0].isValid());
  EXPECT_FALSE(results[1].isValid());
}

TEST_F(RouterTest, ARefusedPushAnswersAtOnceAndGoesToLogin) {
  router.go("/dashboard");
  int closed = 0;
  // Starts as a valid value, so an invalid one afterwards proves that the callback wrote it.
  QVariant result = "untouched";
  router.push("/wallet", [&](const QVariant& r) {
    result = r;
    ++closed;
  });
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(result.isValid());
  // The user stays where they were until the follow-up runs.
  EXPECT_EQ(router.location(), "/dashboard");
  // The move to the login is queued, not done inside push, so it shows only after the event loop
  // has run.
  settle();
  EXPECT_EQ(router.location(), "/login");
  EXPECT_EQ(router.depth(), 1);
}

TEST_F(RouterTest, RoutesFadeOrSlideAsTheTableSays) {
  // Signed out, the guard would refuse the protected pages and no push operation would be there to
  // read.
  api.signedIn = true;
  const std::pair<const char*, const char*> cases[] = {
      {"/", "fade"},         {"/login", "fade"},   {"/register", "fade"},  {"/wallet", "slide"},
      {"/order", "slide"},   {"/device", "slide"}, {"/referral", "slide"}, {"/notices", "slide"},
      {"/support", "slide"}, {"/user", "slide"},
  };
  for (const auto& [location, transition] : cases) {
    SCOPED_TRACE(location);
    router.reset();
    router.go("/dashboard");
    ops.clear();
    // The callback may be empty when the caller wants no result.
    router.push(location, {});
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].value("transition"), transition);
  }
}

// The match is on the start of the text, not on whole segments: /profiles gives 2 like /profile,
// and /shop/x gives 1. Paths that match no tab, such as /about, give 0.
TEST(RouteTableTest, TabOfAPath) {
  const std::pair<const char*, int> cases[] = {
      {"/dashboard", 0}, {"/shop", 1}, {"/shop/x", 1}, {"/profile", 2},
      {"/profiles", 2},  {"/", 0},     {"/about", 0},
  };
  for (const auto& [path, tab] : cases) EXPECT_EQ(tabForPath(path), tab) << path;
  EXPECT_EQ(tabForPath(Location::parse("/profile?showLoginGuide=true").path), 2);
}

}  // namespace
}  // namespace velmora::shell

#include "router_test.moc"
