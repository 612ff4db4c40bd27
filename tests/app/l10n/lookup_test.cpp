/*
 * The tests check how a locale is turned into a catalogue class. A tag or a QLocale becomes an
 * AppLocale with current language and country codes, and the lookup then chooses a class from the
 * language, with the country deciding only between zh and zh_SG. Unsupported locales must raise an
 * error that quotes the converted form. The last test ties the list of declared locales to the
 * classes that serve them.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "app/l10n/app_localizations_delegate.h"

namespace {

// An empty string stands for a part that the locale does not have.
struct LookupCase {
  const char* language;
  const char* script;
  const char* country;
  const char* localeName;  // expected class by its locale name
};

class LookupTest : public testing::TestWithParam<LookupCase> {};

// The same locale goes through both ways to a catalogue, the direct lookup and the delegate's
// load, and both must give the same class.
TEST_P(LookupTest, PicksTheLanguageClass) {
  const LookupCase& c = GetParam();
  const AppLocale locale(QString::fromUtf8(c.language), QString::fromUtf8(c.script),
                         QString::fromUtf8(c.country));
  ASSERT_TRUE(AppLocalizations::delegate.isSupported(locale));
  const auto catalogue = lookupAppLocalizations(locale);
  ASSERT_TRUE(catalogue);
  EXPECT_EQ(catalogue->localeName().toStdString(), c.localeName);
  const auto loaded = AppLocalizations::delegate.load(locale);
  // The future must be finished as soon as load returns. This is asserted first because result()
  // on an unfinished future would block.
  ASSERT_TRUE(loaded.isFinished());
  EXPECT_EQ(loaded.result()->localeName().toStdString(), c.localeName);
}

// Singapore is the only country here that changes the class: zh with SG gives zh_SG, even with the
// script Hant, while the other countries and no country give zh. The language in is read as id
// before the lookup, so in with ID still finds the Indonesian class.
INSTANTIATE_TEST_SUITE_P(
    Locales, LookupTest,
    testing::Values(LookupCase{"zh", "", "SG", "zh_SG"}, LookupCase{"zh", "", "CN", "zh"},
                    LookupCase{"zh", "", "TW", "zh"}, LookupCase{"zh", "", "HK", "zh"},
                    LookupCase{"zh", "", "MO", "zh"}, LookupCase{"zh", "", "MY", "zh"},
                    LookupCase{"zh", "", "", "zh"},
                    // The script is never consulted.
                    LookupCase{"zh", "Hans", "", "zh"}, LookupCase{"zh", "Hant", "SG", "zh_SG"},
                    // Deprecated subtags are read in their current form.
                    LookupCase{"in", "", "", "id"}, LookupCase{"jw", "", "", "jv"},
                    LookupCase{"in", "", "ID", "id"},
                    // Country never changes the class otherwise.
                    LookupCase{"en", "", "US", "en"}, LookupCase{"en", "", "GB", "en"},
                    LookupCase{"pt", "", "BR", "pt"}, LookupCase{"pt", "", "PT", "pt"},
                    LookupCase{"es", "", "MX", "es"}, LookupCase{"es", "", "419", "es"},
                    LookupCase{"fil", "", "PH", "fil"}, LookupCase{"ar", "", "EG", "ar"},
                    LookupCase{"my", "", "BU", "my"}));

// The tag is what goes in, and textForm is how the locale reads in the error. They differ when a
// code is replaced: iw is reported as he and mo_MD as ro_MD.
struct UnsupportedCase {
  const char* tag;
  const char* textForm;
};

class UnsupportedTest : public testing::TestWithParam<UnsupportedCase> {};

TEST_P(UnsupportedTest, FailsWithTheLocaleInTheMessage) {
  const AppLocale locale = AppLocale::fromTag(QString::fromUtf8(GetParam().tag));
  EXPECT_FALSE(AppLocalizations::delegate.isSupported(locale));
  const std::string expected =
      std::string("AppLocalizations.delegate failed to load unsupported locale \"") +
      GetParam().textForm +
      "\". This is likely an issue with the localizations generation tool. Please report it "
      "with a reproducible sample app and the catalogue generator configuration that was used.";
  // FAIL marks the case where the lookup returns without throwing. Both message() and what() must
  // carry the same full text, so code that catches a plain std::exception sees it too.
  try {
    lookupAppLocalizations(locale);
    FAIL() << "no error for " << GetParam().tag;
  } catch (const UnsupportedLocaleError& e) {
    EXPECT_EQ(e.message().toStdString(), expected);
    EXPECT_EQ(std::string(e.what()), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, UnsupportedTest,
                         testing::Values(UnsupportedCase{"iw", "he"}, UnsupportedCase{"he", "he"},
                                         UnsupportedCase{"nl", "nl"},
                                         UnsupportedCase{"pl_PL", "pl_PL"},
                                         // No replacement for tl, and no other alias table.
                                         UnsupportedCase{"tl", "tl"}, UnsupportedCase{"cmn", "cmn"},
                                         UnsupportedCase{"mo_MD", "ro_MD"},
                                         // Codes are compared exactly.
                                         UnsupportedCase{"EN", "EN"}, UnsupportedCase{"", ""}));

// Parsing accepts both - and _ as separators, and the text form uses _. A codeset such as .UTF-8
// and a modifier such as @latin are dropped, and latin does not become a script. Retired codes are
// replaced in either position: ji becomes yi, and the country BU becomes MM.
TEST(AppLocaleTest, CanonicalFormsAndTextForm) {
  struct Case {
    const char* tag;
    const char* language;
    const char* script;
    const char* country;
    const char* text;
  } cases[] = {
      {"zh-Hant-SG", "zh", "Hant", "SG", "zh_Hant_SG"},
      {"de_DE.UTF-8", "de", "", "DE", "de_DE"},
      {"es-419", "es", "", "419", "es_419"},
      {"ji", "yi", "", "", "yi"},
      {"mo", "ro", "", "", "ro"},
      {"aam", "aas", "", "", "aas"},
      {"en_BU", "en", "", "MM", "en_MM"},
      {"de_DD", "de", "", "DE", "de_DE"},
      {"fr_FX", "fr", "", "FR", "fr_FR"},
      {"pt_TP", "pt", "", "TL", "pt_TL"},
      {"ar_YD", "ar", "", "YE", "ar_YE"},
      {"fr_ZR", "fr", "", "CD", "fr_CD"},
      {"sr_RS@latin", "sr", "", "RS", "sr_RS"},
  };
  // The tag is added to each check because the cases share one loop and a failure would not
  // otherwise show which one it was.
  for (const Case& c : cases) {
    const AppLocale l = AppLocale::fromTag(QString::fromUtf8(c.tag));
    EXPECT_EQ(l.languageCode().toStdString(), c.language) << c.tag;
    EXPECT_EQ(l.scriptCode().toStdString(), c.script) << c.tag;
    EXPECT_EQ(l.countryCode().toStdString(), c.country) << c.tag;
    EXPECT_EQ(l.toString().toStdString(), c.text) << c.tag;
  }
}

TEST(AppLocaleTest, FromQLocaleKeepsCanonicalCodes) {
  // Filipino must arrive as fil, since the catalogue is filed under that code and the tag tl has
  // no class.
  EXPECT_EQ(AppLocale::fromQLocale(QLocale(QLocale::Filipino)).languageCode(), u"fil");
  const AppLocale sg = AppLocale::fromQLocale(QLocale(QLocale::Chinese, QLocale::Singapore));
  EXPECT_EQ(lookupAppLocalizations(sg)->localeName(), u"zh_SG");
  const AppLocale tw = AppLocale::fromQLocale(QLocale(QLocale::Chinese, QLocale::Taiwan));
  EXPECT_EQ(lookupAppLocalizations(tw)->localeName(), u"zh");
}

// Loaded texts do not depend on the delegate instance, so neither another delegate nor the same
// one asks for a reload. The joined names fix the order of the declared locales as well as their
// number, so adding or moving a language means changing this text.
TEST(DelegateTest, NeverReloadsAndDeclaresLocalesInOrder) {
  const AppLocalizationsDelegate other;
  EXPECT_FALSE(AppLocalizations::delegate.shouldReload(other));
  EXPECT_FALSE(AppLocalizations::delegate.shouldReload(AppLocalizations::delegate));

  QStringList names;
  for (const AppLocale& l : supportedLocales()) names << l.toString();
  EXPECT_EQ(names.join(u' ').toStdString(),
            "en fil fr de id it jv ms pt es tr vi zh zh_SG bn my km hi ja ko ru ta te th ar fa "
            "ur");
  // One declared locale per language class, each served by the class of that name.
  for (const AppLocale& l : supportedLocales())
    EXPECT_EQ(lookupAppLocalizations(l)->localeName(), l.toString());
  // There are 27 declared locales but 26 language codes, because zh and zh_SG share the language
  // zh.
  EXPECT_EQ(supportedLanguageCodes().size(), 26);
}

}  // namespace
