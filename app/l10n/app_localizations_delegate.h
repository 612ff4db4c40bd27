#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>

#include "app/l10n/app_locale.h"
#include "app/l10n/app_localizations.h"

// Raised by lookupAppLocalizations for a locale whose language the catalogue does not serve.
class UnsupportedLocaleError : public std::runtime_error {
 public:
  explicit UnsupportedLocaleError(const QString& message);
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// A new catalogue of the language class for the locale: zh with country SG gives the
// simplified-script class, any other locale the class of its language (country and script
// ignored). Throws UnsupportedLocaleError when the language is not one of the 26.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale);

// How a localization scope loads the catalogue. Stateless; all instances behave alike.
class AppLocalizationsDelegate {
 public:
  // True exactly when the canonical language code is one of the 26 served ones.
  bool isSupported(const AppLocale& locale) const;
  // An already completed result holding lookupAppLocalizations(locale).
  QFuture<std::shared_ptr<const AppLocalizations>> load(const AppLocale& locale) const;
  // The catalogue never asks for a reload.
  bool shouldReload(const AppLocalizationsDelegate& old) const { return false; }
};

// The catalogue of the QML scope that `context` lives in; English outside any scope (a state
// object made in C++, a test). For C++ state classes that build user texts.
const AppLocalizations& localizationsFor(const QObject* context);

// The 26 language codes the catalogue serves, in look-up order.
const QStringList& supportedLanguageCodes();

// The locales the app declares, one per language class, in the order the root view lists
// them: en, fil, fr, de, ..., zh, zh_SG, ..., ar, fa, ur.
const QList<AppLocale>& supportedLocales();
