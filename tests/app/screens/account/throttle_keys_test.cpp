// Each button of the sign-in and registration pages is held back by its own tap-throttle key:
// while the key was just taken, the tap does nothing; once its interval has passed, it runs.
#include <gtest/gtest.h>

#include "app/screens/account/login_page_state.h"
#include "app/screens/account/register_page_state.h"
#include "tests/app/screens/account/account_fixture.h"

namespace velmora::account::testing {
namespace {

using common::ClickThrottle;

class ThrottleKeysTest : public AccountPageTest {};

TEST_F(ThrottleKeysTest, EachButtonUsesItsKey) {
  struct Case {
    const char* key;
    std::function<void(LoginPageState&, RegisterPageState&)> tap;
    // Whether the tap ran (its checks left a trace).
    std::function<bool(LoginPageState&, RegisterPageState&)> ran;
  };
  const std::vector<Case> cases = {
      {"login_button", [](auto& l, auto&) { l.tapSignIn(); },
       [](auto& l, auto&) { return !l.accountError().isEmpty(); }},
      {"reset_password_button",
       [](auto& l, auto&) {
         l.openReset();
         l.tapResetButton("");
       },
       [](auto& l, auto&) { return !l.resetEmailError().isEmpty(); }},
      {"register_continue_button", [](auto&, auto& r) { r.tapSubmit(); },
       [](auto&, auto& r) { return !r.usernameError().isEmpty(); }},
      {"verify_code_button", [](auto&, auto& r) { r.tapVerify("1"); },
       [](auto&, auto& r) { return !r.codeError().isEmpty(); }},
  };
  for (const auto& c : cases) {
    ClickThrottle::reset();
    LoginPageState login;
    login.texts().useCatalogue(english());
    login.setApiProvider(provider.get());
    RegisterPageState reg;
    reg.texts().useCatalogue(english());
    reg.setApiProvider(provider.get());

    ASSERT_TRUE(ClickThrottle::allow(c.key));
    c.tap(login, reg);
    EXPECT_FALSE(c.ran(login, reg)) << c.key << ": ran although its key was taken";
    advance(550);
    c.tap(login, reg);
    EXPECT_TRUE(c.ran(login, reg)) << c.key << ": did not run after 500 ms";
  }
}

TEST_F(ThrottleKeysTest, ResendHoldsItsKeyForOneSecond) {
  ClickThrottle::reset();
  RegisterPageState reg;  // no provider: an accepted tap sends nothing
  ASSERT_TRUE(ClickThrottle::allow("resend_code_button", 1000));
  advance(600);
  reg.tapResend();  // refused: nothing is recorded
  advance(500);
  // 1.1 s after the first tap: free again, so the refused tap took nothing.
  EXPECT_TRUE(ClickThrottle::allow("resend_code_button", 1000));
  advance(600);
  reg.tapResend();  // 600 ms later: still refused with the 1 s interval
  advance(500);
  EXPECT_TRUE(ClickThrottle::allow("resend_code_button", 1000));
  advance(1100);
  reg.tapResend();  // accepted: the key is taken again
  EXPECT_FALSE(ClickThrottle::allow("resend_code_button", 1000));
}

}  // namespace
}  // namespace velmora::account::testing
