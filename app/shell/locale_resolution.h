// Which of the app's languages the interface uses: the user's chosen language, else the
// platform's first preferred one, matched against the supported list with the app's own rule
// for Chinese (Simplified for the Hans script and for China, Singapore and Malaysia,
// Traditional otherwise).
#pragma once

#include <QString>
#include <optional>

#include "app/l10n/app_locale.h"

namespace velmora::shell {

// The app's own answer: none for every language but Chinese, which it decides itself.
std::optional<AppLocale> resolveLocale(const std::optional<AppLocale>& locale);

// The supported language tag ("en", "zh_SG", "pt") for a locale: the app's own answer, else the
// platform's matching (the same language and country, then the same language), else "en".
QString supportedLanguageTag(const std::optional<AppLocale>& locale);

// True for the right-to-left languages of the table (ar, fa, ur).
bool isRightToLeft(const QString& tag);

}  // namespace velmora::shell
