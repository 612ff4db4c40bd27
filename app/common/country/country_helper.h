// Turns a server location's country (a two-letter code or an English country name) into a code,
// a flag emoji and a name in the UI language, from the catalogue's region-name tables.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class RegionNameSource;

namespace velmora::common {

class CountryHelper : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // A code ("uk" and " germany " give "GB" and "DE"), or the trimmed, upper-cased input when it is
  // neither an alias nor a known name.
  Q_INVOKABLE static QString normalizeCode(const QString& value);
  // The two regional indicator symbols of the code, or the white flag when it is not two letters.
  Q_INVOKABLE static QString flagEmoji(const QString& value);
  // The name in the language of `localeTag` ("zh-SG", "en"), or `value` unchanged for a value that
  // is not a known country.
  Q_INVOKABLE static QString localizedName(const QString& value, const QString& localeTag);
  // The language subtag of a locale tag, lower case ("zh_Hant_TW" gives "zh").
  Q_INVOKABLE static QString languageOf(const QString& localeTag);

  static const QHash<QString, QString>& englishNameTable();
  static const QSet<QString>& knownCodes();
  // The region-name source a locale tag reads from.
  static const RegionNameSource& sourceFor(const QString& localeTag);

  static constexpr char32_t kRegionalIndicatorOffset = 127397;

 private:
  using QObject::QObject;
};

}  // namespace velmora::common
