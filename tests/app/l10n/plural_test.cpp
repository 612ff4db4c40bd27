/*
 * Checks how a count chooses a plural form, at two levels. One table goes through whole
 * catalogues, from message name and count to finished text. The other calls selectPlural directly
 * with forms whose texts are their own names, so the result tells which form was chosen. Two
 * further tests cover forms that are absent and the bare category rules, where exact counts play
 * no part.
 */
#include "app/l10n/plural.h"

#include <gtest/gtest.h>

#include "catalogue_fixture.h"

using namespace l10ntest;

namespace {

// The strings are literals with static storage, so copying a row into the test generator leaves
// its pointers valid.
struct PluralCase {
  const char* code;
  const char* message;
  qint64 count;
  const char* expected;
};

// The class adds nothing of its own; it ties the row type to the test body and to the table that
// feeds it.
class PluralTableTest : public testing::TestWithParam<PluralCase> {};

TEST_P(PluralTableTest, PicksTheForm) {
  const PluralCase& c = GetParam();
  // A language left out of the build is reported as skipped, which keeps it apart from a wrong
  // form.
  if (!hasOwnTexts(c.code)) GTEST_SKIP() << c.code << ".json is not in this build";
  const QString text = probe(c.message).call(*catalogue(c.code), {QVariant::fromValue(c.count)});
  EXPECT_EQ(str(text), c.expected) << c.code << " " << c.message << "(" << c.count << ")";
}

// Arabic looks at the last two digits: 103 ends in 03 and takes "few", 11 takes "many", while 100
// and 1001 take "other". Russian 21 gives the singular word in hourUnit, yet daysRemaining uses
// its general form, as the singular phrase is kept for exactly 1. In Persian the form for 1 has
// its own native digit, while 2 is inserted as an ASCII digit. Javanese has one word for all the
// counts tried.
INSTANTIATE_TEST_SUITE_P(
    Forms, PluralTableTest,
    testing::Values(
        PluralCase{"en", "daysRemaining", 0, "Expired"},
        PluralCase{"en", "daysRemaining", 1, "1 day remaining"},
        PluralCase{"en", "daysRemaining", 2, "2 days remaining"},
        PluralCase{"en", "serversAvailable", 0, "No servers"},
        PluralCase{"en", "serversAvailable", 1, "1 server available"},
        PluralCase{"en", "serversAvailable", 1000, "1000 servers available"},
        PluralCase{"en", "dayUnit", 1, "day"}, PluralCase{"en", "dayUnit", 0, "days"},
        PluralCase{"en", "dayUnit", 30, "days"}, PluralCase{"en", "hourUnit", 1, "hour"},
        PluralCase{"en", "minuteUnit", 5, "minutes"}, PluralCase{"ar", "dayUnit", 0, "يوم"},
        PluralCase{"ar", "dayUnit", 2, "يومان"}, PluralCase{"ar", "dayUnit", 5, "أيام"},
        PluralCase{"ar", "dayUnit", 11, "يوماً"}, PluralCase{"ar", "dayUnit", 100, "يوم"},
        PluralCase{"ar", "dayUnit", 103, "أيام"}, PluralCase{"ar", "hourUnit", 2, "ساعتان"},
        PluralCase{"ar", "minuteUnit", 3, "دقائق"},
        PluralCase{"ar", "daysRemaining", 0, "منتهية الصلاحية"},
        PluralCase{"ar", "daysRemaining", 1, "يوم واحد متبقي"},
        PluralCase{"ar", "daysRemaining", 2, "يومان متبقيان"},
        PluralCase{"ar", "daysRemaining", 3, "3 أيام متبقية"},
        PluralCase{"ar", "daysRemaining", 11, "11 يوماً متبقياً"},
        PluralCase{"ar", "daysRemaining", 100, "100 يوم متبقي"},
        PluralCase{"ar", "serversAvailable", 2, "خادمان متاحان"},
        PluralCase{"ar", "serversAvailable", 1001, "1001 خادم متاح"},
        PluralCase{"ru", "hourUnit", 1, "час"}, PluralCase{"ru", "hourUnit", 21, "час"},
        PluralCase{"ru", "hourUnit", 3, "часа"}, PluralCase{"ru", "hourUnit", 22, "часа"},
        PluralCase{"ru", "hourUnit", 5, "часов"}, PluralCase{"ru", "hourUnit", 11, "часов"},
        PluralCase{"ru", "hourUnit", 12, "часов"}, PluralCase{"ru", "dayUnit", 0, "дней"},
        PluralCase{"ru", "daysRemaining", 1, "Остался 1 день"},
        PluralCase{"ru", "daysRemaining", 21, "Осталось 21 дней"},
        PluralCase{"ru", "daysRemaining", 22, "Осталось 22 дня"},
        PluralCase{"ru", "daysRemaining", 0, "Истек"},
        PluralCase{"ru", "serversAvailable", 0, "Нет серверов"},
        PluralCase{"ru", "serversAvailable", 1, "1 сервер доступен"},
        PluralCase{"ru", "serversAvailable", 3, "3 сервера доступно"},
        PluralCase{"ru", "serversAvailable", 5, "5 серверов доступно"},
        PluralCase{"fil", "daysRemaining", 0, "Nag-expire na"},
        PluralCase{"fil", "daysRemaining", 1, "1 araw na natitira"},
        PluralCase{"fil", "daysRemaining", 2, "2 araw na natitira"},
        PluralCase{"fil", "daysRemaining", 5, "5 araw na natitira"},
        PluralCase{"fa", "daysRemaining", 1, "۱ روز باقی مانده"},
        PluralCase{"fa", "daysRemaining", 2, "2 روز باقی مانده"},
        PluralCase{"zh", "serversAvailable", 1, "1個可用伺服器"},
        PluralCase{"zh_SG", "serversAvailable", 5, "5个可用服务器"},
        PluralCase{"jv", "dayUnit", 0, "dina"}, PluralCase{"jv", "dayUnit", 1, "dina"},
        PluralCase{"jv", "dayUnit", 2, "dina"}, PluralCase{"jv", "dayUnit", 31, "dina"}));

// The choice itself, on forms made up for the purpose, independent of any data file.
struct SelectCase {
  const char* locale;
  // The use can change the result for the same count: Russian 21 is "one" as a UnitWord and
  // "other" as a CountedPhrase.
  l10n::PluralUse use;
  qint64 count;
  const char* expected;
};

// The instantiated suite is called Rules/SelectTest, so its cases stay apart from the plain
// SelectTest tests further down.
class SelectTest : public testing::TestWithParam<SelectCase> {};

TEST_P(SelectTest, ExactFormsThenCategory) {
  const SelectCase& c = GetParam();
  // With all six forms present no fallback can occur, so a wrong choice cannot hide behind
  // "other".
  const l10n::PluralForms all{.zero = QStringLiteral("zero"),
                              .one = QStringLiteral("one"),
                              .two = QStringLiteral("two"),
                              .few = QStringLiteral("few"),
                              .many = QStringLiteral("many"),
                              .other = QStringLiteral("other")};
  EXPECT_EQ(str(l10n::selectPlural(c.count, QString::fromLatin1(c.locale), c.use, all)), c.expected)
      << c.locale << " " << c.count;
}

using enum l10n::PluralUse;
// Japanese has no category but "other", so its "zero", "one" and "two" rows can only come from
// exact matching. Russian 21 ends in 1 but not 11, giving "one"; 22 gives "few" and 25 "many".
// Arabic 111 leaves 11 after division by 100, giving "many". Filipino 5 is "one" because only
// endings 4, 6 and 9 lead to "other". French has "many" for a full million. For -21 the rule sees
// 21.
INSTANTIATE_TEST_SUITE_P(
    Rules, SelectTest,
    testing::Values(
        // Exact 0, 1 and 2 win whatever the locale's rules say.
        SelectCase{"ja", UnitWord, 0, "zero"}, SelectCase{"ja", UnitWord, 1, "one"},
        SelectCase{"ja", CountedPhrase, 2, "two"}, SelectCase{"ru", UnitWord, 0, "zero"},
        // Category rules for other counts.
        SelectCase{"ru", UnitWord, 21, "one"}, SelectCase{"ru", UnitWord, 22, "few"},
        SelectCase{"ru", UnitWord, 25, "many"}, SelectCase{"ar", UnitWord, 103, "few"},
        SelectCase{"ar", UnitWord, 111, "many"}, SelectCase{"ar", UnitWord, 100, "other"},
        SelectCase{"fil", UnitWord, 5, "one"}, SelectCase{"fil", UnitWord, 4, "other"},
        SelectCase{"fr", UnitWord, 1000000, "many"},
        // The counted phrases keep zero/one/two for the exact counts alone.
        SelectCase{"ru", CountedPhrase, 21, "other"}, SelectCase{"ru", CountedPhrase, 22, "few"},
        SelectCase{"fil", CountedPhrase, 5, "other"},
        // zh_SG follows the Chinese rules; locales without rules take other.
        SelectCase{"zh_SG", UnitWord, 5, "other"}, SelectCase{"jv", UnitWord, 3, "other"},
        SelectCase{"xx", UnitWord, 3, "other"},
        // Negative counts keep the rules of their absolute value.
        SelectCase{"ru", UnitWord, -21, "one"},
        SelectCase{"en", UnitWord, std::numeric_limits<qint64>::max(), "other"}));

// These forms leave out what Russian would normally ask for, so the result depends on the
// fallback.
TEST(SelectTest, MissingCategoryFallsBackToOther) {
  const l10n::PluralForms ruLike{.zero = std::nullopt,
                                 .one = QStringLiteral("one"),
                                 .two = std::nullopt,
                                 .few = std::nullopt,
                                 .many = std::nullopt,
                                 .other = QStringLiteral("other")};
  // 22 is "few" in Russian, and that form is absent.
  EXPECT_EQ(str(l10n::selectPlural(22, QStringLiteral("ru"), UnitWord, ruLike)), "other");
  // Neither an exact "zero" form nor the "many" form of the Russian rule is there for 0, so
  // "other" is used.
  EXPECT_EQ(str(l10n::selectPlural(0, QStringLiteral("ru"), UnitWord, ruLike)), "other");
  EXPECT_EQ(str(l10n::selectPlural(1, QStringLiteral("ru"), UnitWord, ruLike)), "one");
}

// This function knows only the language rules. It gives Other for 1 in zh_SG, although
// selectPlural would take an exact "one" form there if it had one.
TEST(SelectTest, CategoriesOfTheLanguages) {
  using C = l10n::PluralCategory;
  EXPECT_EQ(l10n::pluralCategory(1, QStringLiteral("zh_SG")), C::Other);
  // Hindi counts 0 as singular, so a category of One does not mean that the count is 1.
  EXPECT_EQ(l10n::pluralCategory(0, QStringLiteral("hi")), C::One);
  EXPECT_EQ(l10n::pluralCategory(11, QStringLiteral("ar")), C::Many);
}

}  // namespace
