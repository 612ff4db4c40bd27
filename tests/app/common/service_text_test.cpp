#include "app/common/text/service_text.h"

#include <gtest/gtest.h>

namespace velmora::common {
namespace {

const QString kFsi = QString(QChar(0x2068));
const QString kPdi = QString(QChar(0x2069));

QString u(const char16_t* s) { return QString::fromUtf16(s); }

TEST(ServiceText, DropsEveryDirectionControlAndIsolatesTheWhole) {
  struct Case {
    const char* what;
    QString in;
    QString out;
  } cases[] = {
      {"plain", u(u"Weekly plan"), kFsi + u(u"Weekly plan") + kPdi},
      {"empty", QString(), QString()},
      {"only controls", u(u"\u202E\u2066\u2069"), QString()},
      // "…\u202Egnp.exe" would read "…exe.png" with the override left in.
      {"right-to-left override", u(u"invoice\u202Egnp.exe"), kFsi + u(u"invoicegnp.exe") + kPdi},
      {"left-to-right override", u(u"a\u202Db\u202Cc"), kFsi + u(u"abc") + kPdi},
      {"embeddings", u(u"\u202Aleft\u202C \u202Bright\u202C"), kFsi + u(u"left right") + kPdi},
      {"isolates inside", u(u"x\u2066y\u2069\u2067z\u2069\u2068w\u2069"), kFsi + u(u"xyzw") + kPdi},
      // A lone pop would close the isolate around the text early.
      {"lone pop isolate", u(u"name\u2069\u202E!"), kFsi + u(u"name!") + kPdi},
      // Right-to-left text keeps its letters, in their order, and its marks.
      {"Arabic", u(u"\u0645\u0631\u062D\u0628\u0627 123"),
       kFsi + u(u"\u0645\u0631\u062D\u0628\u0627 123") + kPdi},
      {"Hebrew with a mark", u(u"\u05E9\u05DC\u05D5\u05DD\u200F!"),
       kFsi + u(u"\u05E9\u05DC\u05D5\u05DD\u200F!") + kPdi},
      {"neighbours of the ranges kept", u(u"\u2029\u202F\u2065\u206A"),
       kFsi + u(u"\u2029\u202F\u2065\u206A") + kPdi},
  };
  for (const auto& c : cases) EXPECT_EQ(isolatedServiceText(c.in), c.out) << c.what;
}

TEST(ServiceText, CutsLongTextOnACharacterBoundary) {
  struct Case {
    const char* what;
    QString in;
    int maxLength;
    QString out;
  } cases[] = {
      {"at the limit", u(u"abcde"), 5, kFsi + u(u"abcde") + kPdi},
      {"over the limit", u(u"abcdef"), 5, kFsi + u(u"abcde\u2026") + kPdi},
      {"no limit", u(u"abcdef"), 0, kFsi + u(u"abcdef") + kPdi},
      // Controls do not count toward the limit: they are gone before the cut.
      {"controls not counted", u(u"\u202Eabc\u202Cde"), 5, kFsi + u(u"abcde") + kPdi},
      // Never half a surrogate pair, nor a letter without its combining mark.
      {"surrogate pair", u(u"abcd\U0001F600"), 5, kFsi + u(u"abcd\u2026") + kPdi},
      {"combining mark", u(u"abcde\u0301f"), 5, kFsi + u(u"abcd\u2026") + kPdi},
  };
  for (const auto& c : cases) EXPECT_EQ(isolatedServiceText(c.in, c.maxLength), c.out) << c.what;

  const QString huge(100 * 1024, QChar(u'x'));
  const QString shown = isolatedServiceText(huge);
  EXPECT_EQ(shown.size(), kServiceTextMaxLength + 3);
  EXPECT_TRUE(shown.startsWith(kFsi + u(u"xxx")));
  EXPECT_TRUE(shown.endsWith(u(u"x\u2026") + kPdi));
}

}  // namespace
}  // namespace velmora::common
