/*
 * Chooses the catalogue class for a locale and creates it. The table kLanguages drives both the
 * look-up and the list of supported codes, so isSupported() and lookupAppLocalizations() agree on
 * the languages. Callers are expected to ask isSupported() before load(), because an unserved
 * language ends in an exception. The list of declared locales is written out separately and has to
 * be kept in step with the table by hand.
 */
#include "app/l10n/app_localizations_delegate.h"

#include "app/l10n/app_localizations_ar.h"
#include "app/l10n/app_localizations_bn.h"
#include "app/l10n/app_localizations_de.h"
#include "app/l10n/app_localizations_en.h"
#include "app/l10n/app_localizations_es.h"
#include "app/l10n/app_localizations_fa.h"
#include "app/l10n/app_localizations_fil.h"
#include "app/l10n/app_localizations_fr.h"
#include "app/l10n/app_localizations_hi.h"
#include "app/l10n/app_localizations_id.h"
#include "app/l10n/app_localizations_it.h"
#include "app/l10n/app_localizations_ja.h"
#include "app/l10n/app_localizations_jv.h"
#include "app/l10n/app_localizations_km.h"
#include "app/l10n/app_localizations_ko.h"
#include "app/l10n/app_localizations_ms.h"
#include "app/l10n/app_localizations_my.h"
#include "app/l10n/app_localizations_pt.h"
#include "app/l10n/app_localizations_ru.h"
#include "app/l10n/app_localizations_ta.h"
#include "app/l10n/app_localizations_te.h"
#include "app/l10n/app_localizations_th.h"
#include "app/l10n/app_localizations_tr.h"
#include "app/l10n/app_localizations_ur.h"
#include "app/l10n/app_localizations_vi.h"
#include "app/l10n/app_localizations_zh.h"
#include "app/l10n/app_localizations_zh_sg.h"

namespace {

using Factory = std::unique_ptr<AppLocalizations> (*)();

// Gives each class a plain function of the same type, converting the pointer to the base class, so
// that a constexpr table can hold them all.
template <typename T>
std::unique_ptr<AppLocalizations> make() {
  return std::make_unique<T>();
}

struct LanguageClass {
  const char16_t* code;
  Factory create;
};

// Look-up order of the language codes.
constexpr LanguageClass kLanguages[] = {
    {u"ar", &make<AppLocalizationsAr>},   {u"bn", &make<AppLocalizationsBn>},
    {u"de", &make<AppLocalizationsDe>},   {u"en", &make<AppLocalizationsEn>},
    {u"es", &make<AppLocalizationsEs>},   {u"fa", &make<AppLocalizationsFa>},
    {u"fil", &make<AppLocalizationsFil>}, {u"fr", &make<AppLocalizationsFr>},
    {u"hi", &make<AppLocalizationsHi>},   {u"id", &make<AppLocalizationsId>},
    {u"it", &make<AppLocalizationsIt>},   {u"ja", &make<AppLocalizationsJa>},
    {u"jv", &make<AppLocalizationsJv>},   {u"km", &make<AppLocalizationsKm>},
    {u"ko", &make<AppLocalizationsKo>},   {u"ms", &make<AppLocalizationsMs>},
    {u"my", &make<AppLocalizationsMy>},   {u"pt", &make<AppLocalizationsPt>},
    {u"ru", &make<AppLocalizationsRu>},   {u"ta", &make<AppLocalizationsTa>},
    {u"te", &make<AppLocalizationsTe>},   {u"th", &make<AppLocalizationsTh>},
    {u"tr", &make<AppLocalizationsTr>},   {u"ur", &make<AppLocalizationsUr>},
    {u"vi", &make<AppLocalizationsVi>},   {u"zh", &make<AppLocalizationsZh>},
};

QString unsupportedMessage(const AppLocale& locale) {
  return QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"") +
         locale.toString() +
         QStringLiteral(
             "\". This is likely an issue with the localizations generation tool. Please report "
             "it with a reproducible sample app and the catalogue generator configuration that "
             "was used.");
}

}  // namespace

const AppLocalizationsDelegate AppLocalizations::delegate{};

// what() returns the text as UTF-8, while message_ keeps the QString for Qt callers.
UnsupportedLocaleError::UnsupportedLocaleError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale) {
  // Has to come before the loop, where the "zh" entry would match whatever the country. The script
  // plays no part: "zh_Hant_SG" also ends here, and "zh_Hans" gets the general Chinese class.
  if (locale.languageCode() == u"zh" && locale.countryCode() == u"SG")
    return std::make_unique<AppLocalizationsZhSg>();
  for (const LanguageClass& l : kLanguages)
    if (locale.languageCode() == l.code) return l.create();
  throw UnsupportedLocaleError(unsupportedMessage(locale));
}

bool AppLocalizationsDelegate::isSupported(const AppLocale& locale) const {
  return supportedLanguageCodes().contains(locale.languageCode());
}

QFuture<std::shared_ptr<const AppLocalizations>> AppLocalizationsDelegate::load(
    const AppLocale& locale) const {
  // The look-up runs before the future exists, so UnsupportedLocaleError leaves load() directly
  // and is not stored in the future.
  return QtFuture::makeReadyFuture(
      std::shared_ptr<const AppLocalizations>(lookupAppLocalizations(locale)));
}

const QStringList& supportedLanguageCodes() {
  // Built from the table on the first call and then shared, so a new table row appears here
  // without further work.
  static const QStringList codes = [] {
    QStringList list;
    for (const LanguageClass& l : kLanguages) list << QString::fromUtf16(l.code);
    return list;
  }();
  return codes;
}

const QList<AppLocale>& supportedLocales() {
  static const QList<AppLocale> locales = [] {
    QList<AppLocale> list;
    // Holds 27 entries: the 26 table languages plus zh_SG, which has its own class but no row in
    // the table.
    for (const char* code :
         {"en", "fil", "fr", "de", "id", "it", "jv", "ms", "pt", "es", "tr", "vi", "zh", "zh_SG",
          "bn", "my",  "km", "hi", "ja", "ko", "ru", "ta", "te", "th", "ar", "fa", "ur"})
      list << AppLocale::fromTag(QString::fromLatin1(code));
    return list;
  }();
  return locales;
}
