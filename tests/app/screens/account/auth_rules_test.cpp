// The shared field rules as tables: the e-mail pattern must accept and refuse exactly what the
// service's own pattern does (ASCII word characters, a last label of 2 to 4, nothing after the
// end, not even a line break), and the user-name rule counts ASCII letters and digits only.
#include "app/screens/account/auth_rules.h"

#include <gtest/gtest.h>

namespace velmora::account {
namespace {

struct Case {
  const char* text;
  bool accepted;
};

TEST(AuthRulesTest, EmailPattern) {
  const Case cases[] = {
      {"user@example.com", true},
      {"x@y.io", true},
      {"first.last@ex-ample.org", true},
      {"a.b-c_d@mail.example.info", true},
      {"u@a_b.cd", true},
      {"..@a.bc", true},
      {"user@example.c-m", true},
      {"user@123.45", true},
      {"UPPER@EXAMPLE.COM", true},
      {"user@example.c", false},
      {"user@example.comma", false},
      {"user@example", false},
      {"user@@example.com", false},
      {"@example.com", false},
      {"user@.com", false},
      {"user@example..com", false},
      {"user+tag@example.com", false},
      {"user name@example.com", false},
      {" user@example.com", false},
      {"user@example.com ", false},
      {"user@example.com\n", false},
      {"usér@example.com", false},
      {"user@exämple.com", false},
      {"user@example.\u0661\u0662", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isEmailFormat(QString::fromUtf8(c.text)), c.accepted) << '"' << c.text << '"';
}

TEST(AuthRulesTest, UsernameFormatTrimsAndCountsAsciiLettersAndDigits) {
  const Case cases[] = {
      {"abcdefg", false},
      {"abcdefgh", true},
      {"abc12345", true},
      {"abc1234", false},
      {"abcdefghij0123456789", true},
      {"abcdefghij0123456789x", false},
      {"  abcdefgh ", true},
      {"abcdefgh\n", true},
      {"abc_defgh", false},
      {"abc-defgh", false},
      {"abcdéfgh", false},
      {"\uFF41\uFF42\uFF43\uFF44\uFF45\uFF46\uFF47\uFF48", false},
      {"a@bcdefgh", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isUsernameFormat(QString::fromUtf8(c.text)), c.accepted) << '"' << c.text << '"';
}

TEST(AuthRulesTest, FieldsLetInOnlyTheirCharacters) {
  EXPECT_EQ(keepUsernameCharacters(QString::fromUtf8("ab_c-d 1é2")), "abcd12");
  EXPECT_EQ(keepReferralCharacters(QString::fromUtf8("ab_c-d 1é2")), "abc-d12");
}

}  // namespace
}  // namespace velmora::account
