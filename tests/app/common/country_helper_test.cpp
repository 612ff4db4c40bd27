/*
 * Checks how free text becomes a country code and how flags and localized names follow from it,
 * using fixed rows and the region tables. Flags and names accept the same loose input as the code
 * lookup, so " uk " leads to GB, its flag and "United Kingdom". Unknown input gives a usable value
 * and no error: the upper-cased text as code, the white flag unless it is two letters, and the
 * input itself as name.
 */
#include "app/common/country/country_helper.h"

#include <gtest/gtest.h>

#include <QSet>

#include "app/common/country/english_country_names.h"
#include "app/l10n/regions/region_name_source.h"

namespace velmora::common {
namespace {

QString flagOf(const char* code) {
  // The offset moves an ASCII capital to its regional indicator symbol: 'A' is 65, and 65 + 127397
  // = 127462, which is U+1F1E6. The code must have at least two characters, both upper case.
  const char32_t pair[] = {char32_t(code[0]) + 127397, char32_t(code[1]) + 127397};
  return QString::fromUcs4(pair, 2);
}

// Two code points: the white flag and the variation selector that asks for its emoji form.
const QString kWhiteFlag = QString::fromUcs4(std::array<char32_t, 2>{0x1F3F3, 0xFE0F}.data(), 2);

TEST(CountryHelperTest, NameTableCoversEveryCountryCodeOnce) {
  // 249 codes with one name each plus the seven second names make 256 rows.
  EXPECT_EQ(englishCountryNames().size(), 256u);
  EXPECT_EQ(CountryHelper::englishNameTable().size(), 256);
  EXPECT_EQ(CountryHelper::knownCodes().size(), 249);
  // Every name is the region table's English name (or short name) of its code, upper-cased,
  // except the seven second names.
  const QSet<QString> secondNames{
      "GREAT BRITAIN", "CZECH REPUBLIC", "UNITED STATES OF AMERICA", "KOREA", "UAE",
      "TURKEY",        "HONG KONG"};
  const auto& en = RegionNameSource::english().table();
  for (const auto& row : englishCountryNames()) {
    const QString name = QString::fromUtf16(row.name);
    const QString code = QString::fromUtf16(row.code);
    const RegionName* entry = en.find(code);
    // An ASSERT, because the entry is dereferenced below. The second names pass through it as
    // well, so their codes have to exist even though their spelling is not compared.
    ASSERT_NE(entry, nullptr) << code.toStdString();
    if (secondNames.contains(name)) continue;
    // The variant and short names are optional, so each is tested for presence before it is read.
    const bool matches = entry->name.toUpper() == name ||
                         (entry->variantName && entry->variantName->toUpper() == name) ||
                         (entry->shortName && entry->shortName->toUpper() == name);
    EXPECT_TRUE(matches) << name.toStdString() << " -> " << code.toStdString();
  }
}

struct NormalizeRow {
  const char* value;
  const char* code;
};

TEST(CountryHelperTest, NormalizesCodesAliasesAndNames) {
  const NormalizeRow rows[] = {
      {" uk ", "GB"},
      {"Germany", "DE"},
      {"germany", "DE"},
      {"DE", "DE"},
      {"de", "DE"},
      {"Deutschland", "DEUTSCHLAND"},
      {"Congo - Kinshasa", "CD"},
      {"congo - brazzaville", "CG"},
      {"Türkiye", "TR"},
      {"Turkey", "TR"},
      {"Åland Islands", "AX"},
      {"St. Barthélemy", "BL"},
      {"Côte d’Ivoire", "CI"},
      {"UAE", "AE"},
      {"Hong Kong SAR China", "HK"},
      {"xx", "XX"},
      {"001", "001"},
      {"", ""},
  };
  // Names are matched in English only, whatever their case: "Germany" gives DE, but "Deutschland"
  // matches nothing and comes back in upper case.
  for (const auto& row : rows) {
    EXPECT_EQ(CountryHelper::normalizeCode(QString::fromUtf8(row.value)),
              QString::fromUtf8(row.code))
        << row.value;
  }
}

TEST(CountryHelperTest, FlagsAreRegionalIndicatorPairsOrTheWhiteFlag) {
  EXPECT_EQ(CountryHelper::flagEmoji(QStringLiteral(" uk ")), flagOf("GB"));
  EXPECT_EQ(CountryHelper::flagEmoji(QStringLiteral("germany")), flagOf("DE"));
  EXPECT_EQ(CountryHelper::flagEmoji(QStringLiteral("XX")), flagOf("XX"));  // not checked
  EXPECT_EQ(CountryHelper::flagEmoji(QStringLiteral("Deutschland")), kWhiteFlag);
  EXPECT_EQ(CountryHelper::flagEmoji(QStringLiteral("001")), kWhiteFlag);
  EXPECT_EQ(CountryHelper::flagEmoji(QString()), kWhiteFlag);
  // Two characters are not enough for a flag; both have to be letters.
  EXPECT_EQ(CountryHelper::flagEmoji(QStringLiteral("A1")), kWhiteFlag);
}

struct NameRow {
  const char* value;
  const char* locale;
  const char* expected;
};

TEST(CountryHelperTest, LocalizedNamesPickTheTableByLanguage) {
  const NameRow rows[] = {
      {" uk ", "en", "United Kingdom"},
      {"DE", "de", "Deutschland"},
      {"Germany", "fr-FR", "Allemagne"},
      {"DE", "sw", "Germany"},               // no table for the language: English
      {"Deutschland", "de", "Deutschland"},  // not a known code: input unchanged
      {"XX", "en", "XX"},
      {"001", "en", "001"},
      {"hk", "en", "Hong Kong"},  // short name
      {"MO", "en", "Macao"},
      {"TW", "zh-Hant-TW", "台灣"},
      {"TW", "zh-HK", "台灣"},
      {"TW", "zh-Hans", "台湾"},
      {"TW", "zh-CN", "台湾"},
      {"TW", "zh_SG", "台湾"},
      {"TW", "zh-MY-x", "台湾"},
      {"TW", "zh-SGX", "台灣"},
      {"TW", "zh", "台灣"},
  };
  // For Chinese, the script or region subtag picks the table. Hans, CN, SG and MY give the
  // simplified name, while TW, HK and a bare "zh" give the traditional one. Subtags are compared
  // whole, so "zh-SGX" is not taken for SG, and an underscore separates as well as a hyphen.
  for (const auto& row : rows) {
    EXPECT_EQ(
        CountryHelper::localizedName(QString::fromUtf8(row.value), QString::fromUtf8(row.locale)),
        QString::fromUtf8(row.expected))
        << row.value << " / " << row.locale;
  }
}

TEST(CountryHelperTest, ShortNamesFallBackToEnglishWhenTheLanguageHasNone) {
  // For every UI language: HK is that table's short name, else the English short name.
  const auto& en = RegionNameSource::english().table();
  for (auto it = RegionNameSource::byLanguage().begin(); it != RegionNameSource::byLanguage().end();
       ++it) {
    const RegionName* hk = it.value()->table().find(u"HK");
    // A missing entry, a missing short name and an empty one all lead to the English name. That
    // last step relies on the English table having a short name for HK.
    const QString expected = hk && hk->shortName && !hk->shortName->isEmpty()
                                 ? *hk->shortName
                                 : *en.find(u"HK")->shortName;
    EXPECT_EQ(CountryHelper::localizedName(QStringLiteral("HK"), it.key()), expected)
        << it.key().toStdString();
  }
}

TEST(CountryHelperTest, LanguageOfTakesTheFirstSubtag) {
  // The text is trimmed, cut at the first hyphen or underscore and lower-cased; an empty locale
  // gives an empty language.
  EXPECT_EQ(CountryHelper::languageOf(QStringLiteral(" zh_Hant_TW ")), "zh");
  EXPECT_EQ(CountryHelper::languageOf(QStringLiteral("EN")), "en");
  EXPECT_EQ(CountryHelper::languageOf(QStringLiteral("pt-BR")), "pt");
  EXPECT_EQ(CountryHelper::languageOf(QString()), "");
}

}  // namespace
}  // namespace velmora::common
