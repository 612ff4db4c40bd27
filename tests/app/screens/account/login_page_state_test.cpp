// The sign-in page's state against the stand-in: the field rules as tables, sign-in by e-mail
// address with the wait before the dashboard, a refused password, the endpoint not yet found,
// the tap throttle, the whole password reset with the mailed code, the back steps, and a page
// that goes away while its request runs.
#include "app/screens/account/login_page_state.h"

#include <gtest/gtest.h>

#include "app/screens/account/support_contact.h"
#include "tests/app/screens/account/account_fixture.h"

namespace velmora::account::testing {
namespace {

using common::QrkMessengerType;

struct RuleCase {
  QString text;
  QString message;  // "" = valid
};

// An address or a user name passes, either one judged after trimming. The last label decides the
// near misses: "test" has 4 letters and passes, "tests" has 5 and fails, and the user-name rule
// cannot let it in because of the @.
TEST(LoginRulesTest, AccountRule) {
  const std::vector<RuleCase> cases = {
      {"", "Please enter your email or username"},
      {"   ", "Please enter your email or username"},
      {"abcdefg", "Enter a valid email address, or a username of 8–20 letters and digits"},
      {"abcd1234", ""},
      {"abcdefghij0123456789", ""},
      {"abcdefghij0123456789x",
       "Enter a valid email address, or a username of 8–20 letters and digits"},
      {" demo@velmora.test ", ""},
      {"demo@velmora.te", ""},
      {"demo@velmora.tests",
       "Enter a valid email address, or a username of 8–20 letters and digits"},
      {"demo@@velmora.test",
       "Enter a valid email address, or a username of 8–20 letters and digits"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fieldText(checkAccount(c.text)), c.message) << c.text.toStdString();
}

TEST(LoginRulesTest, SignInPasswordAndResetEmailRules) {
  EXPECT_EQ(fieldText(checkSignInPassword("")), "Enter your password");
  EXPECT_EQ(fieldText(checkSignInPassword(" ")), "");
  const QString username =
      "An account registered with a username has no email address, so its password cannot be "
      "reset. Enter the email address you registered with.";
  const std::vector<RuleCase> cases = {
      {"", "Please enter your email"},
      {"  ", "Please enter your email"},
      {"abcd1234", username},
      {" abcd1234 ", username},
      {"abc", "Please enter a valid email"},
      {"demo@velmora.test", ""},
      {" demo@velmora.test", "Please enter a valid email"},
      {"demo@velmora.test ", "Please enter a valid email"},
      {"demo@velmora.te", ""},
      {"demo@velmora.tests", "Please enter a valid email"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fieldText(checkResetEmail(c.text)), c.message) << c.text.toStdString();
}

using LoginPageStateTest = AuthPageTest<LoginPageState>;

TEST_F(LoginPageStateTest, SignInWithATrimmedAddressWaitsHalfASecondBeforeTheDashboard) {
  startUp();
  page->setAccount("  demo@velmora.test ");
  page->setPassword(si::kDemoUserPassword);
  page->tapSignIn();
  // tapSignIn hands back no task to drive, so the event loop runs until the first message, which
  // also marks the start of the wait.
  ASSERT_TRUE(driveUntil([&] { return !messages->seen.empty(); }));
  EXPECT_EQ(messages->last(), "Welcome back!");
  EXPECT_EQ(messages->lastLevel(), int(QrkMessengerType::Success));
  EXPECT_TRUE(provider->isLoggedIn());
  EXPECT_TRUE(navigation().isEmpty());
  // 450 ms falls short of the wait and 450 + 100 = 550 ms is past it, so the two checks bracket
  // the 500 ms.
  advance(450);
  EXPECT_TRUE(navigation().isEmpty());
  advance(100);
  EXPECT_EQ(navigation(), QStringList{"go /dashboard"});
}

TEST_F(LoginPageStateTest, RefusedPasswordShowsTheServiceTextAndStays) {
  startUp();
  page->setAccount(ProviderTest::kDemoEmail);
  // One space gets past the field rule, so it is the service that refuses it; an empty password
  // would be stopped on the page.
  page->setPassword(" ");
  drive(page->signIn());
  EXPECT_EQ(messages->texts(), QStringList{"Invalid account or password"});
  EXPECT_EQ(messages->lastLevel(), int(QrkMessengerType::Error));
  EXPECT_FALSE(provider->isLoggedIn());
  // Longer than the half second after a successful sign-in, so a move to the dashboard would have
  // been recorded by now.
  advance(600);
  EXPECT_TRUE(navigation().isEmpty());
  EXPECT_EQ(page->account(), ProviderTest::kDemoEmail);
  EXPECT_EQ(page->password(), " ");
}

TEST_F(LoginPageStateTest, WithoutAnEndpointTheFailureTextNamesTheSupportAddress) {
  // Nothing discovered yet and no discovery running: the unknown reason's text.
  drive(service->restoreFromStorage());
  // With an endpoint already known the sign-in below could succeed, and the failure text would not
  // be reached.
  ASSERT_TRUE(client->needsDiscovery());
  page->setAccount(ProviderTest::kDemoEmail);
  page->setPassword(si::kDemoUserPassword);
  drive(page->signIn());
  ASSERT_EQ(messages->seen.size(), 1u);
  EXPECT_TRUE(messages->last().startsWith("Connection failed due to an unknown error."))
      << messages->last().toStdString();
  EXPECT_TRUE(messages->last().endsWith(supportContactAddress()));
}

TEST_F(LoginPageStateTest, InvalidFieldsSendNothingAndTheThrottleHoldsASecondTap) {
  startUp();
  page->setAccount("short");
  // This tap is let through and opens the 500 ms window although its fields are invalid: the
  // throttle comes before the field checks.
  page->tapSignIn();
  EXPECT_EQ(page->accountError(),
            "Enter a valid email address, or a username of 8–20 letters and digits");
  EXPECT_EQ(page->passwordError(), "Enter your password");
  // A second tap within 500 ms is not let through, even with valid fields.
  page->setAccount(ProviderTest::kDemoEmail);
  page->setPassword(si::kDemoUserPassword);
  advance(400);
  page->tapSignIn();
  // The old error shows that the tap was held: setting a valid password does not clear it, the
  // next tap let through does.
  EXPECT_EQ(page->passwordError(), "Enter your password");
  // Now 400 + 150 = 550 ms after the first tap. The held tap at 400 ms did not restart the window,
  // or this one would be held too.
  advance(150);
  page->tapSignIn();
  EXPECT_EQ(page->passwordError(), "");
  ASSERT_TRUE(driveUntil([&] { return !messages->seen.empty(); }));
  EXPECT_EQ(messages->texts(), QStringList{"Welcome back!"});
  EXPECT_TRUE(messages->seen.size() == 1);
}

TEST_F(LoginPageStateTest, ForgotPasswordCarriesAnAddressOverButNotAUserName) {
  page->setAccount(" demo@velmora.test ");
  page->openReset();
  EXPECT_TRUE(page->resetMode());
  EXPECT_EQ(page->resetStep(), 0);
  // Carried over trimmed, since the reset rule refuses an address with spaces around it.
  EXPECT_EQ(page->resetEmail(), "demo@velmora.test");
  EXPECT_TRUE(messages->seen.empty());

  // This page gets no provider: openReset needs only the account field.
  auto second = std::make_unique<LoginPageState>();
  second->texts().useCatalogue(english());
  Messages seen(second.get());
  second->setAccount("abcd1234");
  second->openReset();
  EXPECT_TRUE(second->resetMode());
  // A user name still opens the reset mode, but with an empty address, and the reason is shown as
  // information, not as an error.
  EXPECT_EQ(second->resetEmail(), "");
  ASSERT_EQ(seen.seen.size(), 1u);
  EXPECT_EQ(seen.lastLevel(), int(QrkMessengerType::Info));
  EXPECT_TRUE(seen.last().startsWith("An account registered with a username has no email"));
}

TEST_F(LoginPageStateTest, NewPasswordChecksReportTheMismatchBeforeTheLength) {
  startUp();
  page->openReset();
  page->setResetEmail(ProviderTest::kDemoEmail);
  struct Case {
    QString password, confirm, message;
  };
  // The second row is long enough but differs in its last letter. The third breaks both rules, and
  // the mismatch is what gets reported.
  const std::vector<Case> cases = {
      {"abc", "abc", "Password must be at least 8 characters"},
      {"abcdefgh", "abcdefgi", "Passwords do not match"},
      {"ab", "cd", "Passwords do not match"},
  };
  for (const auto& c : cases) {
    // Messages pile up over the page's life, so each row starts from an empty list.
    messages->seen.clear();
    page->setNewPassword(c.password);
    page->setConfirmPassword(c.confirm);
    drive(page->requestResetCode());
    EXPECT_EQ(messages->texts(), QStringList{c.message}) << c.password.toStdString();
    EXPECT_EQ(page->resetStep(), 0);
  }
  // The messages alone would not show that nothing was sent; the absence of a mailed code does.
  EXPECT_TRUE(mailedCode(standin(), ProviderTest::kDemoEmail, "reset").isEmpty());
}

TEST_F(LoginPageStateTest, ResetWithTheMailedCodeSignsInAndTheNewPasswordWorks) {
  startUp();
  page->setAccount(ProviderTest::kDemoEmail);
  page->openReset();
  page->setNewPassword("brand-new-pass");
  page->setConfirmPassword("brand-new-pass");
  drive(page->requestResetCode());
  EXPECT_EQ(messages->texts(), QStringList{"We've sent a 6-digit code to"});
  EXPECT_EQ(page->resetStep(), 1);
  const QString code = mailedCode(standin(), ProviderTest::kDemoEmail, "reset");
  // The steps below cut this code and compare with it, so any other length ends the test here.
  ASSERT_EQ(code.size(), 6);

  // Five digits: nothing is sent.
  messages->seen.clear();
  drive(page->submitReset(code.left(5)));
  EXPECT_EQ(messages->texts(), QStringList{"Enter verification code"});
  // A wrong code: the service's text, and the page stays at the code.
  messages->seen.clear();
  // Certain to be wrong: 111111, unless that is the very code mailed, in which case 222222.
  drive(page->submitReset(code == "111111" ? "222222" : "111111"));
  ASSERT_EQ(messages->seen.size(), 1u);
  EXPECT_EQ(messages->lastLevel(), int(QrkMessengerType::Error));
  EXPECT_EQ(page->resetStep(), 1);
  EXPECT_TRUE(navigation().isEmpty());

  messages->seen.clear();
  // The refused tries have not used up the code: the same one is still accepted after them.
  drive(page->submitReset(code));
  EXPECT_EQ(messages->texts(), QStringList{"Password reset successfully"});
  EXPECT_EQ(navigation(), QStringList{"go /dashboard"});
  EXPECT_TRUE(provider->isLoggedIn());

  // The reset has already signed in, so it takes a sign-out and a fresh login to prove that the
  // service took the new password.
  drive(provider->logout());
  EXPECT_TRUE(drive(provider->login(kDemoEmail, "brand-new-pass")));
}

TEST_F(LoginPageStateTest, BackStepsOutOfTheResetModeAndEmptiesItsFields) {
  startUp();
  page->back();
  EXPECT_EQ(navigation(), QStringList{"go /profile"});
  // Emptied so that the check further down can tell that no step back inside the reset mode
  // navigated.
  common::Navigation::instance()->clearRecorded();

  page->setAccount(ProviderTest::kDemoEmail);
  page->openReset();
  page->setNewPassword("brand-new-pass");
  page->setConfirmPassword("brand-new-pass");
  drive(page->requestResetCode());
  ASSERT_EQ(page->resetStep(), 1);

  QSignalSpy leave(page.get(), &LoginPageState::leaveResetRequested);
  // From the code step, back returns to the address and passwords and keeps what was typed,
  // without asking to leave.
  page->back();
  EXPECT_EQ(page->resetStep(), 0);
  EXPECT_TRUE(page->resetMode());
  EXPECT_EQ(page->resetEmail(), ProviderTest::kDemoEmail);
  EXPECT_EQ(page->newPassword(), "brand-new-pass");
  EXPECT_EQ(leave.count(), 0);

  // At step 0 back only asks to leave: it emits the signal and raises leavingReset, and the mode
  // holds until finishLeavingReset is called.
  page->back();
  EXPECT_EQ(leave.count(), 1);
  EXPECT_TRUE(page->leavingReset());
  EXPECT_TRUE(page->resetMode());  // until the slide has ended
  // From here the reset fields must be empty, both passwords included, while the account typed for
  // signing in is kept.
  page->finishLeavingReset();
  EXPECT_FALSE(page->resetMode());
  EXPECT_EQ(page->resetStep(), 0);
  EXPECT_EQ(page->resetEmail(), "");
  EXPECT_EQ(page->newPassword(), "");
  EXPECT_EQ(page->confirmPassword(), "");
  EXPECT_EQ(page->account(), ProviderTest::kDemoEmail);
  EXPECT_TRUE(navigation().isEmpty());

  page->createAccount();
  EXPECT_EQ(navigation(), QStringList{"push /register"});
}

TEST_F(LoginPageStateTest, APageGoneBeforeTheAnswerShowsAndMovesNothing) {
  startUp();
  page->setAccount(ProviderTest::kDemoEmail);
  page->setPassword(si::kDemoUserPassword);
  // Not awaited, so the request is still out when the page is destroyed. The provider must finish
  // the sign-in without it, and neither the welcome message nor the delayed move to the dashboard
  // may follow.
  page->tapSignIn();
  dropThePageUntilSignedIn();
}

}  // namespace
}  // namespace velmora::account::testing
