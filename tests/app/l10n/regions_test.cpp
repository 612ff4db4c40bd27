/*
 * Checks the region name tables for every language, with simplified Chinese handled as an extra
 * source beside the language map. Some tests compare whole sets of codes, so a lost or added row
 * shows, and others compare chosen rows word for word. English is treated apart throughout,
 * because it has one more region and its own sets of short and variant names.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "app/l10n/regions/region_name_source.h"

namespace {

std::string str(const QString& s) { return s.toStdString(); }

// The language map has no entry for simplified Chinese, so it is appended here. That makes 27
// sources: 26 languages and this one.
std::vector<const RegionNameSource*> allSources() {
  std::vector<const RegionNameSource*> sources;
  for (const RegionNameSource* s : RegionNameSource::byLanguage()) sources.push_back(s);
  sources.push_back(&RegionNameSource::simplifiedChinese());
  return sources;
}

// Used only in failure messages, where an empty key would not tell which table failed.
QString label(const RegionNameSource* s) {
  return s->key().isEmpty() ? QStringLiteral("zh-Hans") : s->key();
}

TEST(RegionNamesTest, KeyCountsAndKeySet) {
  EXPECT_EQ(RegionNameSource::byLanguage().keys().join(u' ').toStdString(),
            "ar bn de en es fa fil fr hi id it ja jv km ko ms my pt ru ta te th tr ur vi zh");
  const auto& english = RegionNameSource::english().table().regions();
  // ASSERT, because the fixed positions 30 and 31 read below need a list of this length.
  ASSERT_EQ(english.size(), 295);
  QStringList englishKeys = english.keys();
  EXPECT_EQ(englishKeys.first(), u"001");
  EXPECT_EQ(englishKeys[30], u"419");  // the 31 area codes come first
  EXPECT_EQ(englishKeys[31], u"AC");
  EXPECT_EQ(englishKeys.last(), u"ZZ");
  // CQ is in the English table alone. Without it, this becomes the exact ordered key list that the
  // other tables must have.
  englishKeys.removeOne(QStringLiteral("CQ"));

  qsizetype total = 0;
  for (const RegionNameSource* s : allSources()) {
    const auto& regions = s->table().regions();
    // Added before English is skipped, so the sum includes its rows.
    total += regions.size();
    if (s == &RegionNameSource::english()) continue;
    EXPECT_EQ(regions.size(), 294) << str(label(s));
    EXPECT_EQ(regions.keys(), englishKeys) << str(label(s));
    for (auto it = regions.cbegin(); it != regions.cend(); ++it) {
      EXPECT_EQ(it.value().code, it.key());
      EXPECT_FALSE(it.value().name.isEmpty()) << str(label(s)) << " " << str(it.key());
    }
  }
  // 295 English rows and 26 other tables of 294 rows make 295 + 7644 = 7939.
  EXPECT_EQ(total, 7939);
}

// Collects the codes of rows that have a variant name if the flag is true, or a short name if it
// is false. They come in table order, so two sets can be compared as plain text.
QString codesWith(const RegionNameTable& t, bool variant) {
  QStringList codes;
  for (const RegionName& r : t.regions())
    if (variant ? r.variantName.has_value() : r.shortName.has_value()) codes << r.code;
  return codes.join(u',');
}

TEST(RegionNamesTest, ShortAndVariantNameSets) {
  const auto& en = RegionNameSource::english().table();
  EXPECT_EQ(str(codesWith(en, false)), "BA,GB,HK,MM,MO,PS,UN,US");
  EXPECT_EQ(str(codesWith(en, true)), "CD,CG,CI,CV,CZ,FK,NZ,SZ,TL,TR");
  // Languages that have a short name for the United Nations. English has one as well but is
  // checked on its own above.
  const QSet<QString> withUn = {"de", "fa", "fil", "fr", "id", "it", "ja", "km",
                                "ko", "ms", "pt",  "ru", "ta", "te", "tr", "vi"};
  for (const RegionNameSource* s : allSources()) {
    if (s == &RegionNameSource::english()) continue;
    const QString key = s->key();
    // The pieces must be added in alphabetical order to match the table order. For fa this gives
    // GB,HK,MO,PS,SA,UN,US.
    QString expected = QStringLiteral("GB,HK,MO,PS");
    if (key == u"fa") expected += QStringLiteral(",SA");
    if (withUn.contains(key)) expected += QStringLiteral(",UN");
    expected += QStringLiteral(",US");
    EXPECT_EQ(str(codesWith(s->table(), false)), str(expected)) << str(label(s));
    // The same variant set holds for every other table; it is the English set without CV.
    EXPECT_EQ(str(codesWith(s->table(), true)), "CD,CG,CI,CZ,FK,NZ,SZ,TL,TR") << str(label(s));
    // The country helper relies on short names for HK and MO in every table.
    EXPECT_FALSE(s->table()[u"HK"]->shortName->isEmpty());
    EXPECT_FALSE(s->table()[u"MO"]->shortName->isEmpty());
  }
}

TEST(RegionNamesTest, TellingRowsOfTheEnglishTable) {
  // A null short or variant name means that the table must not have one, which the comparison
  // below checks too.
  struct Row {
    const char* code;
    const char* name;
    const char* shortName;
    const char* variantName;
  } rows[] = {
      {"001", "world", nullptr, nullptr},
      {"019", "Americas", nullptr, nullptr},
      {"057", "Micronesian Region", nullptr, nullptr},
      {"202", "Sub-Saharan Africa", nullptr, nullptr},
      {"419", "Latin America", nullptr, nullptr},
      {"AG", "Antigua & Barbuda", nullptr, nullptr},
      {"AX", "Åland Islands", nullptr, nullptr},
      {"BA", "Bosnia & Herzegovina", "Bosnia", nullptr},
      {"BL", "St. Barthélemy", nullptr, nullptr},
      {"CD", "Congo - Kinshasa", nullptr, "Congo (DRC)"},
      {"CI", "Côte d’Ivoire", nullptr, "Ivory Coast"},
      {"CQ", "Sark", nullptr, nullptr},
      {"CV", "Cape Verde", nullptr, "Cabo Verde"},
      {"CZ", "Czechia", nullptr, "Czech Republic"},
      {"FK", "Falkland Islands", nullptr, "Falkland Islands (Islas Malvinas)"},
      {"GB", "United Kingdom", "UK", nullptr},
      {"HK", "Hong Kong SAR China", "Hong Kong", nullptr},
      {"MM", "Myanmar (Burma)", "Myanmar", nullptr},
      {"MO", "Macao SAR China", "Macao", nullptr},
      {"NZ", "New Zealand", nullptr, "Aotearoa New Zealand"},
      {"PS", "Palestinian Territories", "Palestine", nullptr},
      {"SZ", "Eswatini", nullptr, "Swaziland"},
      {"TL", "Timor-Leste", nullptr, "East Timor"},
      {"TR", "Türkiye", nullptr, "Turkey"},
      {"UM", "U.S. Outlying Islands", nullptr, nullptr},
      {"UN", "United Nations", "UN", nullptr},
      {"US", "United States", "US", nullptr},
      {"XB", "Pseudo-Bidi", nullptr, nullptr},
      {"XK", "Kosovo", nullptr, nullptr},
      {"ZZ", "Unknown Region", nullptr, nullptr},
  };
  const auto& en = RegionNameSource::english().table();
  for (const Row& r : rows) {
    const auto found = en[QString::fromUtf8(r.code)];
    ASSERT_TRUE(found) << r.code;
    EXPECT_EQ(str(found->code), r.code);
    EXPECT_EQ(str(found->name), r.name);
    // A dash stands for an absent name on both sides, so a name that should not be there fails
    // just like one that is missing.
    EXPECT_EQ(found->shortName ? str(*found->shortName) : "-", r.shortName ? r.shortName : "-")
        << r.code;
    EXPECT_EQ(found->variantName ? str(*found->variantName) : "-",
              r.variantName ? r.variantName : "-")
        << r.code;
  }
}

TEST(RegionNamesTest, TellingRowsOfOtherTables) {
  struct Row {
    const RegionNameSource* source;
    const char* world;
    const char* hk;
    const char* hkShort;
    const char* tw;
  } rows[] = {
      {RegionNameSource::forLanguage(u"de"), "Welt", "Sonderverwaltungsregion Hongkong", "Hongkong",
       "Taiwan"},
      {RegionNameSource::forLanguage(u"ru"), "весь мир", "Гонконг (САР)", "Гонконг", "Тайвань"},
      {RegionNameSource::forLanguage(u"ja"), "世界", "中華人民共和国香港特別行政区", "香港",
       "台湾"},
      {&RegionNameSource::simplifiedChinese(), "世界", "中国香港特别行政区", "香港", "台湾"},
      {RegionNameSource::forLanguage(u"zh"), "世界", "中國香港特別行政區", "香港", "台灣"},
  };
  for (const Row& r : rows) {
    // forLanguage returns null for an unknown language, so this guards the dereference that
    // follows.
    ASSERT_NE(r.source, nullptr);
    const RegionNameTable& t = r.source->table();
    EXPECT_EQ(str(t[u"001"]->name), r.world);
    // The codes are written in lower and mixed case on purpose, as look-up ignores case.
    EXPECT_EQ(str(t[u"hk"]->name), r.hk);
    EXPECT_EQ(str(*t[u"Hk"]->shortName), r.hkShort);
    EXPECT_EQ(str(t[u"TW"]->name), r.tw);
  }
}

TEST(RegionNamesTest, LookUpEdgeCases) {
  const auto& en = RegionNameSource::english().table();
  EXPECT_EQ(str(en[u"cq"]->name), "Sark");
  EXPECT_EQ(str(en[u"de"]->name), "Germany");
  EXPECT_EQ(en[u"De"], en[u"DE"]);
  for (const RegionNameSource* s : allSources()) {
    const RegionNameTable& t = s->table();
    if (s != &RegionNameSource::english()) {
      EXPECT_FALSE(t[u"cq"]) << str(label(s));
    }
    // Look-up does no trimming, padding or aliasing: " DE" is not DE, "01" is not 001, and UK is
    // only the short name of GB, not a code.
    for (const char16_t* absent : {u"UK", u"XX", u"", u" DE", u"DEU", u"01"})
      EXPECT_FALSE(t[absent]) << str(label(s)) << " " << str(QString::fromUtf16(absent));
  }
  EXPECT_EQ(RegionNameSource::forLanguage(u"nl"), nullptr);
  EXPECT_EQ(RegionNameSource::forLanguage(u"zh_SG"), nullptr);  // simplified is kept apart
}

TEST(RegionNamesTest, SameTableOnEveryCall) {
  // Comparing addresses, not contents, shows that a table is kept and not rebuilt on each call, so
  // a reference to it stays usable.
  for (const RegionNameSource* s : allSources()) EXPECT_EQ(&s->table(), &s->table());
  // Both ways of reaching German lead to one table, while the two Chinese scripts must have
  // separate ones.
  EXPECT_EQ(&RegionNameSource::forLanguage(u"de")->table(),
            &RegionNameSource::byLanguage().value(QStringLiteral("de"))->table());
  EXPECT_NE(&RegionNameSource::simplifiedChinese().table(),
            &RegionNameSource::forLanguage(u"zh")->table());
}

}  // namespace
