/*
 * Maps language codes to handles on region-name tables. The handles are compile-time constants
 * that hold a function pointer, so building the map reads only their keys and creates no table.
 */
#include "app/l10n/regions/region_name_source.h"

#include "app/l10n/regions/region_name_tables.h"

namespace {

constexpr RegionNameSource kSources[] = {
    {u"ar", &regionNamesAr},   {u"bn", &regionNamesBn},     {u"de", &regionNamesDe},
    {u"en", &regionNamesEn},   {u"es", &regionNamesEs},     {u"fa", &regionNamesFa},
    {u"fil", &regionNamesFil}, {u"fr", &regionNamesFr},     {u"hi", &regionNamesHi},
    {u"id", &regionNamesId},   {u"it", &regionNamesIt},     {u"ja", &regionNamesJa},
    {u"jv", &regionNamesJv},   {u"km", &regionNamesKm},     {u"ko", &regionNamesKo},
    {u"ms", &regionNamesMs},   {u"my", &regionNamesMy},     {u"pt", &regionNamesPt},
    {u"ru", &regionNamesRu},   {u"ta", &regionNamesTa},     {u"te", &regionNamesTe},
    {u"th", &regionNamesTh},   {u"tr", &regionNamesTr},     {u"ur", &regionNamesUr},
    {u"vi", &regionNamesVi},   {u"zh", &regionNamesZhHant},
};

// Kept out of kSources because its null key gives an empty key(); no language code leads to it,
// and callers must ask for it by name.
constexpr RegionNameSource kSimplifiedChinese{nullptr, &regionNamesZhHans};

}  // namespace

const QMap<QString, const RegionNameSource*>& RegionNameSource::byLanguage() {
  static const QMap<QString, const RegionNameSource*> sources = [] {
    QMap<QString, const RegionNameSource*> map;
    // The loop variable must be a reference: the map keeps the address of the array element, and a
    // copy would be gone after the iteration.
    for (const RegionNameSource& s : kSources) map.insert(s.key(), &s);
    return map;
  }();
  return sources;
}

// Codes match exactly, so "zh_SG" or "DE" gives null.
const RegionNameSource* RegionNameSource::forLanguage(QStringView languageCode) {
  return byLanguage().value(languageCode.toString(), nullptr);
}

const RegionNameSource& RegionNameSource::simplifiedChinese() { return kSimplifiedChinese; }

// The result is dereferenced unchecked, so the "en" row must stay in kSources.
const RegionNameSource& RegionNameSource::english() { return *forLanguage(u"en"); }
