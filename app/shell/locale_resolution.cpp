/*
 * Maps a device locale to one of the app's language tags and tells which tags are written right to
 * left. supportedLanguageTag() lets resolveLocale() settle Chinese first and searches the language
 * list for the rest.
 */
#include "app/shell/locale_resolution.h"

#include "app/common/text/language_names.h"
#include "app/state/app_state_store.h"

namespace velmora::shell {

std::optional<AppLocale> resolveLocale(const std::optional<AppLocale>& locale) {
  if (!locale) return std::nullopt;
  // AppLocale has already replaced the deprecated language and region codes.
  if (locale->languageCode().toLower() != QLatin1String("zh")) return std::nullopt;
  const QString script = locale->scriptCode().toLower();
  const QString country = locale->countryCode().toUpper();
  // Script or country alone is enough: zh with Hans and HK gives the SG form, and so does zh with
  // MY; zh with TW gives plain zh.
  if (script == QLatin1String("hans") || country == QLatin1String("CN") ||
      country == QLatin1String("SG") || country == QLatin1String("MY")) {
    return AppLocale(QStringLiteral("zh"), {}, QStringLiteral("SG"));
  }
  return AppLocale(QStringLiteral("zh"));
}

QString supportedLanguageTag(const std::optional<AppLocale>& locale) {
  if (auto own = resolveLocale(locale)) return own->toString();
  if (!locale) return QStringLiteral("en");
  const QString language = locale->languageCode().toLower();
  // pt with BR gives pt_BR, which must equal a listed tag.
  const QString full = language + u'_' + locale->countryCode().toUpper();
  for (const auto& entry : common::languageNames()) {
    const state::ChosenLocale parsed = state::parseLocaleTag(entry.tag);
    if (!parsed.regionCode.isEmpty() && entry.tag == full) return entry.tag;
  }
  // Without an exact match the first entry of the language wins, so the list's order matters.
  for (const auto& entry : common::languageNames()) {
    if (state::parseLocaleTag(entry.tag).languageCode == language) return entry.tag;
  }
  return QStringLiteral("en");
}

bool isRightToLeft(const QString& tag) {
  // Only the language part counts, whatever the region.
  const QString language = state::parseLocaleTag(tag).languageCode;
  return language == QLatin1String("ar") || language == QLatin1String("fa") ||
         language == QLatin1String("ur");
}

}  // namespace velmora::shell
