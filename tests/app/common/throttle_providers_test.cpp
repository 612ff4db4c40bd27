/*
 * The tests drive the click throttle on virtual time, the provider registry with small fake
 * QObjects, and the e-mail, environment and link checks with plain values. The throttle, the
 * registry and the link launcher keep state that outlives a test, so the tests clear it around
 * their own use. Time moves only when a test advances it, which makes results at the exact
 * millisecond repeatable. The registry tests compare the addresses that lookups return, so they
 * show which object wins and not what it contains.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>
#include <QStringList>

#include "app/common/providers/click_throttle.h"
#include "app/common/providers/provider_lookup.h"
#include "app/common/providers/url_launcher.h"
#include "app/common/providers/view_helpers.h"
#include "app/common/time/clock.h"

namespace velmora::common {
namespace {

// Each test gets a fresh VirtualTime, but the throttle is reached through static calls and
// remembers accepted taps between tests. SetUp therefore installs the new time source and then
// resets the throttle, so that no tap time measured on an earlier clock is left over.
class ClickThrottleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    time_.install();
    ClickThrottle::reset();
  }
  VirtualTime time_;
};

// Taps fall at 0, 499, 500, 750, 999, 1000 and 11000 ms. The one at 500 passes because the
// interval is over once exactly 500 ms have gone by. It starts a new interval, so 750 and 999 are
// refused and 1000 passes. Had the refused tap at 499 restarted the wait, 500 would fail.
TEST_F(ClickThrottleTest, RefusesWithinTheIntervalOfTheLastAcceptedTap) {
  struct Step {
    int64_t advanceMs;
    bool allowed;
  };
  // 500 ms key: refused taps do not extend the interval.
  const Step steps[] = {{0, true},    {499, false}, {1, true},     {250, false},
                        {249, false}, {1, true},    {10'000, true}};
  int i = 0;
  for (const auto& s : steps) {
    time_.advanceMillis(s.advanceMs);
    EXPECT_EQ(ClickThrottle::allow(QStringLiteral("login_button")), s.allowed) << "step " << i;
    ++i;
  }
}

// The interval belongs to the call, with 500 ms when none is given. At 999 ms product_card_1 is
// free again while resend_code_button, asked with 1000, still has one millisecond to wait.
TEST_F(ClickThrottleTest, KeysAndIntervalsAreIndependent) {
  EXPECT_TRUE(ClickThrottle::allow(QStringLiteral("product_card_1")));
  EXPECT_TRUE(ClickThrottle::allow(QStringLiteral("product_card_2")));
  EXPECT_FALSE(ClickThrottle::allow(QStringLiteral("product_card_1")));
  EXPECT_TRUE(ClickThrottle::allow(QStringLiteral("resend_code_button"), 1000));
  time_.advanceMillis(999);
  EXPECT_FALSE(ClickThrottle::allow(QStringLiteral("resend_code_button"), 1000));
  EXPECT_TRUE(ClickThrottle::allow(QStringLiteral("product_card_1")));
  time_.advanceMillis(1);
  EXPECT_TRUE(ClickThrottle::allow(QStringLiteral("resend_code_button"), 1000));
}

TEST_F(ClickThrottleTest, SettingTheWallClockBackDoesNotBlockAKey) {
  EXPECT_TRUE(ClickThrottle::allow(QStringLiteral("support_submit"), 1000));
  // Measured on the wall clock, the time since the first tap would be -3,599,000 ms after the next
  // advance, and the key would stay blocked for about an hour. The tap passes only if elapsed time
  // does not follow the wall clock.
  time_.setNowMicros(time_.nowMicros() - 3'600'000'000LL);  // an hour back
  time_.advanceMillis(1000);
  EXPECT_TRUE(ClickThrottle::allow(QStringLiteral("support_submit"), 1000));
}

// Stand-ins with the shape of the app's providers.
class FakeApiProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap currentUser READ currentUser NOTIFY changed)
  Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY changed)
 public:
  using QObject::QObject;
  QVariantMap currentUser() const { return {}; }
  bool isLoggedIn() const { return false; }
 signals:
  // Nothing emits this signal. It is declared because a notify signal on the properties is part of
  // the shape that a lookup recognises.
  void changed();
};

// Shares no property with FakeApiProvider, so both kinds can be registered on one item and each
// lookup must still pick its own.
class FakeQrkProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed)
  Q_PROPERTY(QStringList logLines READ logLines NOTIFY changed)
 public:
  using QObject::QObject;
  QString status() const { return QStringLiteral("STOPPED"); }
  QColor statusColor() const { return Qt::gray; }
  QStringList logLines() const { return {}; }
 signals:
  void changed();
};

// Has the properties but no change signal: not a provider.
class SilentApi : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap currentUser READ currentUser CONSTANT)
  Q_PROPERTY(bool isLoggedIn READ isLoggedIn CONSTANT)
 public:
  using QObject::QObject;
  QVariantMap currentUser() const { return {}; }
  bool isLoggedIn() const { return true; }
};

// The registry is a single process-wide instance that holds pointers to objects living on a test's
// stack. Clearing before and after each test keeps registrations from leaking into the next one.
class ProvidersTest : public ::testing::Test {
 protected:
  void SetUp() override { Providers::instance()->clear(); }
  void TearDown() override { Providers::instance()->clear(); }
  Providers& providers() { return *Providers::instance(); }
};

// The lookup starts at the given item and climbs its visual parents until one has a matching
// provider, then falls back to the one registered without an item. From button it reaches page
// first, so pageScoped hides rootScoped and appWide. The item elsewhere has no parent and a null
// item has no chain, so both get appWide.
TEST_F(ProvidersTest, NearestScopedProviderWinsThenTheAppWideOne) {
  QQuickItem root;
  QQuickItem page;
  page.setParentItem(&root);
  QQuickItem button;
  button.setParentItem(&page);
  QQuickItem elsewhere;

  FakeApiProvider appWide, pageScoped, rootScoped;
  FakeQrkProvider qrk;
  providers().provide(&appWide);
  providers().provide(&rootScoped, &root);
  providers().provide(&pageScoped, &page);
  providers().provide(&qrk);

  EXPECT_EQ(providers().findApiProvider(&button), &pageScoped);
  EXPECT_EQ(providers().findApiProvider(&root), &rootScoped);
  EXPECT_EQ(providers().findApiProvider(&elsewhere), &appWide);
  EXPECT_EQ(providers().findQrkProvider(&button), &qrk);
  EXPECT_EQ(providers().findSettingsProvider(&button), nullptr);
  EXPECT_EQ(providers().findApiProvider(nullptr), &appWide);

  // With page's provider gone, the search from button climbs one level further and stops at root,
  // before the app-wide fallback.
  providers().withdraw(&pageScoped);
  EXPECT_EQ(providers().findApiProvider(&button), &rootScoped);
}

// Both objects sit directly on page, yet neither answers the API lookup: one lacks the notify
// signal and the other lacks the properties. The search must pass over them and still find the
// app-wide temporary object.
TEST_F(ProvidersTest, ObjectsOfTheWrongShapeOrGoneAreSkipped) {
  QQuickItem page;
  SilentApi silent;
  FakeQrkProvider qrk;
  providers().provide(&silent, &page);
  providers().provide(&qrk, &page);
  EXPECT_EQ(providers().findApiProvider(&page), nullptr);
  {
    FakeApiProvider temporary;
    providers().provide(&temporary);
    EXPECT_EQ(providers().findApiProvider(&page), &temporary);
  }
  EXPECT_EQ(providers().findApiProvider(&page), nullptr);  // destroyed: no dangling result
}

TEST(ViewHelpersTest, EmailTestIsAPlainAtSignCheck) {
  EXPECT_TRUE(looksLikeEmail(QStringLiteral("@")));
  EXPECT_TRUE(looksLikeEmail(QStringLiteral("name@")));
  EXPECT_TRUE(looksLikeEmail(QStringLiteral("a@b.c")));
  EXPECT_FALSE(looksLikeEmail(QStringLiteral("username")));
  EXPECT_FALSE(looksLikeEmail(QString()));
}

// The variable is set and unset between calls, so the function has to read it on each call and not
// keep its first answer.
TEST(ViewHelpersTest, TestEnvironmentFollowsTheTestRunVariable) {
  qunsetenv(kTestRunVariable);
  EXPECT_TRUE(isOutsideTestEnvironment());
  qputenv(kTestRunVariable, "1");
  EXPECT_FALSE(isOutsideTestEnvironment());
  qunsetenv(kTestRunVariable);
}

// What may leave the app for the browser: plain https addresses; of those the service hands us,
// none that points at this machine or names an address instead of a host.
TEST(UrlLauncherTest, ServiceLinksMustNameAPublicHost) {
  // The app column is the looser check and the service column adds the host rules, so no row is
  // true for service and false for app. In the fifth row the text before the @ is user
  // information, and the real host is what follows it. The rows with 127.1 and 2130706433 are
  // other spellings of the loopback address.
  const struct {
    const char* url;
    bool app;
    bool service;
  } rows[] = {
      {"https://pay.velmora.example/checkout/12", true, true},
      {"https://wa.me/?text=hi", true, true},
      {"http://pay.velmora.example/", false, false},
      {"https://user:pw@evil.example/", false, false},
      {"https://pay.velmora.example@evil.example/", false, false},
      {"https://127.0.0.1:631/", true, false},
      {"https://127.1/", true, false},
      {"https://2130706433/", true, false},
      {"https://[::1]/", true, false},
      {"https://10.0.0.1/admin", true, false},
      {"https://localhost/", true, false},
      {"https://LOCALHOST./", true, false},
      {"https://printer.localhost/", true, false},
  };
  for (const auto& r : rows) {
    const QString url = QString::fromLatin1(r.url);
    EXPECT_EQ(UrlLauncher::isLaunchable(url), r.app) << r.url;
    EXPECT_EQ(UrlLauncher::isLaunchableServiceLink(url), r.service) << r.url;
  }
  // The launcher is shared, so its record is emptied before and after use. The refused link must
  // leave no entry: only the accepted one is in the list.
  auto& launcher = UrlLauncher::instance();
  launcher.clearRecorded();
  EXPECT_FALSE(launcher.launchServiceLink(QStringLiteral("https://127.0.0.1:631/")));
  EXPECT_TRUE(launcher.launchServiceLink(QStringLiteral("https://pay.velmora.example/1")));
  EXPECT_EQ(launcher.recorded(), QStringList{QStringLiteral("https://pay.velmora.example/1")});
  launcher.clearRecorded();
}

}  // namespace
}  // namespace velmora::common

#include "throttle_providers_test.moc"
