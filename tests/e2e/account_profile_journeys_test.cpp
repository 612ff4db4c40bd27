// Whole-app journeys of the profile side of the account screens: the profile tab signed out
// (with the login guide) and signed in, theme and language for the whole app, the devices page
// with a removal, the speed rating, account deletion by password and mailed code, by password
// alone for a user-name account, and a guest's "Delete Account", which asks first.
#include <gtest/gtest.h>

#include "app/common/async/spawn.h"
#include "app/common/ui/theme.h"
#include "app/shell/app_root_state.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"
#include "tests/e2e/app_harness.h"
#include "tools/operator-standin/standin.h"

namespace velmora::e2e {
namespace {

namespace si = velmora::standin;
using common::Json;
// Drives the running app through its profile, device, rating and deletion pages by tapping and
// typing on items found by object name. A test builds its own AppHarness, lands as a guest, and
// then stays one, signs in or registers through the ApiProvider before it works the page. It
// checks the shown texts and, where the outcome is an account or a setting, the provider's or
// store's state as well. Provider calls are coroutines, so await spawns them and waits for their
// result. Sheets and notices lie over the page, so the tests wait for an item, let it settle and
// only then tap.
constexpr const char* kDemoEmail = "demo@velmora.test";

// Runs a provider action to its end while the app goes on.
template <typename T>
T await(AppHarness& app, QCoro::Task<T> task) {
  // The outer optional tells finished from unfinished. If T is itself an optional, an empty answer
  // still counts as a result, because only emplace sets the outer one.
  std::optional<T> result;
  // The lambda captures nothing: the task and the pointer are parameters, which a coroutine keeps
  // in its own frame across co_await.
  auto run = [](QCoro::Task<T> t, std::optional<T>* out) -> QCoro::Task<> {
    out->emplace(co_await t);
  };
  common::spawn(run(std::move(task), &result), QStringLiteral("[E2E] profile"));
  // After 30 seconds without a result this records a failure but does not leave the function,
  // which has to return a T. The caller then gets T{}, so for a bool action its own ASSERT_TRUE
  // sees false and stops the test.
  EXPECT_TRUE(app.waitUntil([&] { return result.has_value(); }, 30000));
  return result.value_or(T{});
}

// Tall enough that the whole profile page fits without scrolling.
HarnessOptions tallWindow() {
  // The logout test below leaves these options out on purpose, since it needs a page longer than
  // the window.
  HarnessOptions options;
  options.windowSize = QSize(1165, 1600);
  return options;
}

// Signs in through the provider, not the login form, so the page shown is not part of the call and
// callers choose the next location themselves. The helpers with ASSERT_ return void because a
// fatal assertion is a plain return from the function it stands in.
void signInDemo(AppHarness& app) {
  ASSERT_TRUE(await(app, app.apiProvider()->login(kDemoEmail, si::kDemoUserPassword)));
}

QString mailedCode(const std::string& email, const std::string& purpose) {
  return QString::fromStdString(AppHarness::standin().mailedCode(email, purpose));
}

// The header's notice bell may open the newest unseen notice over the page: close it.
void closeNoticePopup(AppHarness& app, int waitMs = 3000) {
  // A notice that does not show within waitMs is no failure: the helper has then merely waited the
  // full time. When one does show, it is closed and waited away, so the next tap meets the page
  // and not the pop-up.
  if (app.waitUntil([&] { return app.isShown("notice-popup-close-button"); }, waitMs)) {
    app.settle(400);
    app.tap("notice-popup-close-button");
    app.waitUntil([&] { return !app.isShown("notice-popup-close-button"); }, 3000);
    app.settle(300);
  }
}

// Needs an app that has landed, with the shell's tab bar on screen. The notice is closed last,
// after the page has settled, so callers can tap an entry straight away.
void openProfileTab(AppHarness& app) {
  ASSERT_TRUE(app.tap("shell-tab-2"));
  ASSERT_TRUE(app.waitForLocation("/profile"));
  ASSERT_TRUE(app.waitFor("profile_page"));
  app.settle(600);
  closeNoticePopup(app);
}

// One app goes through the states in turn: guest, signed out, sent back with the guide, signed in.
// Each step starts from what the one before left, so their order matters.
TEST(AccountProfileJourneys, TheProfileTabSignedOutShowsTheLoginGuideAndSignedInTheCard) {
  AppHarness app(tallWindow());
  ASSERT_TRUE(app.startAndLand());
  openProfileTab(app);
  // The landing made a guest account: the card, with "Guest".
  ASSERT_TRUE(app.waitFor("profile-membership-card"));
  EXPECT_EQ(app.textOf("profile_card_name"), "Guest");

  // The guest logs out (local only, after the data-loss warning).
  ASSERT_TRUE(app.tap("profile_logout_entry"));
  ASSERT_TRUE(app.waitFor("confirm_dialog_message"));
  app.settle(300);
  // Only the start of the warning is compared, so the rest of its wording is free to change.
  EXPECT_TRUE(
      app.textOf("confirm_dialog_message").startsWith("Your data is stored on this device"));
  ASSERT_TRUE(app.tap("confirm_dialog_confirm"));
  // The logout goes on after the dialog's tap, so the provider's state is waited for before the
  // signed-out page is read.
  ASSERT_TRUE(app.waitUntil([&] { return !app.apiProvider()->isLoggedIn(); }, 15000));
  EXPECT_TRUE(app.waitForText("Logged out successfully"));
  ASSERT_TRUE(app.waitFor("profile_login_prompt"));
  // The login prompt is already up here, so the page has changed over and an absent entry means
  // hidden, not still to come. The wallet entry stays for signed-out users.
  EXPECT_FALSE(app.isShown("profile-rate-speed-entry"));
  EXPECT_FALSE(app.isShown("profile_logout_entry"));
  EXPECT_TRUE(app.isShown("profile-wallet-entry"));

  // Support while signed out leads back here with the guide pulsing.
  closeNoticePopup(app);
  ASSERT_TRUE(app.tap("profile_support_entry"));
  EXPECT_TRUE(app.waitForText("Please login to continue"));
  // The query is part of the expected location: it tells a return with the guide from a plain
  // visit to the profile tab.
  ASSERT_TRUE(app.waitForLocation("/profile?showLoginGuide=true"));
  EXPECT_TRUE(app.waitFor("profile_login_pulse"));

  // The prompt leads to the sign-in page; after a sign-in the card shows the account.
  ASSERT_TRUE(app.tap("profile_login_prompt_tap"));
  ASSERT_TRUE(app.waitForLocation("/login"));
  // The prompt only has to reach the login page. The sign-in itself goes through the provider, and
  // the test then moves to the profile on its own.
  signInDemo(app);
  app.go("/profile");
  ASSERT_TRUE(app.waitFor("profile-membership-card", 15000));
  closeNoticePopup(app);
  EXPECT_TRUE(app.waitUntil([&] { return app.textOf("profile_membership_badge_text") == "MEMBER"; },
                            15000));
  EXPECT_TRUE(app.waitFor("profile-rate-speed-entry"));
  ASSERT_TRUE(app.tap("profile_account_info_button"));
  ASSERT_TRUE(app.waitForLocation("/user"));
  EXPECT_TRUE(app.waitFor("user_avatar"));
}

// Where an item stands in the window.
QRectF sceneRect(QQuickItem* item) {
  // A missing item gives an empty rectangle at 0,0 instead of a crash, so a caller that compares
  // edges must first check that the rectangle is not empty.
  return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

// A logout from the foot of the scrolled page: the signed-out page starts at its header again,
// and the message bar stands clear of the tab pill.
TEST(AccountProfileJourneys, ALogoutAtTheFootOfThePageShowsItsHeaderAndLeavesTheTabsFree) {
  // The default window, not tallWindow: the page must be longer than the view for the scroll below
  // to mean anything.
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  openProfileTab(app);
  ASSERT_TRUE(app.waitFor("profile_logout_entry"));
  QQuickItem* scroll = app.find("refreshable_page_scroll");
  ASSERT_NE(scroll, nullptr);
  // The largest scroll offset: content of 1400 in a view 900 high, for example, gives 500. Zero or
  // less means that nothing scrolls, and the test stops there since it would prove nothing.
  const qreal bottom = scroll->property("contentHeight").toReal() - scroll->height();
  ASSERT_GT(bottom, 0) << "the page fits the window: nothing to scroll";
  // Sets the offset directly, without a flick, so the page stands at its exact foot when the
  // logout is tapped.
  scroll->setProperty("contentY", bottom);
  app.settle(300);
  ASSERT_TRUE(app.tap("profile_logout_entry"));
  ASSERT_TRUE(app.waitFor("confirm_dialog_confirm"));
  app.settle(300);
  ASSERT_TRUE(app.tap("confirm_dialog_confirm"));
  EXPECT_TRUE(app.waitForText("Logged out successfully", 15000));
  ASSERT_TRUE(app.waitFor("profile_login_prompt"));
  app.settle(600);

  const QRectF page = sceneRect(app.find("shell-tab-host"));
  QQuickItem* title = app.find("page_header_title");
  ASSERT_NE(title, nullptr);
  // The title's parent is measured because the header reaches further than its text. Had the old
  // offset stayed, the header would lie above the tab host and its top would be the smaller
  // number.
  EXPECT_GE(sceneRect(title->parentItem()).top(), page.top()) << "the header is cut at the top";
  const QRectF bar = sceneRect(app.find("message_bar"));
  const QRectF pill = sceneRect(app.find("shell-tab-pill"));
  // Both must be real before they are compared: an empty bar has its bottom at 0 and would pass
  // the check below without being on screen.
  ASSERT_FALSE(bar.isEmpty());
  ASSERT_FALSE(pill.isEmpty());
  // Scene y grows downward, so the bar's lower edge at or above the pill's upper edge means that
  // they do not overlap.
  EXPECT_LE(bar.bottom(), pill.top());
}

TEST(AccountProfileJourneys, ThemeAndLanguageChangeTheWholeApp) {
  AppHarness app(tallWindow());
  ASSERT_TRUE(app.startAndLand());
  openProfileTab(app);
  // Read first and compared as a change, so the test holds whether the app starts light or dark.
  const bool wasDark = common::Theme::instance()->isDark();
  ASSERT_TRUE(app.tap("profile_theme_toggle"));
  ASSERT_TRUE(app.waitUntil([&] { return common::Theme::instance()->isDark() != wasDark; }));
  // The theme object draws the app and the store keeps the choice; both must have switched.
  EXPECT_EQ(app.store()->isDark(), !wasDark);

  // The theme rebuilt the shell and its pages in place.
  ASSERT_TRUE(app.waitFor("profile_language_tap"));
  // The rebuilt page can bring the notice up again, and it would cover the language row.
  closeNoticePopup(app);
  ASSERT_TRUE(app.tap("profile_language_tap"));
  ASSERT_TRUE(app.waitFor("language_picker_list"));
  app.settle(400);
  // Arabic is near the end of the list.
  QMetaObject::invokeMethod(app.find("language_picker_list"), "positionViewAtEnd");
  // The row is waited for only after the list has been moved to its end, since an item view makes
  // its rows as they come near the visible part.
  ASSERT_TRUE(app.waitFor("language-option-ar"));
  app.settle(400);
  ASSERT_TRUE(app.tap("language-option-ar"));
  ASSERT_TRUE(app.waitUntil([&] { return app.store()->localeTag() == "ar"; }));
  // The tab bar, the page and the window title follow.
  EXPECT_TRUE(app.waitForText(QStringLiteral(u"الملف الشخصي")));
  EXPECT_TRUE(app.waitForText(QStringLiteral(u"العربية")));
  // The harness records the window titles in order, so the last one is the current one. The empty
  // check comes first because back() needs an element.
  EXPECT_TRUE(app.waitUntil([&] {
    return !app.titlesSet().isEmpty() && app.titlesSet().back() == QStringLiteral(u"فيلمورا");
  }));

  ASSERT_TRUE(app.waitFor("profile_language_tap"));
  closeNoticePopup(app);
  ASSERT_TRUE(app.tap("profile_language_tap"));
  // The system option needs no scrolling, unlike Arabic.
  ASSERT_TRUE(app.waitFor("language-option-system"));
  app.settle(400);
  ASSERT_TRUE(app.tap("language-option-system"));
  // Following the system is stored as no chosen tag at all, so the check is for an empty tag and
  // not for "en".
  ASSERT_TRUE(app.waitUntil([&] { return app.store()->chosenLocaleTag().isEmpty(); }));
  // Expects the system language to be English, so the page returns to its English title.
  EXPECT_TRUE(app.waitForText("Profile"));
  // The picker closed with the choice.
  EXPECT_TRUE(app.waitUntil([&] { return !app.isShown("language_picker_list"); }));
  app.settle(600);
}

TEST(AccountProfileJourneys, DevicesAreListedAndAnotherOneIsRemoved) {
  AppHarness app(tallWindow());
  ASSERT_TRUE(app.startAndLand());
  signInDemo(app);
  openProfileTab(app);
  ASSERT_TRUE(app.tap("profile-devices-entry"));
  ASSERT_TRUE(app.waitForLocation("/device"));
  // Tiles count from 0, so tile 1 means at least two devices are listed: this one and one that can
  // be removed.
  ASSERT_TRUE(app.waitFor("device-tile-1", 15000));
  ASSERT_TRUE(app.waitUntil([&] { return !app.apiProvider()->isLoading(); }));
  app.settle(1400);  // the tiles' entrance
  const int before = int(app.apiProvider()->devices().size());
  // The header reads as count and limit: 3 devices of 5 would show "3 / 5". The count is taken
  // from the provider once loading is over and serves as the base for the checks after the
  // removal.
  EXPECT_EQ(app.textOf("devices_count"),
            QString::number(before) + " / " + QString::number(app.apiProvider()->deviceLimit()));
  int other = -1;
  // Looks for a tile that is not the current device and keeps the last one found; -1 stands for
  // none. The current device is passed over because the journey removes another one.
  for (int i = 0; i < before; ++i) {
    auto* tile = app.find(QStringLiteral("device-tile-%1").arg(i));
    if (tile && !tile->property("isCurrent").toBool()) other = i;
  }
  ASSERT_GE(other, 0);
  QQuickItem* tile = app.find(QStringLiteral("device-tile-%1").arg(other));
  // The name is copied before the removal, while its tile still exists.
  const QString name = tile->property("name").toString();
  ASSERT_TRUE(app.tap(QStringLiteral("device-tile-%1").arg(other)));
  ASSERT_TRUE(app.waitFor("device_sheet_remove"));
  app.settle(400);
  ASSERT_TRUE(app.tap("device_sheet_remove"));
  EXPECT_TRUE(app.waitForText("Device removed successfully", 15000));
  // The message, the provider's list and the header's count are checked apart, since each could
  // change without the others.
  EXPECT_TRUE(
      app.waitUntil([&] { return int(app.apiProvider()->devices().size()) == before - 1; }, 15000));
  EXPECT_TRUE(app.waitUntil(
      [&] { return app.textOf("devices_count").startsWith(QString::number(before - 1) + " / "); }));
  // Holds only if no other listed device bears the same name.
  EXPECT_FALSE(app.showsText(name));
  EXPECT_TRUE(app.waitUntil([&] { return !app.isShown("device_details"); }));
  app.settle(600);
}

// The star's number is the rating: tapping star 4 must store 4.
TEST(AccountProfileJourneys, TheSpeedIsRatedWithATapOnAStar) {
  AppHarness app(tallWindow());
  ASSERT_TRUE(app.startAndLand());
  signInDemo(app);
  openProfileTab(app);
  ASSERT_TRUE(app.tap("profile-rate-speed-entry"));
  ASSERT_TRUE(app.waitFor("speed-rating-star-4", 15000));
  app.settle(500);
  ASSERT_TRUE(app.tap("speed-rating-star-4"));
  EXPECT_TRUE(app.waitForText("Thanks for your rating!", 15000));
  EXPECT_TRUE(app.waitUntil([&] { return !app.isShown("speed_rating_sheet"); }));
  // Loads the rating from the provider again, so the check rests on what was stored and not on the
  // sheet's thanks. An absent rating compares unequal to 4 and fails plainly.
  std::optional<int64_t> stored = await(app, app.apiProvider()->loadRating());
  EXPECT_EQ(stored, 4);
}

TEST(AccountProfileJourneys, AnEmailAccountIsDeletedWithItsPasswordAndTheMailedCode) {
  AppHarness app(tallWindow());
  ASSERT_TRUE(app.startAndLand());
  const std::string mail = "journey.leaving@velmora.test";
  // The code must be requested before it can be read: mailedCode runs as an argument of the
  // registration below, after this call has finished. The account is made for this test because
  // the journey ends by deleting it.
  ASSERT_TRUE(await(
      app, app.apiProvider()->sendRegistrationCode(QString::fromStdString(mail), "password-123")));
  ASSERT_TRUE(
      await(app, app.apiProvider()->registerAccount(QString::fromStdString(mail), "password-123",
                                                    {}, {}, mailedCode(mail, "register"))));
  app.push("/user");
  ASSERT_TRUE(app.waitFor("user_delete_account_tap"));
  app.settle(500);
  ASSERT_TRUE(app.tap("user_delete_account_tap"));
  ASSERT_TRUE(app.waitFor("delete_password_field"));
  app.settle(700);
  ASSERT_TRUE(app.type("delete_password_field", "password-123"));
  ASSERT_TRUE(app.tap("delete_continue_button"));
  ASSERT_TRUE(app.waitFor("delete_code_step", 15000));
  app.settle(700);
  const QString code = mailedCode(mail, "delete");
  // Checked before typing, so a code that was not mailed fails here and not as a timeout further
  // on.
  ASSERT_EQ(code.size(), 6);
  // The whole code is typed from the first box, and no button is tapped afterwards: a complete
  // code sends itself.
  ASSERT_TRUE(app.type("code_input_0", code));
  EXPECT_TRUE(app.waitForText("Account deleted successfully", 15000));
  ASSERT_TRUE(app.waitUntil([&] { return !app.apiProvider()->isLoggedIn(); }, 15000));
  EXPECT_TRUE(app.waitUntil([&] { return app.location().startsWith("/profile"); }));
  EXPECT_FALSE(AppHarness::standin().model().userByEmail(mail));
}

TEST(AccountProfileJourneys, AUserNameAccountIsDeletedWithItsPasswordAlone) {
  AppHarness app(tallWindow());
  ASSERT_TRUE(app.startAndLand());
  // No e-mail address and no code are given, only a user name and password. With no address to
  // mail to, the deletion has to end after the password.
  ASSERT_TRUE(await(app, app.apiProvider()->registerAccount(std::nullopt, "password-456", {},
                                                            QStringLiteral("journeyoneshot"), {})));
  app.push("/user");
  ASSERT_TRUE(app.waitFor("user_delete_account_tap"));
  app.settle(500);
  ASSERT_TRUE(app.tap("user_delete_account_tap"));
  ASSERT_TRUE(app.waitFor("delete-username-notice"));
  app.settle(700);
  ASSERT_TRUE(app.type("delete_password_field", "password-456"));
  ASSERT_TRUE(app.tap("delete_continue_button"));
  EXPECT_TRUE(app.waitForText("Account deleted successfully", 15000));
  ASSERT_TRUE(app.waitUntil([&] { return !app.apiProvider()->isLoggedIn(); }, 15000));
  // Checked after the deletion has succeeded, when the code step has had its chance to appear.
  EXPECT_FALSE(app.isShown("delete_code_step"));
  EXPECT_TRUE(app.waitUntil([&] { return app.location().startsWith("/profile"); }));
}

// Takes the dialog twice in one app: cancelling must leave the guest as it was, then confirming
// must sign it out.
TEST(AccountProfileJourneys, AGuestsDeleteAccountAsksBeforeItSignsOut) {
  AppHarness app(tallWindow());
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(app.apiProvider()->isGuest());
  app.push("/user");
  ASSERT_TRUE(app.waitFor("user_delete_account_tap"));
  app.settle(500);
  ASSERT_TRUE(app.tap("user_delete_account_tap"));
  ASSERT_TRUE(app.waitFor("confirm_dialog_message"));
  app.settle(300);
  EXPECT_TRUE(
      app.textOf("confirm_dialog_message").startsWith("Your data is stored on this device"));
  ASSERT_TRUE(app.tap("confirm_dialog_cancel"));
  app.settle(500);
  // A guest counts as logged in, so this shows that cancelling kept the session. The deletion page
  // must not have opened behind the dialog either.
  EXPECT_TRUE(app.apiProvider()->isLoggedIn());
  EXPECT_FALSE(app.isShown("delete_account_page"));

  ASSERT_TRUE(app.tap("user_delete_account_tap"));
  ASSERT_TRUE(app.waitFor("confirm_dialog_confirm"));
  app.settle(300);
  ASSERT_TRUE(app.tap("confirm_dialog_confirm"));
  ASSERT_TRUE(app.waitUntil([&] { return !app.apiProvider()->isLoggedIn(); }, 15000));
  EXPECT_TRUE(app.waitUntil([&] { return app.location().startsWith("/profile"); }));
}

}  // namespace
}  // namespace velmora::e2e
