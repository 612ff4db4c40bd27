/*
 * Builds locale values from text tags or from a QLocale and replaces deprecated codes. Both
 * factories end in the constructor, where language and country pass through their replacement
 * helpers while the script goes in as given. No step changes case, and the tables match exactly,
 * so "in" becomes "id" but "IN" stays as it is.
 */
#include "app/l10n/app_locale.h"

#include <unicode/locid.h>

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

// std::all_of is true for an empty view here and in the two helpers below, so the size check
// beside each call is what rules out an empty string.
bool isLower(QStringView s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

QString canonicalLanguage(const QString& code) {
  // The two-letter replacements are exact; ICU's wider canonicalisation (which also turns
  // "tl" into "fil" or "cmn" into "zh") is not what the catalogue serves.
  static const QHash<QString, QString> twoLetter = {{QStringLiteral("in"), QStringLiteral("id")},
                                                    {QStringLiteral("iw"), QStringLiteral("he")},
                                                    {QStringLiteral("ji"), QStringLiteral("yi")},
                                                    {QStringLiteral("jw"), QStringLiteral("jv")},
                                                    {QStringLiteral("mo"), QStringLiteral("ro")}};
  if (auto it = twoLetter.constFind(code); it != twoLetter.constEnd()) return *it;
  if (code.size() == 3 && isLower(code)) {
    // Deprecated three-letter codes with a three-letter successor ("aam" -> "aas").
    const icu::Locale canonical = icu::Locale::createCanonical(code.toLatin1().constData());
    const QString replaced = QString::fromLatin1(canonical.getLanguage());
    // ICU can also answer with a two-letter code, as for "cmn", which it turns into "zh". The size
    // test drops such an answer, and "cmn" is returned unchanged.
    if (replaced.size() == 3 && isLower(replaced)) return replaced;
  }
  return code;
}

QString canonicalCountry(const QString& code) {
  static const QHash<QString, QString> replaced = {
      {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
      {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
      {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")}};
  return replaced.value(code, code);
}

bool isAlpha(QStringView s) {
  return std::all_of(s.begin(), s.end(),
                     [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); });
}

bool isDigits(QStringView s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

AppLocale::AppLocale(QString languageCode, QString scriptCode, QString countryCode)
    : language_(canonicalLanguage(languageCode)),
      script_(std::move(scriptCode)),
      country_(canonicalCountry(countryCode)) {}

AppLocale AppLocale::fromTag(QStringView tag) {
  // POSIX forms carry a code set or modifier: "de_DE.UTF-8", "sr_RS@latin".
  const qsizetype cut = tag.indexOf(QRegularExpression(QStringLiteral("[.@]")));
  if (cut >= 0) tag = tag.left(cut);
  const QStringList parts = tag.toString().split(QRegularExpression(QStringLiteral("[-_]")));
  QString language = parts.value(0), script, country;
  int i = 1;
  // A script moves i on, so the country of "zh-Hant-SG" is read from part 2 and that of "pt_BR"
  // from part 1. A part that fits neither form leaves the country empty, even if a country follows
  // it.
  if (i < parts.size() && parts[i].size() == 4 && isAlpha(parts[i])) script = parts[i++];
  if (i < parts.size() &&
      ((parts[i].size() == 2 && isAlpha(parts[i])) || (parts[i].size() == 3 && isDigits(parts[i]))))
    country = parts[i];
  return AppLocale(language, script, country);
}

AppLocale AppLocale::fromQLocale(const QLocale& locale) {
  // QLocale usually reports a script even if its name had none: en_US can give "Latn" here and so
  // differ from fromTag("en_US").
  const QString script =
      locale.script() == QLocale::AnyScript ? QString() : QLocale::scriptToCode(locale.script());
  const QString country = locale.territory() == QLocale::AnyTerritory
                              ? QString()
                              : QLocale::territoryToCode(locale.territory());
  return AppLocale(QLocale::languageToCode(locale.language()), script, country);
}

QString AppLocale::toString() const {
  QString out = language_;
  if (!script_.isEmpty()) out += u'_' + script_;
  if (!country_.isEmpty()) out += u'_' + country_;
  return out;
}
