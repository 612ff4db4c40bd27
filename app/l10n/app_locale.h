#pragma once

#include <QString>
#include <QStringView>

class QLocale;

// A locale as the catalogue reads it: language, script and country codes in canonical form.
// Deprecated language subtags ("in", "iw", "ji", "jw", "mo" and the three-letter ones) and
// country subtags ("BU", "DD", "FX", "TP", "YD", "ZR") are replaced on construction; codes are
// otherwise kept exactly as given, case included.
class AppLocale {
 public:
  AppLocale() = default;
  explicit AppLocale(QString languageCode, QString scriptCode = {}, QString countryCode = {});

  // "en", "pt_BR", "zh-Hant-SG", "de_DE.UTF-8": language, optional script (four letters),
  // optional country (two letters or three digits); anything after that is ignored.
  static AppLocale fromTag(QStringView tag);
  static AppLocale fromQLocale(const QLocale& locale);

  const QString& languageCode() const { return language_; }
  const QString& scriptCode() const { return script_; }
  const QString& countryCode() const { return country_; }

  // The text form: the codes joined by "_" ("en", "zh_Hant_SG").
  QString toString() const;

  friend bool operator==(const AppLocale&, const AppLocale&) = default;

 private:
  QString language_;
  QString script_;
  QString country_;
};
