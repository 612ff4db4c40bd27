// The entry's rules: the first title from the UI language, and the arguments handed to the app
// as strict UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_main.h"
#include "host/utf8.h"

namespace velmora::host {
namespace {

const QString kChineseTitle = QString::fromUtf8("\xE7\xBB\xB4\xE5\xA2\xA8\xE6\x8B\x89");

struct TitleCase {
  const char* language;
  bool chinese;
};

TEST(FirstWindowTitle, ChineseOfAnyScriptOrRegionElseVelmora) {
  const TitleCase cases[] = {
      {"zh", true},         {"zh-CN", true},       {"zh-TW", true},  {"zh-Hans-SG", true},
      {"zh-Hant-HK", true}, {"zh_TW.UTF-8", true}, {"ZH-cn", true},  {"zh_CN@pinyin", true},
      {"en-US", false},     {"en", false},         {"ja-JP", false}, {"ko", false},
      {"", false},          {"C", false},          {"zha", false},   {"z", false},
      {"en-zh", false},     {"yue-HK", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstWindowTitle(QString::fromLatin1(c.language)),
              c.chinese ? kChineseTitle : QStringLiteral("Velmora"))
        << c.language;
  }
  EXPECT_EQ(kChineseTitle, QStringLiteral("\u7EF4\u58A8\u62C9"));
}

TEST(IsValidUtf8, AcceptsWellFormedAndRefusesEveryMalformedShape) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA9t\xC3\xA9", true},         // été
      {"\xE7\xBB\xB4\xE5\xA2\xA8", true},  // three-byte
      {"\xF0\x9F\x9A\x80", true},          // U+1F680
      {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
      {"\xED\x9F\xBF", true},              // U+D7FF, just below the surrogates
      {"\xEE\x80\x80", true},              // U+E000, just above them
      {std::string("a\0b", 3), true},      // NUL is a character
      {"\xFF", false},
      {"\x80", false},              // continuation without a lead
      {"\xC3", false},              // truncated
      {"\xE7\xBB", false},          // truncated
      {"\xC0\xAF", false},          // overlong "/"
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xF0\x80\x80\xAF", false},  // overlong, four bytes
      {"\xED\xA0\x80", false},      // U+D800, a lone surrogate
      {"\xED\xBF\xBF", false},      // U+DFFF
      {"\xF4\x90\x80\x80", false},  // U+110000
      {"\xF5\x80\x80\x80", false},
      {"\xC3\x28", false},    // a lead followed by a non-continuation
      {"ok\xE2\x82", false},  // truncated at the end
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(CommandLineArgumentsUtf8, PassesArgumentsAfterTheProgramNameInOrder) {
  const char* argv[] = {"/opt/velmora/velmora", "--flag", "",     "\xC3\xA9t\xC3\xA9", "bad\xFF",
                        "\xED\xA0\x80",         "last",   nullptr};
  const std::vector<std::string> expected = {"--flag", "", "\xC3\xA9t\xC3\xA9", "", "", "last"};
  EXPECT_EQ(CommandLineArgumentsUtf8(7, argv), expected);
}

TEST(CommandLineArgumentsUtf8, EmptyCommandLinesGiveNoArguments) {
  const char* onlyProgram[] = {"velmora", nullptr};
  EXPECT_TRUE(CommandLineArgumentsUtf8(1, onlyProgram).empty());
  EXPECT_TRUE(CommandLineArgumentsUtf8(0, onlyProgram).empty());
  EXPECT_TRUE(CommandLineArgumentsUtf8(3, nullptr).empty());
}

TEST(ArgumentToUtf8, NullIsEmpty) { EXPECT_EQ(ArgumentToUtf8(nullptr), ""); }

}  // namespace
}  // namespace velmora::host
