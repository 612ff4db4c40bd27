// The profile side's state classes against the operator stand-in over HTTPS, in virtual time:
// the devices page (count, limit, removal), the speed rating, the profile page (the account
// card, the hidden taps, the refresh, the logout, the legal documents, the support badge) and
// the user page with the account deletion flows.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/app_navigation.h"
#include "app/common/providers/click_throttle.h"
#include "app/common/providers/provider_lookup.h"
#include "app/common/providers/url_launcher.h"
#include "app/screens/account/account_rules.h"
#include "app/screens/account/devices_page_state.h"
#include "app/screens/account/profile/profile_page_state.h"
#include "app/screens/account/speed_rating_state.h"
#include "app/screens/account/user_page_state.h"
#include "tests/app/state/provider_fixture.h"

// A statically linked QML plugin has to be imported by name, or the "import Velmora.L10n" in
// SetUp() would not resolve and the view could not be created.
Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)

namespace velmora::account {
namespace {

using state::testing::ProviderTest;
namespace si = velmora::standin;
using common::Json;

// Every text the message bar was asked to show, in order. A bar that follows another only
// shows once the one before has gone, so the log clears the bar after each new text.
struct MessageLog {
  QStringList seen;
  // Kept so that the destructor, or a test that needs the bar left alone, can cut the link.
  QMetaObject::Connection connection;
  // The bar is reset before connecting, so a text left over from earlier steps is not logged. A
  // test therefore creates its log just before the action whose texts it checks.
  MessageLog() {
    auto* m = common::QrkMessenger::instance();
    m->reset();
    // The lambda captures this log but is connected without a context object, so nothing would
    // drop it when the log dies. Without the disconnect in the destructor, the next change would
    // write into a dead object.
    connection = QObject::connect(m, &common::QrkMessenger::changed, [this, m] {
      const QString text = m->barMessage();
      // A change that leaves the bar empty, as clearing it does, is no text and is skipped.
      if (text.isEmpty()) return;
      seen.push_back(text);
      // The reset is queued so that it runs after the messenger has finished the change it is
      // reporting. The event loop must therefore turn before a waiting text can follow.
      QMetaObject::invokeMethod(
          m, [m] { m->reset(); }, Qt::QueuedConnection);
    });
  }
  ~MessageLog() { QObject::disconnect(connection); }
  bool contains(const QString& text) const { return seen.contains(text); }
};

class ProfileStateTest : public ProviderTest {
 public:
  QQmlEngine engine;
  std::unique_ptr<QObject> view;

  // The base goes first because its provider and appStore are handed on below. The messenger, the
  // providers, the navigation, the throttle and the launcher are shared by the whole process, so
  // what an earlier test left in them is cleared here.
  void SetUp() override {
    ProviderTest::SetUp();
    QQmlComponent component(&engine);
    // The bare item stands in for a page: it carries the catalogue as its l10n property and is
    // registered below as the messenger's root.
    component.setData("import QtQuick\nimport Velmora.L10n\nItem { property var l10n: L10n }",
                      QUrl("qrc:/profile_state_test_view.qml"));
    view.reset(component.create());
    // create() returns null when the QML does not load, and the component then holds the reason,
    // which is printed here.
    ASSERT_TRUE(view) << component.errorString().toStdString();
    common::Providers::instance()->provide(provider.get());
    common::Providers::instance()->provide(appStore.get());
    common::QrkMessenger::instance()->reset();
    common::QrkMessenger::instance()->registerRoot(view.get());
    common::Navigation::instance()->clearRecorded();
    // Without this, a tap in the previous test could still be throttling the first tap of this
    // one.
    common::ClickThrottle::reset();
    common::UrlLauncher::instance().clearRecorded();
  }

  // The provider registry holds plain pointers to provider and appStore, so it is emptied before
  // the base tears down. The view, which was the messenger's root, goes last.
  void TearDown() override {
    common::QrkMessenger::instance()->reset();
    common::Providers::instance()->clear();
    ProviderTest::TearDown();
    view.reset();
  }

  template <typename State>
  std::unique_ptr<State> attached() {
    auto s = std::make_unique<State>();
    // Made in the view's engine, as its page would make it: the catalogue is the engine's.
    QQmlEngine::setContextForObject(s.get(), engine.rootContext());
    // Provider and store are set before attach(), so the state has both when it starts. The caller
    // owns the result, and a page held in a test body is gone before TearDown() runs.
    s->setApi(provider.get());
    s->setStore(appStore.get());
    s->attach();
    return s;
  }

  QStringList navigation() const { return common::Navigation::instance()->recorded(); }

  // Moves on until `done`, at least `ms` of virtual time.
  void pass(int64_t ms) {
    // Time moves in steps of 10 ms and is rounded up, so pass(95) moves 100 ms. Events are drained
    // after each step, which lets a timer that is started by another one expire within the same
    // call.
    for (int64_t t = 0; t < ms; t += 10) {
      time->advanceMillis(10);
      api::testing::drainEvents();
    }
  }
};

// ---- devices ----

TEST_F(ProfileStateTest, TheDevicesPageCountsAgainstTheLimitAndRemovesAnotherDevice) {
  startUp();
  signInDemo();
  auto page = attached<DevicesPageState>();
  // Rows alone are not enough to go on: the load must also have ended, so that the count taken
  // next does not change under the test.
  ASSERT_TRUE(driveUntil([&] { return page->deviceCount() > 0 && !provider->isLoading(); }));
  const int before = page->deviceCount();
  EXPECT_EQ(page->countText(),
            QString::number(before) + " / " + QString::number(provider->deviceLimit()));
  // This is a copy, so the iterators found in it stay valid while the removal below changes the
  // provider's own list.
  const Json rows = provider->devices();
  auto isCurrent = [](const Json& d) { return d.value("is_current", false); };
  auto current = std::find_if(rows.begin(), rows.end(), isCurrent);
  ASSERT_NE(current, rows.end());
  EXPECT_EQ(current->value("name", ""), "state-test");

  MessageLog messages;
  // An empty serial is told apart from an unknown one: this text differs from the "Device not
  // found" at the end.
  drive(page->removeDeviceTask(""));
  EXPECT_TRUE(messages.contains("Device ID not found"));

  // A device of the stand-in's seed that is not this one.
  auto another =
      std::find_if(rows.begin(), rows.end(), [&](const Json& d) { return !isCurrent(d); });
  // With just the current device in the list there is nothing to remove, and the step is left out.
  if (another != rows.end()) {
    const QString serial = QString::fromStdString(another->value("serial", ""));
    drive(page->removeDeviceTask(serial));
    EXPECT_TRUE(messages.contains("Device removed successfully"))
        << messages.seen.join("|").toStdString();
    // The count has to drop by exactly one without the test asking for a reload.
    EXPECT_EQ(page->deviceCount(), before - 1);
  }
  drive(page->removeDeviceTask("no-such-serial"));
  EXPECT_TRUE(messages.contains("Device not found")) << messages.seen.join("|").toStdString();
}

TEST_F(ProfileStateTest, AFailedDeviceLoadShowsTheErrorTextUntilAReloadSucceeds) {
  startUp();
  signInDemo();
  auto page = attached<DevicesPageState>();
  ASSERT_TRUE(driveUntil([&] { return page->deviceCount() > 0 && !provider->isLoading(); }));
  // The transport succeeds with status 200 and the failure is in the body's code, so the page must
  // judge the body. Its message is then shown word for word.
  fault(std::string(si::kApiHost), "", "/v1/device",
        si::textFault(200, R"({"code": 500, "message": "Device list unavailable"})",
                      "application/json"));
  page->retry();
  // retry() starts the load and returns, so the outcome has to be waited for.
  ASSERT_TRUE(driveUntil([&] { return !page->errorMessage().isEmpty(); }));
  EXPECT_EQ(page->errorMessage(), "Device list unavailable");
  // Until the fault is cleared, the next retry would get the same answer.
  standin().faults().clear();
  page->retry();
  // An empty error text by itself could also mean that a load has just begun. Waiting for the end
  // of loading and for rows as well shows that the reload succeeded.
  ASSERT_TRUE(driveUntil([&] {
    return page->errorMessage().isEmpty() && !provider->isLoading() && page->deviceCount() > 0;
  }));
}

// ---- speed rating ----

TEST_F(ProfileStateTest, TheSpeedRatingLoadsTheStoredStarsAndClosesOnceANewOneIsStored) {
  startUp();
  signInDemo();
  {
    // The first sheet lives in its own scope and is destroyed at the brace. The second one must
    // then get the 4 stars from what was stored, not from the old object.
    auto sheet = attached<SpeedRatingState>();
    ASSERT_TRUE(driveUntil([&] { return !sheet->loading(); }));
    // The spy starts after loading, so it counts what submit() causes and nothing earlier.
    QSignalSpy closed(sheet.get(), &SpeedRatingState::closeRequested);
    MessageLog messages;
    drive(sheet->submit(4));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(messages.contains("Thanks for your rating!"));
  }
  auto again = attached<SpeedRatingState>();
  ASSERT_TRUE(driveUntil([&] { return !again->loading(); }));
  EXPECT_EQ(again->stars(), 4);

  // Refused: the tapped stars stay and the sheet stays open.
  fault(std::string(si::kApiHost), "POST", "/v1/review",
        si::textFault(500, R"({"code": 500, "message": "Review store down"})", "application/json"));
  QSignalSpy closed(again.get(), &SpeedRatingState::closeRequested);
  MessageLog messages;
  drive(again->submit(2));
  EXPECT_EQ(closed.count(), 0);
  // The stars follow the tap and are not put back to the stored 4.
  EXPECT_EQ(again->stars(), 2);
  // The busy flag has to fall after a failure too, or the sheet would stay stuck in submission.
  EXPECT_FALSE(again->submitting());
  // The bar shows a fixed text, not the service's own "Review store down".
  EXPECT_TRUE(messages.contains("Failed to submit rating. Please try again."));
  standin().faults().clear();
}

// ---- profile ----

TEST_F(ProfileStateTest, TheAccountCardShowsTheSignedInAccount) {
  startUp();
  // The page is attached while signed out and kept through the sign-in below, so it has to follow
  // the provider's changes by itself.
  auto page = attached<ProfilePageState>();
  EXPECT_FALSE(page->loggedIn());
  EXPECT_EQ(page->cardName(), "Guest");
  EXPECT_EQ(page->accountValue(), "Not available");

  signInDemo();
  // While a missing membership is being refreshed the badge is empty, so checking for "Member"
  // before the refresh ends could meet no text.
  ASSERT_TRUE(driveUntil([&] { return !provider->isRefreshingMembership(); }));
  EXPECT_TRUE(page->loggedIn());
  EXPECT_EQ(page->cardName(), provider->displayName());
  // The label depends on whether the account has a user name, so the expectation is taken from the
  // provider.
  EXPECT_EQ(page->accountLabel(), provider->hasUsername() ? "Username" : "Email");
  EXPECT_EQ(page->badgeText(), "Member");
  EXPECT_EQ(page->shownId(), maskDashedId(provider->userId()));
  // The date itself is left open; ten characters is the length of a full date such as
  // "2023-05-06".
  EXPECT_EQ(page->dateText().size(), 10);

  page->copyUserId();
  // The card shows the masked id, but the copy must be the full one.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), provider->userId());
}

TEST_F(ProfileStateTest, HiddenTapsUnlockTheServiceLogsOnlyWhenQuickEnough) {
  startUp();
  auto page = attached<ProfilePageState>();
  constexpr int kCount = state::AppStateStore::kHiddenTapsToUnlock;
  constexpr int64_t kInterval = state::AppStateStore::kHiddenTapWindowMs;
  MessageLog messages;
  // A pause longer than the interval before the last tap starts the count again at 1.
  for (int i = 0; i < kCount - 1; ++i) {
    // One tap fewer than needed, half an interval apart, so each of them still adds to the count.
    page->onAboutTap();
    pass(kInterval / 2);
  }
  // With the half interval already passed in the loop, the gap before the next tap is one and a
  // half intervals. That tap starts again at 1 instead of completing the count.
  pass(kInterval);
  page->onAboutTap();
  EXPECT_EQ(appStore->hiddenTapCount(), 1);
  EXPECT_FALSE(appStore->showServiceLogs());
  EXPECT_TRUE(messages.seen.isEmpty());
  // Every tap toggles the section.
  EXPECT_EQ(page->aboutExpanded(), kCount % 2 == 1);

  for (int i = 1; i < kCount; ++i) {
    // The count stands at 1, so kCount - 1 more taps complete it. Each gap ends 10 ms short of the
    // interval, one step of pass().
    pass(kInterval - 10);
    page->onAboutTap();
  }
  EXPECT_TRUE(appStore->showServiceLogs());
  // The whole list is compared, so no other text may have appeared on the way to the unlock.
  EXPECT_EQ(messages.seen, QStringList{"Developer mode activated"});
  // The message's action leads to the dashboard, where the panel now shows.
  QObject::disconnect(messages.connection);
  // With the log disconnected, its queued reset no longer empties the bar, which must stay up for
  // its action to be triggered.
  common::QrkMessenger::instance()->reset();
  // Once unlocked, a single further tap shows the message again; no new run of taps is needed.
  page->onAboutTap();
  auto* bar = common::QrkMessenger::instance();
  EXPECT_EQ(bar->barMessage(), "Developer mode activated");
  EXPECT_EQ(bar->barActionLabel(), "Go to Dashboard");
  bar->triggerAction(bar->barId());
  EXPECT_EQ(navigation().back(), "go /dashboard");
}

TEST_F(ProfileStateTest, ARefreshWhileSignedOutOnlyChecksTheSessionAndTheConfiguration) {
  startUp();
  auto page = attached<ProfilePageState>();
  // Start-up may already have sent requests, so the counts before the refresh are the baseline,
  // not zero.
  const int member = count(si::kApiHost, "/v1/member");
  const int devices = count(si::kApiHost, "/v1/device");
  const int tickets = count(si::kApiHost, "/v1/ticket");
  drive(page->refreshTask());
  EXPECT_EQ(count(si::kApiHost, "/v1/member"), member);
  EXPECT_EQ(count(si::kApiHost, "/v1/device"), devices);
  EXPECT_EQ(count(si::kApiHost, "/v1/ticket"), tickets);
  // An empty optional means that no tickets were loaded, which is different from a loaded list
  // without entries.
  EXPECT_FALSE(appStore->cachedSupportTickets());

  signInDemo();
  drive(page->refreshTask());
  // Growth is enough here, because the sign-in also lies between the baseline and this count.
  EXPECT_GT(count(si::kApiHost, "/v1/device"), devices);
  EXPECT_TRUE(appStore->cachedSupportTickets());
}

TEST_F(ProfileStateTest, AGuestLogsOutOnThisDeviceOnlyAndAnAccountAlsoAtTheService) {
  startUp();
  ASSERT_TRUE(drive(provider->createGuestAccountSilently()));
  auto page = attached<ProfilePageState>();
  QSignalSpy asked(page.get(), &ProfilePageState::logoutConfirmRequested);
  page->requestLogout();
  ASSERT_EQ(asked.count(), 1);
  // The signal's argument tells the view that a guest is asking, and the same value goes back
  // through confirmLogout().
  EXPECT_EQ(asked.at(0).at(0).toBool(), true);
  page->requestLogout();  // a second tap at once is throttled
  EXPECT_EQ(asked.count(), 1);

  const int forgets = count(si::kApiHost, "/v1/auth/logout");
  MessageLog messages;
  // The result says whether this call started a logout. The work itself goes on afterwards, so the
  // navigation is waited for.
  EXPECT_TRUE(page->confirmLogout(true));
  EXPECT_FALSE(page->confirmLogout(true));  // within a second: one logout
  ASSERT_TRUE(driveUntil([&] { return navigation().contains("go /profile"); }));
  EXPECT_FALSE(provider->isLoggedIn());
  // The unchanged count shows that a guest's logout sends nothing to the service's logout
  // endpoint.
  EXPECT_EQ(count(si::kApiHost, "/v1/auth/logout"), forgets);
  EXPECT_TRUE(messages.contains("Logged out successfully"));
}

TEST_F(ProfileStateTest, TheHomepageOfADemoBuildOpensNothing) {
  auto page = attached<ProfilePageState>();
  MessageLog messages;
  // The second value stays the same in all three cases, so the address decides. Here its host lies
  // under "velmora.test", and the page shows the demo text instead of opening it.
  page->setHomepageSettings({"https://www.velmora.test", "velmora.test"});
  page->openHomepage();
  // Draining runs the log's queued reset, so the bar is free for a later text.
  api::testing::drainEvents();
  EXPECT_TRUE(
      messages.contains(QStringLiteral(u"Local demo only — no Tarnwick website is configured.")));
  EXPECT_TRUE(common::UrlLauncher::instance().recorded().isEmpty());
  page->setHomepageSettings({"https://www.example.org/start", "velmora.test"});
  page->openHomepage();
  EXPECT_EQ(common::UrlLauncher::instance().recorded(),
            QStringList{"https://www.example.org/start"});
  // Plain http is refused even for the host that was just opened over https, so the launcher's
  // record stays at one entry.
  page->setHomepageSettings({"http://www.example.org/", "velmora.test"});
  page->openHomepage();
  api::testing::drainEvents();
  EXPECT_TRUE(messages.contains("Service unavailable"));
  EXPECT_EQ(common::UrlLauncher::instance().recorded().size(), 1);
}

TEST_F(ProfileStateTest, LegalDocumentsComeFromTheSyncOrElseTheStoredCopy) {
  startUp();
  auto page = attached<ProfilePageState>();
  QSignalSpy shown(page.get(), &ProfilePageState::legalDocumentReady);
  // Argument 1 of the signal is the text to show.
  drive(page->openDocumentTask(ProfilePageState::Terms));
  ASSERT_EQ(shown.count(), 1);
  EXPECT_FALSE(shown.at(0).at(1).toString().isEmpty());

  // The sync fails: the stored copy is shown.
  fault(std::string(si::kApiHost), "GET", "/v1/public/legal", si::statusFault(500));
  // The privacy text was not opened earlier in this test, so the stored copy cannot depend on
  // having been shown.
  drive(page->openDocumentTask(ProfilePageState::Privacy));
  ASSERT_EQ(shown.count(), 2);
  EXPECT_FALSE(shown.at(1).at(1).toString().isEmpty());
}

// ---- user page ----

TEST_F(ProfileStateTest, AGuestsDeleteAsksFirstAndSignsOutOnlyOnConfirmation) {
  startUp();
  ASSERT_TRUE(drive(provider->createGuestAccountSilently()));
  auto page = attached<UserPageState>();
  QSignalSpy asked(page.get(), &UserPageState::guestDeleteConfirmRequested);
  // For a guest this emits the question and leaves delete mode off, since a guest has no password
  // to enter.
  page->startDeleteAccount();
  EXPECT_EQ(asked.count(), 1);
  EXPECT_FALSE(page->deleteMode());
  // Some time passes so that a sign-out wrongly started in the background would have had the
  // chance to finish.
  pass(100);
  EXPECT_TRUE(provider->isLoggedIn());  // nothing happened without the confirmation

  drive(page->guestSignOut());
  EXPECT_FALSE(provider->isLoggedIn());
  ASSERT_TRUE(driveUntil([&] { return navigation().contains("go /profile"); }));
}

TEST_F(ProfileStateTest, AnEmailAccountIsDeletedWithItsPasswordAndTheMailedCode) {
  startUp();
  const std::string mail = "leaving.profile@velmora.test";
  ASSERT_TRUE(drive(provider->sendRegistrationCode(QString::fromStdString(mail), "password-123")));
  ASSERT_TRUE(drive(
      provider->registerAccount(QString::fromStdString(mail), "password-123", {}, {},
                                QString::fromStdString(standin().mailedCode(mail, "register")))));
  auto page = attached<UserPageState>();
  page->startDeleteAccount();
  EXPECT_TRUE(page->deleteMode());
  MessageLog messages;
  // The empty password is caught first, with its own text, and the page stays on the password
  // step.
  drive(page->continueDeleteTask());
  EXPECT_TRUE(messages.contains("Enter your password"));
  page->setPassword("password-123");
  QSignalSpy focus(page.get(), &UserPageState::focusCodeRequested);
  drive(page->continueDeleteTask());
  EXPECT_TRUE(page->codeStep());
  EXPECT_EQ(page->resendCountdown(), 0);  // the first code starts no countdown
  EXPECT_EQ(focus.count(), 1);

  // Three digits fail on length and ask for a code; six wrong digits get past that and are
  // reported as invalid. Neither may sign the user out.
  drive(page->verifyDeleteTask("123"));
  EXPECT_EQ(page->codeError(), "Enter verification code");
  drive(page->verifyDeleteTask("000000"));
  EXPECT_EQ(page->codeError(), "Invalid verification code");
  EXPECT_TRUE(provider->isLoggedIn());

  // A resend starts the countdown.
  drive(page->resendDeleteCodeTask());
  EXPECT_EQ(page->resendCountdown(), UserPageState::kResendSeconds);
  // The countdown follows virtual time, one count for each 1000 ms.
  pass(1000);
  EXPECT_EQ(page->resendCountdown(), UserPageState::kResendSeconds - 1);

  // The code is read after the resend, because one read earlier could have been replaced.
  const std::string code = standin().mailedCode(mail, "delete");
  // An empty code would end in the "Enter verification code" error and hide the real reason for a
  // failure.
  ASSERT_FALSE(code.empty());
  drive(page->verifyDeleteTask(QString::fromStdString(code)));
  EXPECT_FALSE(provider->isLoggedIn());
  // Being signed out is not enough: the user must also be gone on the service's side.
  EXPECT_FALSE(standin().model().userByEmail(mail));
  EXPECT_TRUE(messages.contains("Account deleted successfully"));
  // This route carries showLoginGuide, unlike the plain "/profile" that follows a logout.
  EXPECT_TRUE(navigation().contains("go /profile?showLoginGuide=true"));
}

TEST_F(ProfileStateTest, AUserNameAccountIsDeletedInOneStep) {
  startUp();
  // The account is registered without an e-mail address, so there is nowhere to mail a deletion
  // code.
  ASSERT_TRUE(drive(provider->registerAccount(std::nullopt, "password-456", {},
                                              QStringLiteral("profile_one_step"), {})));
  auto page = attached<UserPageState>();
  EXPECT_TRUE(page->hasUsername());
  page->startDeleteAccount();
  page->setPassword("wrong-password");
  MessageLog messages;
  // A wrong password must leave the account signed in and say something; the exact text is left
  // open.
  drive(page->continueDeleteTask());
  EXPECT_TRUE(provider->isLoggedIn());
  EXPECT_FALSE(page->codeStep());
  EXPECT_FALSE(messages.seen.isEmpty());
  page->setPassword("password-456");
  // The same call that leads an e-mail account to the code step deletes this one at once.
  drive(page->continueDeleteTask());
  EXPECT_FALSE(provider->isLoggedIn());
  EXPECT_FALSE(page->codeStep());
}

TEST_F(ProfileStateTest, TheUserPageShowsATrialAsTheProfileCardDoes) {
  startUp();
  ASSERT_TRUE(drive(provider->createGuestAccountSilently()));  // a guest is on a trial
  // Both pages draw on the membership, so it has to be settled before their texts are compared.
  ASSERT_TRUE(driveUntil([&] { return !provider->isRefreshingMembership(); }));
  auto user = attached<UserPageState>();
  auto profile = attached<ProfilePageState>();
  ASSERT_EQ(profile->badgeText(), "Trial");
  EXPECT_EQ(user->membershipKind(), "trial");
  EXPECT_FALSE(user->active());  // no star: that marks an active membership
  EXPECT_EQ(user->name(), "Guest");
  EXPECT_EQ(user->accountText(), "Not available");

  // Both pages stay attached while the account changes, so the user page has to move from "trial"
  // to "active" by itself.
  signInDemo();
  ASSERT_TRUE(driveUntil([&] { return !provider->isRefreshingMembership(); }));
  EXPECT_EQ(user->membershipKind(), "active");
  EXPECT_TRUE(user->active());
}

}  // namespace
}  // namespace velmora::account
