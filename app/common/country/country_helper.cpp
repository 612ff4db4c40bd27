#include "app/common/country/country_helper.h"

#include "app/common/country/english_country_names.h"
#include "app/l10n/regions/region_name_source.h"

namespace velmora::common {

const QHash<QString, QString>& CountryHelper::englishNameTable() {
  static const QHash<QString, QString> table = [] {
    QHash<QString, QString> t;
    for (const auto& row : englishCountryNames())
      t.insert(QString::fromUtf16(row.name), QString::fromUtf16(row.code));
    return t;
  }();
  return table;
}

const QSet<QString>& CountryHelper::knownCodes() {
  static const QSet<QString> codes = [] {
    QSet<QString> s;
    for (const QString& code : englishNameTable()) s.insert(code);
    return s;
  }();
  return codes;
}

QString CountryHelper::normalizeCode(const QString& value) {
  const QString t = value.trimmed().toUpper();
  if (t == QLatin1String("UK")) return QStringLiteral("GB");
  auto it = englishNameTable().constFind(t);
  if (it != englishNameTable().constEnd()) return *it;
  return t;
}

QString CountryHelper::flagEmoji(const QString& value) {
  const QString c = normalizeCode(value);
  const bool twoLetters = c.size() == 2 && c[0] >= QLatin1Char('A') && c[0] <= QLatin1Char('Z') &&
                          c[1] >= QLatin1Char('A') && c[1] <= QLatin1Char('Z');
  if (!twoLetters) {
    const char32_t whiteFlag[] = {0x1F3F3, 0xFE0F};
    return QString::fromUcs4(whiteFlag, 2);
  }
  const char32_t pair[] = {c[0].unicode() + kRegionalIndicatorOffset,
                           c[1].unicode() + kRegionalIndicatorOffset};
  return QString::fromUcs4(pair, 2);
}

QString CountryHelper::languageOf(const QString& localeTag) {
  QString t = localeTag.trimmed();
  t.replace(QLatin1Char('_'), QLatin1Char('-'));
  return t.toLower().split(QLatin1Char('-')).first();
}

const RegionNameSource& CountryHelper::sourceFor(const QString& localeTag) {
  const QString language = languageOf(localeTag);
  if (language == QLatin1String("zh")) {
    QString t = localeTag.trimmed();
    t.replace(QLatin1Char('_'), QLatin1Char('-'));
    t = t.toLower();
    const bool simplified = t.contains(QLatin1String("hans")) || t == QLatin1String("zh-sg") ||
                            t == QLatin1String("zh-cn") || t == QLatin1String("zh-my") ||
                            t.startsWith(QLatin1String("zh-sg-")) ||
                            t.startsWith(QLatin1String("zh-cn-")) ||
                            t.startsWith(QLatin1String("zh-my-"));
    if (simplified) return RegionNameSource::simplifiedChinese();
    return *RegionNameSource::forLanguage(u"zh");
  }
  const RegionNameSource* source = RegionNameSource::forLanguage(language);
  return source ? *source : RegionNameSource::english();
}

QString CountryHelper::localizedName(const QString& value, const QString& localeTag) {
  const QString c = normalizeCode(value);
  if (!knownCodes().contains(c)) return value;
  const RegionNameTable& chosen = sourceFor(localeTag).table();
  const RegionNameTable& english = RegionNameSource::english().table();

  if (c == QLatin1String("HK") || c == QLatin1String("MO")) {
    std::optional<QString> shortName;
    if (const RegionName* entry = chosen.find(c); entry && entry->shortName)
      shortName = entry->shortName;
    if (!shortName) {
      if (const RegionName* entry = english.find(c); entry && entry->shortName)
        shortName = entry->shortName;
    }
    if (shortName && !shortName->isEmpty()) return *shortName;
  }
  if (const RegionName* entry = chosen.find(c); entry && !entry->name.isNull()) return entry->name;
  if (const RegionName* entry = english.find(c.toUpper()); entry && !entry->name.isNull())
    return entry->name;
  return value;
}

}  // namespace velmora::common
