// The registration page's state against the stand-in: the field rules and input rules as
// tables, the user-name registration with its failure texts, the e-mail code step (wrong code,
// mailed code, resend countdown in virtual time), the referral hint from the bonus list, and
// where the page leads afterwards with and without "from purchase".
#include "app/screens/account/register_page_state.h"

#include <gtest/gtest.h>

#include "tests/app/screens/account/account_fixture.h"

namespace velmora::account::testing {
namespace {

using common::QrkMessengerType;

// Each row runs its check while the table is built, and fieldText() turns the result into the
// shown text, where an empty text means no error.
TEST(RegisterRulesTest, FieldRules) {
  struct Case {
    FieldError got;
    QString message;
  };
  const QString format = "Use 8–20 characters: letters (A–Z, a–z) and digits (0–9) only";
  // The rules differ in how they treat blanks. The user name is trimmed first, so " abc12345 "
  // passes. The e-mail is not, so one leading blank fails it. Passwords are taken literally: eight
  // blanks are long enough, and "secret12 " does not match "secret12". Two empty passwords are
  // equal but still count as a mismatch.
  const std::vector<Case> cases = {
      {checkUsername(""), "Please enter a username"},
      {checkUsername("  "), "Please enter a username"},
      {checkUsername("abc12345"), ""},
      {checkUsername("abc1234"), format},
      {checkUsername(" abc12345 "), ""},
      {checkRegisterEmail(""), "Please enter a valid email"},
      {checkRegisterEmail("new@velmora.test"), ""},
      {checkRegisterEmail(" new@velmora.test"), "Please enter a valid email"},
      {checkNewPassword(""), "Password must be at least 8 characters"},
      {checkNewPassword("1234567"), "Password must be at least 8 characters"},
      {checkNewPassword("        "), ""},
      {checkConfirmPassword("", ""), "Passwords do not match"},
      {checkConfirmPassword("secret12 ", "secret12"), "Passwords do not match"},
      {checkConfirmPassword("secret12", "secret12"), ""},
  };
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(fieldText(cases[i].got), cases[i].message) << "case " << i;
}

TEST(RegisterRulesTest, InputRules) {
  // Characters other than letters and digits are dropped from a user name while typing, before any
  // check sees them.
  EXPECT_EQ(RegisterPageState::shapeUsername("ab_cd12"), "abcd12");
  // 23 characters go in and the first 20 stay, the upper limit named in the format text.
  EXPECT_EQ(RegisterPageState::shapeUsername("abcdefghij0123456789XYZ"), "abcdefghij0123456789");
  // A referral code is put in upper case and keeps its dash but loses the blank; the next line
  // shows the cut from 33 characters to 32.
  EXPECT_EQ(RegisterPageState::shapeReferral("ab-c d9"), "AB-CD9");
  EXPECT_EQ(RegisterPageState::shapeReferral(QString(33, 'k')), QString(32, 'K'));
  EXPECT_EQ(RegisterPageState::toString(RegisterPageState::Email), "_SignupMode.email");
}

// A router that can go back, to see what the page hands back.
struct FakeRouter : common::NavigationBackend {
  QStringList calls;
  // Set to false by a test that wants no page underneath to return to.
  bool poppable = true;
  void go(const QString& l) override { calls << "go " + l; }
  // The result callback is ignored; just the destination is recorded.
  void push(const QString& l, std::function<void(const QVariant&)>) override {
    calls << "push " + l;
  }
  void pop(const QVariant& r) override {
    // A pop without a result is recorded as "pop", and one with a boolean as "pop true" or "pop
    // false", so tests can tell the two apart.
    calls << (r.isValid() ? "pop " + r.toString() : QStringLiteral("pop"));
  }
  bool canPop() const override { return poppable; }
  QString location() const override { return "/register"; }
};

class RegisterPageStateTest : public AuthPageTest<RegisterPageState> {
 public:
  void TearDown() override {
    // A test's router is a local that is already destroyed when TearDown() runs, so the navigation
    // must let go of it before the base does anything more.
    common::Navigation::instance()->setBackend(nullptr);
    AuthPageTest::TearDown();
  }
  // Sets password and confirmation alike. The default has eleven characters, so it passes both
  // checks and leaves the field under test as the one that can fail.
  void fill(const QString& password = "secret-pass") {
    page->setPassword(password);
    page->setConfirm(password);
  }
};

TEST_F(RegisterPageStateTest, OpensInUserNameModeAndAnEmptyFormShowsOnlyFieldErrors) {
  EXPECT_EQ(page->signupMode(), RegisterPageState::Username);
  EXPECT_TRUE(page->ageConfirmed());
  EXPECT_TRUE(page->termsAccepted());
  EXPECT_EQ(page->referralHint(), "");
  // The service was not started, as the form has to fail before anything is sent. All three fields
  // are reported in one go, not just the first.
  drive(page->registerWithUsername());
  EXPECT_EQ(page->usernameError(), "Please enter a username");
  EXPECT_EQ(page->passwordError(), "Password must be at least 8 characters");
  EXPECT_EQ(page->confirmError(), "Passwords do not match");
  // Field errors stay beside their fields and do not reach the message bar.
  EXPECT_TRUE(messages->seen.empty());
}

TEST_F(RegisterPageStateTest, TheAgeBoxIsReportedBeforeTheTermsBox) {
  page->setUsername("newuser42");
  fill();
  page->setAgeConfirmed(false);
  page->setTermsAccepted(false);
  // Both boxes are clear, yet one text appears. The terms text follows once the age box is ticked,
  // so a user sees one reason at a time.
  EXPECT_FALSE(page->validateForm());
  EXPECT_EQ(messages->texts(),
            QStringList{"Please confirm that you are at least 13 years old to continue"});
  page->setAgeConfirmed(true);
  EXPECT_FALSE(page->validateForm());
  EXPECT_EQ(messages->last(), "Please accept the Terms of Use and Privacy Policy");
}

TEST_F(RegisterPageStateTest, SwitchingModesKeepsWhatWasTyped) {
  page->setUsername("newuser42");
  page->setEmail("new@velmora.test");
  page->selectMode(RegisterPageState::Email);
  page->selectMode(RegisterPageState::Username);
  EXPECT_EQ(page->username(), "newuser42");
  EXPECT_EQ(page->email(), "new@velmora.test");
}

TEST_F(RegisterPageStateTest, UserNameRegistrationSignsInAndLeadsToTheDashboard) {
  startUp();
  // The blanks around the name are removed before sending, as the provider's "newuser42" shows
  // below.
  page->setUsername(" newuser42 ");
  fill("        ");  // eight blanks are a valid password and are sent as they are
  drive(page->registerWithUsername());
  EXPECT_EQ(messages->texts(), QStringList{"Registration successful!"});
  EXPECT_EQ(navigation(), QStringList{"go /dashboard"});
  ASSERT_TRUE(provider->isLoggedIn());
  EXPECT_EQ(provider->username().value_or(""), "newuser42");
  drive(provider->logout());
  // Signing in again with the same eight blanks proves that the password was stored without
  // trimming.
  EXPECT_TRUE(drive(provider->login("newuser42", "        ")));
}

TEST_F(RegisterPageStateTest, UserNameFailureTexts) {
  startUp();
  page->setUsername("newuser42");
  fill();
  struct Case {
    std::string body;
    QString shown;
  };
  // A taken name gets the page's own wording, an empty service text gets the general failure, and
  // another refusal is shown as the service wrote it.
  const std::vector<Case> cases = {
      {R"({"code": 409, "message": "Username is ALREADY Taken"})",
       "This username is already taken. Please choose another."},
      {R"({"code": 500, "message": ""})", "Registration failed"},
      {R"({"code": 400, "message": "Too many attempts"})", "Too many attempts"},
  };
  for (const auto& c : cases) {
    answerWith("POST", "/v1/auth/register", c.body, 1);
    // Cleared for each row, so the comparison with a single text also shows that no second one
    // appeared.
    messages->seen.clear();
    drive(page->registerWithUsername());
    EXPECT_EQ(messages->texts(), QStringList{c.shown}) << c.body;
    EXPECT_EQ(messages->lastLevel(), int(QrkMessengerType::Error));
  }
  EXPECT_FALSE(provider->isLoggedIn());
  EXPECT_TRUE(navigation().isEmpty());
}

TEST_F(RegisterPageStateTest, EmailModeSendsACodeAndRegistersWithIt) {
  startUp();
  const std::string mail = "fresh@velmora.test";
  page->selectMode(RegisterPageState::Email);
  page->setEmail(QString::fromStdString(mail));
  fill();
  QSignalSpy enter(page.get(), &RegisterPageState::enterVerifyRequested);
  QSignalSpy focus(page.get(), &RegisterPageState::focusCodeRequested);
  // Started without waiting for its end, because the test has to look at the moment when the code
  // step is open but the task has not finished.
  auto& run = start(page->sendEmailCode());
  ASSERT_TRUE(driveUntil([&] { return page->verifyStep(); }));
  EXPECT_EQ(enter.count(), 1);
  EXPECT_EQ(focus.count(), 0);
  // The focus request comes after a delay, and moving virtual time by 350 ms covers it. Opening
  // the step and focusing the field are therefore two separate signals.
  advance(350);
  ASSERT_TRUE(driveUntil([&] { return run.done(); }));
  EXPECT_EQ(focus.count(), 1);
  // As in the deletion flow, the first code starts no countdown; a resend does.
  EXPECT_EQ(page->resendCountdown(), 0);
  EXPECT_TRUE(messages->seen.empty());
  const QString code = mailedCode(standin(), mail, "register");
  ASSERT_EQ(code.size(), 6);

  // Five digits are one short, so this is answered at the field alone. The bar stays silent, which
  // the exact list further down confirms.
  page->onVerify(code.left(5));
  EXPECT_EQ(page->codeError(), "Enter verification code");
  page->codeEdited();
  EXPECT_EQ(page->codeError(), "");

  // The wrong code must differ from the mailed one, so "111111" is used if that happens to be
  // "000000".
  drive(page->verifyAndRegister(code == "000000" ? "111111" : "000000"));
  EXPECT_EQ(page->codeError(), "Invalid verification code");
  // A code refused by the service is reported twice, at the field and in the bar, and the step
  // stays open for another try.
  EXPECT_EQ(messages->texts(), QStringList{"Invalid verification code"});
  EXPECT_TRUE(page->verifyStep());

  messages->seen.clear();
  drive(page->verifyAndRegister(code));
  EXPECT_EQ(messages->texts(), QStringList{"Registration successful!"});
  EXPECT_EQ(navigation(), QStringList{"go /dashboard"});
  EXPECT_TRUE(provider->isLoggedIn());
  EXPECT_EQ(provider->email().value_or(""), QString::fromStdString(mail));
}

TEST_F(RegisterPageStateTest, OtherCodeStepFailuresShowOnlyTheServiceText) {
  startUp();
  page->selectMode(RegisterPageState::Email);
  page->setEmail("fresh@velmora.test");
  fill();
  answerWith("POST", "/v1/auth/register", R"({"code": 403, "message": "Device limit reached"})", 1);
  // No code was sent before; the scripted answer decides the outcome whatever the digits are.
  drive(page->verifyAndRegister("123456"));
  EXPECT_EQ(messages->texts(), QStringList{"Device limit reached"});
  // The refusal has nothing to do with the code, so the field must not be marked.
  EXPECT_EQ(page->codeError(), "");
}

TEST_F(RegisterPageStateTest, ResendStartsASixtySecondCountdown) {
  startUp();
  page->selectMode(RegisterPageState::Email);
  page->setEmail("fresh@velmora.test");
  fill();
  page->tapResend();
  // tapResend() returns before the code is sent, so its message is waited for.
  ASSERT_TRUE(driveUntil([&] { return !messages->seen.empty(); }));
  EXPECT_EQ(messages->texts(), QStringList{"Verification code sent"});
  EXPECT_EQ(messages->lastLevel(), int(QrkMessengerType::Info));
  EXPECT_EQ(page->resendCountdown(), 60);
  page->tapResend();  // counting down: not tappable
  advance(1000);
  EXPECT_EQ(page->resendCountdown(), 59);
  // Together with the second above this makes the full 60.
  advance(59000);
  EXPECT_EQ(page->resendCountdown(), 0);
  advance(5000);
  // Still one message after the countdown and five more seconds: the tap made during the countdown
  // was neither carried out nor kept for later.
  EXPECT_EQ(messages->seen.size(), 1u);
}

TEST(RegisterRulesTest, ReferralHintFromTheBonusList) {
  struct Case {
    const char* bonuses;
    QString hint;
  };
  // The days must be a JSON number and are cut, not rounded, so 7.9 reads 7. Zero still gives a
  // hint. The text "7", a missing value, another bonus name, an empty list or an object in place
  // of the list give none.
  const std::vector<Case> cases = {
      {R"([{"name": "welcome_bonus", "days": 3}, {"name": "refer_bonus", "days": 7.9}])",
       "Get extra 7 days free"},
      {R"([{"name": "refer_bonus", "days": 0}])", "Get extra 0 days free"},
      {R"([{"name": "refer_bonus", "days": "7"}])", ""},
      {R"([{"name": "refer_bonus"}])", ""},
      {R"([{"name": "share_bonus", "days": 5}])", ""},
      {R"([])", ""},
      {R"({"name": "refer_bonus", "days": 5})", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RegisterPageState::referralHintFor(common::Json::parse(c.bonuses), *english()),
              c.hint)
        << c.bonuses;
}

TEST_F(RegisterPageStateTest, ReferralHintFollowsTheProvidersBonuses) {
  startUp();
  EXPECT_EQ(page->referralHint(), "");
  signInDemo();
  answerWith("GET", "/v1/bonus", R"([{"name": "refer_bonus", "days": 7.9}])");
  drive(provider->fetchBonuses());
  // The page was told nothing directly; its hint follows from the bonuses that the provider has
  // just fetched.
  EXPECT_EQ(page->referralHint(), "Get extra 7 days free");
}

TEST_F(RegisterPageStateTest, FromPurchaseHandsBackTheOutcome) {
  FakeRouter router;
  common::Navigation::instance()->setBackend(&router);
  page->setFromPurchase(true);
  // Leaving without registering returns false to the page that opened this one, while a completed
  // registration below returns true.
  page->back();
  EXPECT_EQ(router.calls, QStringList{"pop false"});

  startUp();
  router.calls.clear();
  page->setUsername("buyer1234");
  fill();
  drive(page->registerWithUsername());
  EXPECT_EQ(router.calls, QStringList{"pop true"});

  // Without a page to go back to, the dashboard.
  router.calls.clear();
  router.poppable = false;
  drive(provider->logout());
  // The passwords typed earlier are still in the page, so just the name has to change for a second
  // registration.
  page->setUsername("buyer5678");
  drive(page->registerWithUsername());
  EXPECT_EQ(router.calls, QStringList{"go /dashboard"});
}

TEST_F(RegisterPageStateTest, BackLeavesTheCodeStepFirstAndThenGoesToTheProfile) {
  startUp();
  page->selectMode(RegisterPageState::Email);
  page->setEmail("fresh@velmora.test");
  fill();
  drive(page->sendEmailCode());
  ASSERT_TRUE(page->verifyStep());
  // One digit leaves an error at the field, so that its clearing can be seen below.
  page->onVerify("1");
  QSignalSpy leave(page.get(), &RegisterPageState::leaveVerifyRequested);
  QSignalSpy clear(page.get(), &RegisterPageState::clearCodeRequested);
  page->back();
  EXPECT_EQ(leave.count(), 1);
  // back() merely asks the view to leave. The step stays open until finishLeavingVerify() is
  // called, which also clears the error and requests an empty code field.
  EXPECT_TRUE(page->verifyStep());
  page->finishLeavingVerify();
  EXPECT_FALSE(page->verifyStep());
  EXPECT_EQ(page->codeError(), "");
  EXPECT_EQ(clear.count(), 1);
  EXPECT_TRUE(navigation().isEmpty());
  page->back();
  // The first back was used up by the code step, so this second one is the first to navigate.
  EXPECT_EQ(navigation(), QStringList{"go /profile"});
  page->signInInstead();
  EXPECT_EQ(navigation().last(), "pop");
}

TEST_F(RegisterPageStateTest, TheLegalLinksShowTheSyncedTextsOrNothing) {
  startUp();
  // The legal texts come through this provider; the lone page below has none.
  page->setSettingsProvider(appStore.get());
  QSignalSpy ready(page.get(), &RegisterPageState::legalDocumentReady);
  page->openTerms();
  ASSERT_TRUE(driveUntil([&] { return ready.count() == 1; }));
  EXPECT_EQ(ready[0][0].toInt(), int(RegisterPageState::Terms));
  const QString terms = ready[0][1].toString();
  EXPECT_FALSE(terms.isEmpty());
  page->openPrivacyPolicy();
  ASSERT_TRUE(driveUntil([&] { return ready.count() == 2; }));
  EXPECT_EQ(ready[1][0].toInt(), int(RegisterPageState::Privacy));
  EXPECT_FALSE(ready[1][1].toString().isEmpty());
  // The two documents must differ, which shows that the second request did not return the first
  // one's text.
  EXPECT_NE(ready[1][1].toString(), terms);

  // Without a provider or a stored copy there is nothing to show (the sheet says so).
  auto alone = std::make_unique<RegisterPageState>();
  QSignalSpy none(alone.get(), &RegisterPageState::legalDocumentReady);
  alone->openTerms();
  // The signal still comes when there is no text, so the view gets an answer instead of waiting.
  ASSERT_TRUE(driveUntil([&] { return none.count() == 1; }));
  EXPECT_EQ(none[0][1].toString(), "");
}

TEST_F(RegisterPageStateTest, APageGoneBeforeTheAnswerDoesNothing) {
  startUp();
  page->setUsername("gone12345");
  fill();
  // This starts the registration without waiting for its answer, so it is still under way when the
  // next line runs.
  page->tapSubmit();
  dropThePageUntilSignedIn();
}

}  // namespace
}  // namespace velmora::account::testing
