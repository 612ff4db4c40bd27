// Whole-app journeys of the sign-in side of the account screens: sign-in with the demo e-mail
// account and a refused password, the password reset with the code the stand-in "mailed",
// registration by user name (then sign-in with it), by e-mail code, from a guest account, and
// "from purchase", which hands the outcome back to the shop.
#include <gtest/gtest.h>

#include "app/common/async/spawn.h"
#include "app/shell/app_root_state.h"
#include "app/state/api_provider.h"
#include "tests/e2e/app_harness.h"
#include "tools/operator-standin/standin.h"

namespace velmora::e2e {
namespace {

namespace si = velmora::standin;
constexpr const char* kDemoEmail = "demo@velmora.test";

// Tall enough that the registration form fits without scrolling.
HarnessOptions tallWindow() {
  HarnessOptions options;
  options.windowSize = QSize(1165, 1500);
  return options;
}

QString mailedCode(const std::string& email, const std::string& purpose) {
  return QString::fromStdString(AppHarness::standin().mailedCode(email, purpose));
}

// Signs out through the provider, with no dialog and no page change, so callers open the login
// page next. The flag goes in by pointer as a parameter, which the coroutine's frame keeps; it is
// set only after the logout has finished.
void signOutLocally(AppHarness& app) {
  bool done = false;
  auto run = [](state::ApiProvider* api, bool* finished) -> QCoro::Task<> {
    co_await api->logout(true);
    *finished = true;
  };
  common::spawn(run(app.apiProvider(), &done), QStringLiteral("[E2E] sign-out"));
  ASSERT_TRUE(app.waitUntil([&] { return done; }));
}

// The signed-in user's e-mail address (the provider's `email` is none for the demo account,
// which also has a user name).
std::string accountEmail(AppHarness& app) {
  // The checks run from the outside in, since get<std::string>() throws on a value that is not a
  // string and a const lookup needs the key to exist. Without an address the result is empty, so
  // the comparison in the test fails instead of the test crashing.
  const auto& user = app.apiProvider()->currentUser();
  if (!user || !user->is_object() || !user->contains("email") || !(*user)["email"].is_string())
    return {};
  return (*user)["email"].get<std::string>();
}

// Ends with the page settled, so the fields can be typed into at once.
void openLogin(AppHarness& app) {
  app.go("/login");
  ASSERT_TRUE(app.waitFor("login_page"));
  app.settle(900);
}

TEST(AccountSignInJourneys, DemoAccountSignsInAndLandsOnTheDashboard) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(app.apiProvider()->isGuest());
  openLogin(app);
  // The spaces around the address are deliberate: the sign-in has to work as if they had not been
  // typed.
  ASSERT_TRUE(app.type("login_account_input", QStringLiteral(" %1 ").arg(kDemoEmail)));
  ASSERT_TRUE(app.type("login_password_input", si::kDemoUserPassword));
  ASSERT_TRUE(app.tap("login_button"));
  EXPECT_TRUE(app.waitForText("Welcome back!", 15000));
  ASSERT_TRUE(app.waitForLocation("/dashboard", 15000));
  EXPECT_TRUE(app.apiProvider()->isLoggedIn());
  // Being logged in is not enough, as a guest is too; the session must have passed from the guest
  // to the account.
  EXPECT_FALSE(app.apiProvider()->isGuest());
  EXPECT_EQ(accountEmail(app), kDemoEmail);
}

TEST(AccountSignInJourneys, AWrongPasswordIsRefusedAndThePageStays) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  openLogin(app);
  ASSERT_TRUE(app.type("login_account_input", kDemoEmail));
  ASSERT_TRUE(app.type("login_password_input", "not-the-password"));
  ASSERT_TRUE(app.tap("login_button"));
  EXPECT_TRUE(app.waitForText("Invalid account or password", 15000));
  // Gives a wrong move to another page time to happen, since the location is then read once
  // without waiting.
  app.settle(700);
  EXPECT_EQ(app.location(), "/login");
  // The refused sign-in must leave the guest session in place.
  EXPECT_TRUE(app.apiProvider()->isGuest());
  // An invalid account is refused under the field without a request.
  ASSERT_TRUE(app.type("login_account_input", "@"));
  ASSERT_TRUE(app.tap("login_button"));
  EXPECT_TRUE(
      app.waitForText("Enter a valid email address, or a username of 8–20 letters and digits"));
}

TEST(AccountSignInJourneys, ThePasswordIsResetWithTheMailedCode) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  openLogin(app);
  ASSERT_TRUE(app.type("login_account_input", kDemoEmail));
  ASSERT_TRUE(app.tap("login_forgot"));
  ASSERT_TRUE(app.waitFor("reset_form"));
  app.settle(700);
  // The address typed on the login page is carried over to the reset form, so it is not typed
  // again.
  EXPECT_EQ(app.textOf("reset_email_input"), kDemoEmail);
  ASSERT_TRUE(app.type("reset_new_password_input", "fresh-start-99"));
  ASSERT_TRUE(app.type("reset_confirm_password_input", "fresh-start-99"));
  ASSERT_TRUE(app.tap("reset_button"));
  ASSERT_TRUE(app.waitForText("We've sent a 6-digit code to", 15000));
  ASSERT_TRUE(app.waitFor("reset_code_input"));
  // Read only after the message says that the code was sent; earlier there might be none, or an
  // older one.
  const QString code = mailedCode(kDemoEmail, "reset");
  ASSERT_EQ(code.size(), 6);
  // Typed box by box; the sixth digit completes the code and sends it.
  ASSERT_TRUE(app.type("code_input_0", code));
  EXPECT_TRUE(app.waitForText("Password reset successfully", 15000));
  ASSERT_TRUE(app.waitForLocation("/dashboard", 15000));
  // The reset also signs the user in, so the account is checked before any login.
  EXPECT_EQ(accountEmail(app), kDemoEmail);

  // Being signed in after the reset does not show that the new password was kept, so the test
  // signs out and uses it.
  signOutLocally(app);
  openLogin(app);
  ASSERT_TRUE(app.type("login_account_input", kDemoEmail));
  ASSERT_TRUE(app.type("login_password_input", "fresh-start-99"));
  ASSERT_TRUE(app.tap("login_button"));
  EXPECT_TRUE(app.waitForLocation("/dashboard", 15000));
  EXPECT_TRUE(app.apiProvider()->isLoggedIn());
}

TEST(AccountSignInJourneys, RegisterByUserNameFromTheLoginPageThenSignInWithIt) {
  AppHarness app(tallWindow());
  ASSERT_TRUE(app.startAndLand());
  openLogin(app);
  ASSERT_TRUE(app.tap("login_create_account"));
  ASSERT_TRUE(app.waitFor("register_page"));
  app.settle(700);
  EXPECT_TRUE(app.isShown("register-notice-username"));
  ASSERT_TRUE(app.type("register-username_input", "journey_user42"));
  // The field drops the underscore: "journey_user42" becomes "journeyuser42", 13 characters and
  // within the allowed 8 to 20. The later checks and the second sign-in use the cleaned name.
  EXPECT_EQ(app.textOf("register-username_input"), "journeyuser42");
  ASSERT_TRUE(app.type("register-password_input", "journey-pass"));
  ASSERT_TRUE(app.type("register-confirm_input", "journey-pass"));
  ASSERT_TRUE(app.tap("register-submit"));
  EXPECT_TRUE(app.waitForText("Registration successful!", 15000));
  ASSERT_TRUE(app.waitForLocation("/dashboard", 15000));
  EXPECT_EQ(app.apiProvider()->username().value_or(""), "journeyuser42");
  EXPECT_FALSE(app.apiProvider()->isGuest());

  signOutLocally(app);
  openLogin(app);
  ASSERT_TRUE(app.type("login_account_input", "journeyuser42"));
  ASSERT_TRUE(app.type("login_password_input", "journey-pass"));
  ASSERT_TRUE(app.tap("login_button"));
  EXPECT_TRUE(app.waitForLocation("/dashboard", 15000));
  EXPECT_EQ(app.apiProvider()->username().value_or(""), "journeyuser42");
}

TEST(AccountSignInJourneys, RegisterByEmailCodeFromTheGuestAccount) {
  AppHarness app(tallWindow());
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(app.apiProvider()->isGuest());
  app.push("/register");
  ASSERT_TRUE(app.waitFor("register_page"));
  app.settle(700);
  // The form opens for a user name, so the e-mail mode is chosen before its field can be filled.
  ASSERT_TRUE(app.tap("register-mode-email"));
  ASSERT_TRUE(app.waitFor("register-notice-email"));
  const std::string mail = "journey@velmora.test";
  ASSERT_TRUE(app.type("register-email_input", QString::fromStdString(mail)));
  ASSERT_TRUE(app.type("register-password_input", "journey-pass"));
  ASSERT_TRUE(app.type("register-confirm_input", "journey-pass"));
  ASSERT_TRUE(app.tap("register-submit"));
  ASSERT_TRUE(app.waitFor("register-code-input", 15000));
  EXPECT_EQ(app.textOf("register-code-email"), QString::fromStdString(mail));
  const QString code = mailedCode(mail, "register");
  // The real code is read before a wrong one is typed, as the wrong one is chosen to differ from
  // it: "000000", or "111111" if the real code happens to be "000000".
  ASSERT_EQ(code.size(), 6);
  // A wrong code first: the inline error and the message.
  const QString wrong = code == "000000" ? "111111" : "000000";
  app.settle(500);
  ASSERT_TRUE(app.type("code_input_0", wrong));
  EXPECT_TRUE(app.waitFor("register-code-error", 15000));
  EXPECT_EQ(app.textOf("register-code-error"), "Invalid verification code");
  // Empties the boxes of the six wrong digits so that the right code starts in the first one. The
  // method belongs to the QML item and is therefore called by name.
  app.find("register-code-input")
      ->metaObject()
      ->invokeMethod(app.find("register-code-input"), "clear");
  // The same code must still be accepted after one wrong try.
  ASSERT_TRUE(app.type("code_input_0", code));
  EXPECT_TRUE(app.waitForText("Registration successful!", 15000));
  ASSERT_TRUE(app.waitForLocation("/dashboard", 15000));
  EXPECT_FALSE(app.apiProvider()->isGuest());
  // This account has no user name, so the provider's own email() can be used here.
  EXPECT_EQ(app.apiProvider()->email().value_or(""), QString::fromStdString(mail));
}

TEST(AccountSignInJourneys, FromPurchaseTheRegistrationReturnsToTheShop) {
  AppHarness app(tallWindow());
  ASSERT_TRUE(app.startAndLand());
  // The shop is opened first and the form pushed over it, so there is a page to go back to.
  app.go("/shop");
  ASSERT_TRUE(app.waitForLocation("/shop"));
  app.push("/register?from=purchase");
  ASSERT_TRUE(app.waitFor("register_page"));
  app.settle(700);
  EXPECT_TRUE(app.find("register_page")->property("fromPurchase").toBool());
  // Back on the form goes back to the shop with "no".
  ASSERT_TRUE(app.tap("register-back"));
  ASSERT_TRUE(app.waitForLocation("/shop"));

  // The form is opened afresh for the second outcome, a finished registration.
  app.push("/register?from=purchase");
  ASSERT_TRUE(app.waitFor("register_page"));
  app.settle(700);
  ASSERT_TRUE(app.type("register-username_input", "buyer20260"));
  ASSERT_TRUE(app.type("register-password_input", "buyer-pass"));
  ASSERT_TRUE(app.type("register-confirm_input", "buyer-pass"));
  ASSERT_TRUE(app.tap("register-submit"));
  EXPECT_TRUE(app.waitForText("Registration successful!", 15000));
  // The form must be gone before the location is read, as that check does not wait.
  EXPECT_TRUE(app.waitUntil([&] { return !app.isShown("register_page"); }, 15000));
  // The other registrations end on the dashboard; this one must end in the shop.
  EXPECT_EQ(app.location(), "/shop");
  EXPECT_EQ(app.apiProvider()->username().value_or(""), "buyer20260");
}

}  // namespace
}  // namespace velmora::e2e
