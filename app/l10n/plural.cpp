/*
 * Picks the wording of a plural message from a count. selectPlural tries the forms for exactly 0,
 * 1 and 2, then asks pluralCategory for the ICU keyword of the count, which gets its rules from a
 * cache. ICU failures are not reported to the caller: they end as Other and so as the `other`
 * form.
 */
#include "app/l10n/plural.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <memory>

namespace l10n {
namespace {

// PluralRules objects are immutable once built; one per locale name, shared by all threads.
const icu::PluralRules* rulesFor(const QString& localeName) {
  static QMutex mutex;
  // Entries are never removed, so the raw pointers handed out stay valid after the lock is
  // released; a rehash moves the shared pointers, not the rules they own.
  static QHash<QString, std::shared_ptr<const icu::PluralRules>> cache;
  QMutexLocker lock(&mutex);
  auto it = cache.constFind(localeName);
  if (it != cache.constEnd()) return it->get();
  UErrorCode status = U_ZERO_ERROR;
  std::shared_ptr<const icu::PluralRules> rules(
      icu::PluralRules::forLocale(icu::Locale(localeName.toUtf8().constData()), status));
  // A failed load is cached as null too, so the same locale name is not tried again on the next
  // call.
  if (U_FAILURE(status)) rules.reset();
  cache.insert(localeName, rules);
  return rules.get();
}

}  // namespace

PluralCategory pluralCategory(qint64 count, const QString& localeName) {
  const icu::PluralRules* rules = rulesFor(localeName);
  if (rules == nullptr) return PluralCategory::Other;
  UErrorCode status = U_ZERO_ERROR;
  // Going through a formatted number keeps every 64-bit count exact.
  const icu::number::FormattedNumber number =
      icu::number::NumberFormatter::withLocale(icu::Locale::getRoot())
          .formatInt(static_cast<int64_t>(count), status);
  // ICU calls do nothing once the status holds a failure, so one check after both steps is enough.
  const icu::UnicodeString keyword = rules->select(number, status);
  if (U_FAILURE(status)) return PluralCategory::Other;
  if (keyword == u"zero") return PluralCategory::Zero;
  if (keyword == u"one") return PluralCategory::One;
  if (keyword == u"two") return PluralCategory::Two;
  if (keyword == u"few") return PluralCategory::Few;
  if (keyword == u"many") return PluralCategory::Many;
  return PluralCategory::Other;
}

QString selectPlural(qint64 count, const QString& localeName, PluralUse use, PluralForms forms) {
  if (count == 0 && forms.zero) return *forms.zero;
  if (count == 1 && forms.one) return *forms.one;
  if (count == 2 && forms.two) return *forms.two;

  // Russian puts 21 in the One category: a unit word then takes the `one` form, while a counted
  // phrase, whose `one` text would say 1, goes on to `other`.
  const bool spelled = use == PluralUse::CountedPhrase;  // zero/one/two name a fixed count
  switch (pluralCategory(count, localeName)) {
    case PluralCategory::Zero:
      if (!spelled && forms.zero) return *forms.zero;
      break;
    case PluralCategory::One:
      if (!spelled && forms.one) return *forms.one;
      break;
    case PluralCategory::Two:
      if (!spelled && forms.two) return *forms.two;
      // Without a `two` form, a unit word tries `few` before it settles for `other`.
      if (!spelled && forms.few) return *forms.few;
      break;
    case PluralCategory::Few:
      if (forms.few) return *forms.few;
      break;
    case PluralCategory::Many:
      if (forms.many) return *forms.many;
      break;
    case PluralCategory::Other:
      break;
  }
  return forms.other;
}

}  // namespace l10n
