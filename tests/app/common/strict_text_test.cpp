/*
 * Checks the two strict text readers, Base64 and UTF-8, against tables of accepted and refused
 * input. A refused Base64 text must give no value at all, which is kept apart from the empty
 * result of an empty text.
 */
#include "app/common/text/strict_text.h"

#include <gtest/gtest.h>

namespace velmora::common {
namespace {

// Canonical means one spelling per value. "Zg==" gives "f": the second letter, g, is 100000 in
// binary and its low four bits are unused zeros. In "Zh==" h is 100001, so a lenient decoder would
// give the same "f", and it is refused.
TEST(Base64Strict, AcceptsOnlyCanonicalText) {
  struct Case {
    const char* text;
    std::optional<std::string> decoded;
  } cases[] = {
      {"", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {"+/+/", std::string("\xfb\xff\xbf")},
      {"Zg=", std::nullopt},       // length
      {"Zg", std::nullopt},        // no padding
      {"Zh==", std::nullopt},      // bits under the padding
      {"Zm9=", std::nullopt},      // bits under the padding
      {"Z===", std::nullopt},      // too much padding
      {"Zg==Zg==", std::nullopt},  // padding inside
      {"Zm 9", std::nullopt},      // white space
      {"Zm9v\n", std::nullopt},
      {"-_-_", std::nullopt},  // URL alphabet in standard mode
  };
  for (const auto& c : cases) {
    auto d = decodeBase64Strict(c.text);
    ASSERT_EQ(d.has_value(), c.decoded.has_value()) << c.text;
    if (d) {
      EXPECT_EQ(d->toStdString(), *c.decoded) << c.text;
    }
  }
  // The alphabets exclude each other: text that is fine in one mode is refused in the other.
  EXPECT_TRUE(decodeBase64Strict("-_-_", Base64Alphabet::UrlSafe));
  EXPECT_FALSE(decodeBase64Strict("+/+/", Base64Alphabet::UrlSafe));
}

// The limits are tested from both sides: "max" is U+10FFFF, the last code point, and "beyond max"
// would be U+110000. Overlong forms spell a character in more bytes than it needs.
TEST(Utf8Strict, RefusesEveryIllFormedSequence) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"ascii", "Velmora", true},
      {"two-byte", "\xc3\xa9", true},
      {"three-byte", "\xe7\xbb\xb4", true},
      {"four-byte", "\xf0\x9f\x98\x80", true},
      {"max", "\xf4\x8f\xbf\xbf", true},
      {"lone continuation", "\x80", false},
      {"overlong slash", "\xc0\xaf", false},
      {"overlong three", "\xe0\x80\xaf", false},
      {"overlong four", "\xf0\x80\x80\xaf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"beyond max", "\xf4\x90\x80\x80", false},
      {"truncated", "\xe7\xbb", false},
      {"bad continuation", "\xe7\x41\xb4", false},
      {"ff", "\xff", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.name;
}

}  // namespace
}  // namespace velmora::common
