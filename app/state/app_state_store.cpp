/*
 * Keeps the user's choices and the cached service answers in memory and mirrors them to a settings
 * store that may be absent. Construction posts initialize(), which loads the fields and then
 * reports readiness, even after a failed load. Most setters change the field, call notify() and
 * then write the key, returning whether the write worked; the new value holds in memory either
 * way. notify() refreshes the copies in held_ before it emits changed(). Stored texts that do not
 * decode to the expected shape count as absent.
 */
#include "app/state/app_state_store.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <exception>

#include "app/common/async/spawn.h"
#include "app/common/device/device_identity.h"
#include "app/common/json/json_parse.h"
#include "app/common/ui/theme.h"
#include "app/l10n/app_locale.h"
#include "app/state/store_keys.h"

namespace velmora::state {

using common::DateTime;
using common::TimeSource;

namespace {

// Shared by every store in the process, so the version is asked for once. None means not asked
// yet; an empty text means asked without result.
std::optional<QString>& rememberedPackageVersion() {
  static std::optional<QString> version;
  return version;
}

// A JSON string comes back bare, without quotes; other values come back as JSON text. The string
// "abc" gives abc, whereas dumpJson() would keep its quotes.
QString toText(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// An indent of -1 writes one line. The replace handler substitutes invalid UTF-8, where the
// default would throw in the middle of a write.
QString dumpJson(const Json& v) {
  return QString::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Decodes a stored JSON text; nothing for an empty text or one that does not parse.
std::optional<Json> decode(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  try {
    return common::parseJson(text->toStdString());
  } catch (const std::exception&) {
    // A damaged entry reads as absent, so it cannot stop the rest of the load.
    return std::nullopt;
  }
}

std::optional<Json> decodeObject(const std::optional<QString>& text) {
  auto v = decode(text);
  if (!v || !v->is_object()) return std::nullopt;
  return v;
}

// A list whose every element is an object; anything else reads as none.
std::optional<Json> decodeObjectList(const std::optional<QString>& text) {
  auto v = decode(text);
  if (!v || !v->is_array()) return std::nullopt;
  // One element of another kind discards the whole list. An empty list passes, so callers that
  // need content test for that themselves.
  for (const auto& e : *v)
    if (!e.is_object()) return std::nullopt;
  return v;
}

// Blank means missing or a text of nothing but whitespace; a value of another type is not blank.
bool isBlank(const Json* v) {
  return !v ||
         (v->is_string() && QString::fromStdString(v->get<std::string>()).trimmed().isEmpty());
}

// Treats null like a missing key. The pointer leads into obj and is valid only while obj lives
// unchanged.
const Json* member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

// "pt_BR" gives language pt and region BR; "en" gives en and an empty region. Parts after the
// second are ignored.
ChosenLocale parseLocaleTag(const QString& tag) {
  const QStringList parts = tag.split(QLatin1Char('_'));
  if (parts.size() < 2) return ChosenLocale{parts.value(0), QString()};
  return ChosenLocale{parts[0], parts[1]};
}

std::optional<DateTime> parseServerTime(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  return DateTime::parseIso8601(*text, DateTime::NoZone::Utc);
}

// loadTheme() recognises these texts by the words "light" and "dark" in them, so the two functions
// must change together.
QString themeModeText(AppStateStore::ThemeMode mode) {
  switch (mode) {
    case AppStateStore::Light:
      return QStringLiteral("ThemeMode.light");
    case AppStateStore::Dark:
      return QStringLiteral("ThemeMode.dark");
    case AppStateStore::System:
      break;
  }
  return QStringLiteral("ThemeMode.system");
}

// prefs_ is read from deps_, not from the parameter, which has been moved from by then; this
// requires deps_ to be declared before prefs_ in the class.
AppStateStore::AppStateStore(AppStateStoreDeps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)), prefs_(deps_.preferences) {
  // Loading starts after construction so that whoever made the store can listen first.
  common::postToMainThread(
      [this] { common::spawn(initialize(), QStringLiteral("[AppStateStore] load")); }, this);
}

AppStateStore::~AppStateStore() = default;

// The remembered version outlives each store, so without this a later store would not call its
// packageVersion again.
void AppStateStore::forgetPackageVersionForTesting() { rememberedPackageVersion().reset(); }

QCoro::Task<> AppStateStore::initialize() {
  QPointer<AppStateStore> self(this);
  std::exception_ptr error;
  try {
    auto loading = loadAll();
    co_await loading;
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  // Completed before the error is passed on: whoever waits for readiness goes on with the defaults
  // and whatever was loaded.
  readyCompleter_.complete(true);
  if (error) std::rethrow_exception(error);
}

QCoro::Task<> AppStateStore::loadAll() {
  QPointer<AppStateStore> self(this);
  // The two loaders that may wait run alongside the others; each writes only its own field.
  auto version = loadAppVersion();
  // The direct calls finish before the first wait below, so theme, language, flags and caches do
  // not depend on how long the device identity takes.
  loadTheme();
  loadLanguage();
  auto device = loadDeviceInfo();
  loadFlags();
  loadEncodedConfig();
  loadCaches();
  loadTicketSeen();
  co_await version;
  if (!self) co_return;
  co_await device;
}

QCoro::Task<> AppStateStore::loadAppVersion() {
  QPointer<AppStateStore> self(this);
  auto& remembered = rememberedPackageVersion();
  if (!remembered) {
    QString text;
    try {
      // A supplied packageVersion comes before Qt's application version. If it throws, the text
      // stays empty and is remembered as such, so later stores do not try again.
      text = deps_.packageVersion ? deps_.packageVersion() : QCoreApplication::applicationVersion();
    } catch (const std::exception& e) {
      qWarning().noquote() << "[AppStateStore] Package version unavailable:" << e.what();
    }
    // The version alone, without the build number.
    const int plus = text.indexOf(QLatin1Char('+'));
    // "2.4.1+87" becomes "2.4.1".
    if (plus >= 0) text.truncate(plus);
    remembered = text.trimmed();
  }
  appVersion_ = *remembered;
  notify();
  // Nothing here waits; the co_return is what makes this a coroutine that loadAll() can await like
  // the device loader.
  co_return;
}

void AppStateStore::loadTheme() {
  if (!prefs_) {
    themeMode_ = System;
    notify();
    return;
  }
  // The stored mode is used only with this flag, which setThemeMode() sets. Without it the app
  // follows the system, whatever text is stored.
  hasThemePreference_ = prefs_->getBool(keys::kHasThemePreference).value_or(false);
  if (hasThemePreference_) {
    if (auto text = prefs_->getString(keys::kThemeMode)) {
      if (text->contains(QStringLiteral("light")))
        themeMode_ = Light;
      else if (text->contains(QStringLiteral("dark")))
        themeMode_ = Dark;
      else
        themeMode_ = System;
    }
  } else {
    themeMode_ = System;
  }
  notify();
}

void AppStateStore::loadLanguage() {
  if (!prefs_) return;
  // Without a stored tag no locale is chosen, and localeTag() falls back to the system's.
  if (auto tag = prefs_->getString(keys::kAppLanguage)) chosenLocale_ = parseLocaleTag(*tag);
  notify();
}

QCoro::Task<> AppStateStore::loadDeviceInfo() {
  QPointer<AppStateStore> self(this);
  QVariantMap identity;
  if (deps_.deviceIdentity) {
    auto collecting = deps_.deviceIdentity();
    identity = co_await collecting;
  } else {
    auto collecting = common::collectDeviceIdentity();
    identity = co_await collecting;
  }
  // Collecting the identity may suspend, and the store can be destroyed meanwhile.
  if (!self) co_return;
  deviceInfo_ = common::variantToJson(identity);
}

void AppStateStore::loadFlags() {
  if (prefs_) {
    showServiceLogs_ = prefs_->getBool(keys::kShowServiceLogs).value_or(false);
    routeModeGlobal_ = prefs_->getBool(keys::kRouteModeGlobal).value_or(false);
  }
  // Called without a settings store or a stored value too, so the receiver starts from the same
  // mode as this store.
  if (deps_.routeModeSink) deps_.routeModeSink(routeModeGlobal_);
}

void AppStateStore::loadEncodedConfig() {
  if (!prefs_) return;
  encodedConfig_ = prefs_->getString(keys::kEncodedConfig);
  if (auto ms = prefs_->getInt(keys::kEncodedConfigSavedAt))
    encodedConfigSavedAt_ = DateTime::fromMillis(*ms, true);
  else
    encodedConfigSavedAt_.reset();
}

void AppStateStore::loadCaches() {
  if (!prefs_) return;
  // JSON entries are decoded and checked for shape, while plain texts such as the zone and the
  // expiry are taken as stored.
  serverList_ = decodeObjectList(readText(keys::kServerList));
  selectedZone_ = prefs_->getString(keys::kSelectedZone);
  notify();
  membershipExpiredAt_ = prefs_->getString(keys::kMembershipExpiredAt);
  cachedMembership_ = decodeObject(readText(keys::kCachedMembership));
  cachedProducts_ = decodeObjectList(readText(keys::kCachedProducts));
  cachedBonuses_ = decodeObjectList(readText(keys::kCachedBonuses));
  cachedReferralRules_ = decodeObject(readText(keys::kCachedReferralRules));
  cachedDownlineData_ = decodeObject(readText(keys::kCachedDownlineData));
  cachedCommissionStats_ = decodeObject(readText(keys::kCachedCommissionStats));
  cachedCommissionHistory_ = decodeObjectList(readText(keys::kCachedCommissionHistory));
  cachedReferralStats_ = decodeObject(readText(keys::kCachedReferralStats));
  cachedSupportTickets_ = decodeObjectList(readText(keys::kCachedSupportTickets));
}

void AppStateStore::loadTicketSeen() {
  if (!prefs_) return;
  auto map = decodeObject(readText(keys::kSupportTicketLastSeen));
  if (!map) return;
  QMap<QString, QString> seen;
  // A null mark becomes an empty text, which parseServerTime() reads as no time, so the next valid
  // mark for that ticket replaces it.
  for (auto it = map->begin(); it != map->end(); ++it)
    seen.insert(QString::fromStdString(it.key()), it->is_null() ? QString() : toText(*it));
  ticketSeenMap_ = seen;
}

std::optional<QString> AppStateStore::readText(const QString& key) const {
  if (!prefs_) return std::nullopt;
  return prefs_->getString(key);
}

// ---- getters ----

QString AppStateStore::chosenLocaleTag() const {
  // The reverse of parseLocaleTag(): pt with BR gives "pt_BR". An empty result means no language
  // was chosen, and setAppLanguage() takes an empty tag in the same sense.
  if (!chosenLocale_) return QString();
  if (chosenLocale_->regionCode.isEmpty()) return chosenLocale_->languageCode;
  return chosenLocale_->languageCode + QLatin1Char('_') + chosenLocale_->regionCode;
}

// Gives the locale in effect: the chosen one, else the system's. Only language and region enter
// the tag, as in "en_US" or just "en".
QString AppStateStore::localeTag() const {
  AppLocale locale;
  if (chosenLocale_) {
    locale = AppLocale(chosenLocale_->languageCode, QString(), chosenLocale_->regionCode);
  } else {
    const AppLocale system = AppLocale::fromQLocale(QLocale());
    locale = AppLocale(system.languageCode(), QString(), system.countryCode());
  }
  if (locale.countryCode().isEmpty()) return locale.languageCode();
  return locale.languageCode() + QLatin1Char('_') + locale.countryCode();
}

QString AppStateStore::versionLabel() const {
  return appVersion_.isEmpty() ? QString() : QStringLiteral("v") + appVersion_;
}

// An empty list does not count as cached, so ApiProvider::loadShopData() fetches instead of
// showing an empty shop.
bool AppStateStore::hasCachedProducts() const {
  return cachedProducts_ && cachedProducts_->is_array() && !cachedProducts_->empty();
}

bool AppStateStore::isMembershipExpired() const {
  // An unknown expiry counts as expired, and so does one that cannot be parsed. At the exact
  // moment of expiry the membership still holds.
  if (!membershipExpiredAt_ || membershipExpiredAt_->isEmpty()) return true;
  // The service's times are UTC; a text without zone designator is read as UTC as well.
  auto expiry = DateTime::parseIso8601(*membershipExpiredAt_, DateTime::NoZone::Utc);
  if (!expiry) return true;
  return TimeSource::clock().nowMicros() > expiry->microsSinceEpoch();
}

bool AppStateStore::isEncodedConfigStale() const {
  // The age can be judged only with both a config and its time; if either is missing the config is
  // stale. An age of exactly kConfigFreshSeconds is still fresh.
  if (!encodedConfig_ || encodedConfig_->isEmpty() || !encodedConfigSavedAt_) return true;
  const int64_t age = TimeSource::clock().nowMicros() - encodedConfigSavedAt_->microsSinceEpoch();
  return age > kConfigFreshSeconds * 1'000'000;
}

bool AppStateStore::isDark(QObject*) const {
  switch (themeMode_) {
    case Dark:
      return true;
    case Light:
      return false;
    case System:
      break;
  }
  // Asked on each call rather than stored, so the answer follows the system's setting.
  return common::Theme::instance()->systemDark();
}

void AppStateStore::notify() {
  // The copies are refreshed before the signal, so a listener reading them from changed() gets the
  // new values. Fields must therefore be assigned before notify() is called.
  held_.deviceInfo.update(deviceInfo_);
  held_.serverList.update(serverList_);
  held_.cachedMembership.update(cachedMembership_);
  held_.cachedProducts.update(cachedProducts_);
  held_.cachedBonuses.update(cachedBonuses_);
  held_.cachedReferralRules.update(cachedReferralRules_);
  held_.cachedDownlineData.update(cachedDownlineData_);
  held_.cachedCommissionStats.update(cachedCommissionStats_);
  held_.cachedCommissionHistory.update(cachedCommissionHistory_);
  held_.cachedReferralStats.update(cachedReferralStats_);
  held_.cachedSupportTickets.update(cachedSupportTickets_);
  QVariantMap seen;
  for (auto it = ticketSeenMap_.cbegin(); it != ticketSeenMap_.cend(); ++it)
    seen.insert(it.key(), it.value());
  held_.ticketSeenMap = std::move(seen);
  emit changed();
}

// ---- writes ----

bool AppStateStore::writeText(const QString& key, const QString& value) {
  // A missing settings store and a failed write look the same to the caller. The log names the key
  // but not the value.
  if (prefs_ && prefs_->setString(key, value)) return true;
  qWarning().noquote() << "[AppStateStore] Failed to write" << key;
  return false;
}

bool AppStateStore::writeJson(const QString& key, const Json& value) {
  return writeText(key, dumpJson(value));
}

bool AppStateStore::writeFlag(const QString& key, bool value) {
  if (prefs_ && prefs_->setBool(key, value)) return true;
  qWarning().noquote() << "[AppStateStore] Failed to write" << key;
  return false;
}

bool AppStateStore::writeInt(const QString& key, int64_t value) {
  if (prefs_ && prefs_->setInt(key, value)) return true;
  qWarning().noquote() << "[AppStateStore] Failed to write" << key;
  return false;
}

bool AppStateStore::removeKeys(std::initializer_list<QString> list) {
  bool ok = prefs_ != nullptr;
  // Goes on after a failure, so one key that cannot be removed does not keep the others in the
  // file.
  for (const QString& key : list) {
    if (prefs_ && !prefs_->remove(key)) {
      qWarning().noquote() << "[AppStateStore] Failed to remove" << key;
      ok = false;
    }
  }
  return ok;
}

bool AppStateStore::setThemeMode(ThemeMode mode) {
  // Choosing the mode already in use writes nothing. Picking System while the app merely follows
  // the system therefore leaves the preference flag unset.
  if (mode == themeMode_) return true;
  themeMode_ = mode;
  hasThemePreference_ = true;
  notify();
  // Both writes run before the results are combined; joined directly with &&, a failed first write
  // would skip the second.
  const bool a = writeText(keys::kThemeMode, themeModeText(mode));
  const bool b = writeFlag(keys::kHasThemePreference, true);
  return a && b;
}

// Light and System both switch to Dark; only Dark switches to Light.
bool AppStateStore::toggleTheme() { return setThemeMode(themeMode_ == Dark ? Light : Dark); }

// Here the write comes first: if it fails, the language in use stays as it was and listeners are
// not told. An empty tag drops the choice and returns to the system's language.
bool AppStateStore::setAppLanguage(const QString& tag) {
  if (tag.isEmpty()) {
    if (!removeKeys({keys::kAppLanguage})) return false;
    chosenLocale_.reset();
  } else {
    if (!writeText(keys::kAppLanguage, tag)) return false;
    chosenLocale_ = parseLocaleTag(tag);
  }
  notify();
  return true;
}

// Each tap restarts the time window, so the count falls back to 0 only after kHiddenTapWindowMs
// without a tap. Reaching kHiddenTapsToUnlock shows the service logs and stores that; later taps
// are ignored.
void AppStateStore::registerHiddenTap() {
  if (showServiceLogs_) return;
  if (hiddenTapTimer_) hiddenTapTimer_->stop();
  hiddenTapTimer_ = TimeSource::timers().createTimer();
  hiddenTapTimer_->setSingleShot(true);
  connect(hiddenTapTimer_.get(), &common::Timer::timeout, this, [this] { hiddenTapCount_ = 0; });
  hiddenTapTimer_->start(kHiddenTapWindowMs);
  ++hiddenTapCount_;
  if (hiddenTapCount_ < kHiddenTapsToUnlock) return;
  showServiceLogs_ = true;
  hiddenTapTimer_->stop();
  writeFlag(keys::kShowServiceLogs, true);
  notify();
}

void AppStateStore::setRouteModeGlobal(bool global) {
  if (global == routeModeGlobal_) return;
  routeModeGlobal_ = global;
  // The receiver gets the new mode before the listeners do, and before the write. A failed write
  // is only logged, so the mode holds for this run but is not kept.
  if (deps_.routeModeSink) deps_.routeModeSink(global);
  notify();
  if (!prefs_ || !prefs_->setBool(keys::kRouteModeGlobal, global))
    qWarning().noquote() << "Failed to persist route mode: the settings file could not be written";
}

bool AppStateStore::setSelectedZone(const QString& zone) {
  // An empty zone means no selection and removes the key instead of storing an empty text.
  selectedZone_ = zone.isEmpty() ? std::nullopt : std::optional<QString>(zone);
  notify();
  if (!selectedZone_) return removeKeys({keys::kSelectedZone});
  return writeText(keys::kSelectedZone, *selectedZone_);
}

bool AppStateStore::cacheMembership(const Json& membership) {
  cachedMembership_ = membership;
  const Json* expiry = member(membership, "expired_at");
  // An expiry that is null or missing gives an empty text here. A numeric one is kept as its
  // digits.
  const QString text = expiry ? toText(*expiry) : QString();
  // An answer without expiry keeps the one known before.
  if (!text.isEmpty()) membershipExpiredAt_ = text;
  notify();
  // The second write stands before "&& ok", so it runs even when the first has failed. It also
  // stores a kept expiry again if the answer had none.
  bool ok = writeJson(keys::kCachedMembership, membership);
  if (membershipExpiredAt_ && !membershipExpiredAt_->isEmpty())
    ok = writeText(keys::kMembershipExpiredAt, *membershipExpiredAt_) && ok;
  return ok;
}

// The expiry goes together with the record; left behind, it would let isMembershipExpired() go on
// answering from the old membership.
bool AppStateStore::clearMembership() {
  cachedMembership_.reset();
  membershipExpiredAt_.reset();
  notify();
  return removeKeys({keys::kCachedMembership, keys::kMembershipExpiredAt});
}

// This and the cache setters below keep the value in memory even if the write fails, and do not
// check its shape. The check comes at the next start: a list with an element that is not an object
// is then read as absent.
bool AppStateStore::cacheServerList(const Json& list) {
  serverList_ = list;
  notify();
  return writeJson(keys::kServerList, list);
}

bool AppStateStore::cacheProducts(const Json& list) {
  cachedProducts_ = list;
  notify();
  return writeJson(keys::kCachedProducts, list);
}

bool AppStateStore::cacheBonuses(const Json& list) {
  cachedBonuses_ = list;
  notify();
  return writeJson(keys::kCachedBonuses, list);
}

bool AppStateStore::cacheCommissionHistory(const Json& list) {
  cachedCommissionHistory_ = list;
  notify();
  return writeJson(keys::kCachedCommissionHistory, list);
}

bool AppStateStore::cacheSupportTickets(const Json& list) {
  cachedSupportTickets_ = list;
  notify();
  return writeJson(keys::kCachedSupportTickets, list);
}

// Takes the tickets as Qt variants and converts them, so they are stored in the same form as
// tickets passed as JSON.
bool AppStateStore::cacheSupportTicketList(const QVariantList& tickets) {
  return cacheSupportTickets(common::variantToJson(tickets));
}

bool AppStateStore::cacheReferralRules(const Json& object) {
  cachedReferralRules_ = object;
  notify();
  return writeJson(keys::kCachedReferralRules, object);
}

bool AppStateStore::cacheDownline(const Json& object) {
  cachedDownlineData_ = object;
  notify();
  return writeJson(keys::kCachedDownlineData, object);
}

bool AppStateStore::cacheCommissionStats(const Json& object) {
  cachedCommissionStats_ = object;
  notify();
  return writeJson(keys::kCachedCommissionStats, object);
}

bool AppStateStore::cacheReferralStats(const Json& object) {
  cachedReferralStats_ = object;
  notify();
  return writeJson(keys::kCachedReferralStats, object);
}

// Marks only move forward. The texts are compared as moments, not as strings: with
// "2024-05-01T10:00:00Z" stored, "2024-05-01T12:00:00+02:00" is the same moment and changes
// nothing. Empty or unreadable times are ignored.
void AppStateStore::markTicketSeen(const QString& ticketId, const QString& seenAt) {
  if (ticketId.isEmpty() || seenAt.isEmpty()) return;
  auto seen = parseServerTime(seenAt);
  if (!seen) return;
  auto stored = ticketSeenMap_.constFind(ticketId);
  if (stored != ticketSeenMap_.cend()) {
    auto before = parseServerTime(*stored);
    // A stored mark that cannot be read does not block the new one.
    if (before && !(*before < *seen)) return;  // an earlier or equal time changes nothing
  }
  QMap<QString, QString> next = ticketSeenMap_;
  next.insert(ticketId, seenAt);
  ticketSeenMap_ = next;
  notify();
  // All marks share one key, so the whole map is written again for each change.
  Json map = Json::object();
  for (auto it = next.cbegin(); it != next.cend(); ++it)
    map[it.key().toStdString()] = it.value().toStdString();
  if (prefs_) prefs_->setString(keys::kSupportTicketLastSeen, dumpJson(map));  // best effort
}

bool AppStateStore::saveEncodedConfig(const QString& config) {
  // Must be worked out before encodedConfig_ is overwritten. Saving the same text again keeps its
  // first time, so the config still goes stale kConfigFreshSeconds after it first arrived.
  const bool keepStamp = encodedConfig_ && *encodedConfig_ == config && encodedConfigSavedAt_;
  if (!keepStamp) encodedConfigSavedAt_ = TimeSource::clock().nowUtc();
  encodedConfig_ = config;
  notify();
  bool ok = writeText(keys::kEncodedConfig, config);
  if (!keepStamp)
    ok = writeInt(keys::kEncodedConfigSavedAt, encodedConfigSavedAt_->millisSinceEpoch()) && ok;
  return ok;
}

// Checks the whole list before writing anything, so a refused list leaves the stored documents as
// they were. The sync time is written last and only after the texts and the hash were stored.
bool AppStateStore::saveLegalDocuments(const Json& list) {
  try {
    if (!list.is_array()) throw std::runtime_error("the documents are not a list");
    Json docs = Json::array();
    for (const auto& e : list) {
      if (!e.is_object()) throw std::runtime_error("a document is not an object");
      docs.push_back(e);
    }
    // An empty list counts as incomplete, so it cannot overwrite stored documents.
    bool complete = !docs.empty();
    for (const auto& d : docs) {
      const Json* agreement = member(d, "user_agreement");
      const Json* privacy = member(d, "privacy_policy");
      if ((agreement && !agreement->is_string()) || (privacy && !privacy->is_string()))
        throw std::runtime_error("a document's texts are not texts");
      // The loop goes on after a blank text so that the remaining documents still have their types
      // checked.
      if (isBlank(agreement) || isBlank(privacy)) complete = false;
    }
    if (!complete) {
      qDebug().noquote() << "Refusing to cache incomplete legal documents";
      return false;
    }
    if (!writeJson(keys::kLegalDocuments, docs))
      throw std::runtime_error("the settings file could not be written");
    // Only the first document's hash is stored, for the whole list. If it is missing or blank, the
    // old hash is removed, because it would describe documents that have just been replaced.
    const Json* hash = member(docs.front(), "hash");
    const QString hashText = hash ? toText(*hash).trimmed() : QString();
    const bool hashOk = hashText.isEmpty() ? removeKeys({keys::kLegalDocumentsHash})
                                           : writeText(keys::kLegalDocumentsHash, hashText);
    if (!hashOk || !writeInt(keys::kLegalDocumentsSyncedAt, TimeSource::clock().nowMillis()))
      throw std::runtime_error("the settings file could not be written");
    return true;
  } catch (const std::exception& e) {
    qWarning().noquote() << "Failed to save legal documents: " + QString::fromUtf8(e.what());
    return false;
  }
}

std::optional<Json> AppStateStore::loadLegalDocuments() const {
  try {
    const auto text = readText(keys::kLegalDocuments);
    if (!text || text->isEmpty()) return std::nullopt;
    Json v = common::parseJson(text->toStdString());
    if (!v.is_array()) return std::nullopt;
    // A list with a wrong element is logged and read as none, so the caller does not get a partly
    // usable list.
    for (const auto& e : v)
      if (!e.is_object()) throw std::runtime_error("a stored document is not an object");
    return v;
  } catch (const std::exception& e) {
    qWarning().noquote() << "Failed to load legal documents: " + QString::fromUtf8(e.what());
    return std::nullopt;
  }
}

// Forgets what belongs to the session and the account; theme, language and route mode stay. Each
// removal stands before "&& ok", so all of them are tried after a failure, and the result is true
// only if every one worked.
bool AppStateStore::clearAll() {
  bool ok = true;
  encodedConfig_.reset();
  encodedConfigSavedAt_.reset();
  notify();
  ok = removeKeys({keys::kEncodedConfig, keys::kEncodedConfigSavedAt}) && ok;

  serverList_.reset();
  notify();
  ok = removeKeys({keys::kServerList}) && ok;

  ok = setSelectedZone(QString()) && ok;
  ok = clearMembership() && ok;

  cachedProducts_.reset();
  notify();
  ok = removeKeys({keys::kCachedProducts}) && ok;

  cachedBonuses_.reset();
  notify();
  ok = removeKeys({keys::kCachedBonuses}) && ok;

  // These entries have no field in this store to reset, so only the stored keys are removed.
  ok = removeKeys({keys::kLegalDocuments, keys::kLegalDocumentsHash, keys::kLegalDocumentsSyncedAt,
                   keys::kUserBonusStatus}) &&
       ok;

  cachedReferralRules_.reset();
  notify();
  ok = removeKeys({keys::kCachedReferralRules}) && ok;

  cachedSupportTickets_.reset();
  notify();
  ok = removeKeys({keys::kCachedSupportTickets}) && ok;

  // The referral figures and the ticket-seen marks belong to the account as well: the next
  // account signed in on this computer must not see them.
  cachedDownlineData_.reset();
  cachedCommissionStats_.reset();
  cachedCommissionHistory_.reset();
  cachedReferralStats_.reset();
  notify();
  ok = removeKeys({keys::kCachedDownlineData, keys::kCachedCommissionStats,
                   keys::kCachedCommissionHistory, keys::kCachedReferralStats}) &&
       ok;

  ticketSeenMap_.clear();
  notify();
  ok = removeKeys({keys::kSupportTicketLastSeen}) && ok;

  // The hidden taps must be made again before the service logs are shown.
  showServiceLogs_ = false;
  ok = removeKeys({keys::kShowServiceLogs}) && ok;
  notify();
  return ok;
}

}  // namespace velmora::state
