// The persisted app store: the user's settings (theme, language, route mode, chosen zone, the
// service-log unlock) and the caches that survive a restart (tunnel configuration, servers,
// membership, products, bonuses, referral data, tickets, legal documents), each kept under its
// preferences key. It loads everything at once when created, tells its listeners through one
// `changed()` signal, and forgets every account-bound value at sign-out (`clearAll`).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/common/async/shared_future.h"
#include "app/common/json/json_variant.h"
#include "app/common/storage/key_value_store.h"
#include "app/common/time/clock.h"

namespace velmora::state {

using Json = common::Json;

// A chosen UI locale: a language code and an optional region code.
struct ChosenLocale {
  QString languageCode;
  QString regionCode;
  friend bool operator==(const ChosenLocale&, const ChosenLocale&) = default;
};

// Splits a tag on "_": the first part is the language, the second (when there is one) the region;
// further parts are dropped.
ChosenLocale parseLocaleTag(const QString& tag);

// A service time text: none or empty gives none; a text without zone designator is UTC.
std::optional<common::DateTime> parseServerTime(const std::optional<QString>& text);

// Where the store gets what it does not own.
struct AppStateStoreDeps {
  // The app's settings file (not owned). Null: every load falls back to its default and every
  // write reports failure.
  common::KeyValueStore* preferences = nullptr;
  // Receives the route-mode flag (the API client's "X-Route-Mode" header); may be empty.
  std::function<void(bool)> routeModeSink;
  // The device identity {"name", "serial", "system"}; empty = the system's.
  std::function<QCoro::Task<QVariantMap>()> deviceIdentity;
  // The package version text, possibly with a "+build" suffix; empty = the application's.
  std::function<QString()> packageVersion;
};

class AppStateStore : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The root view makes the one store.")

  Q_PROPERTY(ThemeMode themeMode READ themeMode NOTIFY changed)
  Q_PROPERTY(bool hasThemePreference READ hasThemePreference NOTIFY changed)
  Q_PROPERTY(QString chosenLocale READ chosenLocaleTag NOTIFY changed)
  Q_PROPERTY(QString localeTag READ localeTag NOTIFY changed)
  Q_PROPERTY(QString appVersion READ appVersion NOTIFY changed)
  Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY changed)
  Q_PROPERTY(int hiddenTapCount READ hiddenTapCount NOTIFY changed)
  Q_PROPERTY(bool showServiceLogs READ showServiceLogs NOTIFY changed)
  Q_PROPERTY(bool routeModeGlobal READ routeModeGlobal NOTIFY changed)
  Q_PROPERTY(QVariant deviceInfo READ deviceInfoVariant NOTIFY changed)
  Q_PROPERTY(bool hasEncodedConfig READ hasEncodedConfig NOTIFY changed)
  Q_PROPERTY(bool isEncodedConfigStale READ isEncodedConfigStale NOTIFY changed)
  Q_PROPERTY(QVariant serverList READ serverListVariant NOTIFY changed)
  Q_PROPERTY(QString selectedZone READ selectedZoneText NOTIFY changed)
  Q_PROPERTY(QString membershipExpiredAt READ membershipExpiredAtText NOTIFY changed)
  Q_PROPERTY(QVariant cachedMembership READ cachedMembershipVariant NOTIFY changed)
  Q_PROPERTY(QVariant cachedProducts READ cachedProductsVariant NOTIFY changed)
  Q_PROPERTY(QVariant cachedBonuses READ cachedBonusesVariant NOTIFY changed)
  Q_PROPERTY(QVariant cachedReferralRules READ cachedReferralRulesVariant NOTIFY changed)
  Q_PROPERTY(QVariant cachedDownlineData READ cachedDownlineDataVariant NOTIFY changed)
  Q_PROPERTY(QVariant cachedCommissionStats READ cachedCommissionStatsVariant NOTIFY changed)
  Q_PROPERTY(QVariant cachedCommissionHistory READ cachedCommissionHistoryVariant NOTIFY changed)
  Q_PROPERTY(QVariant cachedReferralStats READ cachedReferralStatsVariant NOTIFY changed)
  Q_PROPERTY(QVariant cachedSupportTickets READ cachedSupportTicketsVariant NOTIFY changed)
  Q_PROPERTY(QVariantMap ticketSeenMap READ ticketSeenMapVariant NOTIFY changed)
  Q_PROPERTY(bool hasCachedMembership READ hasCachedMembership NOTIFY changed)
  Q_PROPERTY(bool hasCachedProducts READ hasCachedProducts NOTIFY changed)
  Q_PROPERTY(bool isMembershipExpired READ isMembershipExpired NOTIFY changed)
  Q_PROPERTY(bool ready READ isReady NOTIFY changed)

 public:
  enum ThemeMode { Light, Dark, System };
  Q_ENUM(ThemeMode)

  // Build settings (app/state/CMakeLists.txt).
  static constexpr int kHiddenTapsToUnlock = VELMORA_HIDDEN_TAPS_TO_UNLOCK;
  static constexpr int64_t kHiddenTapWindowMs = VELMORA_HIDDEN_TAP_INTERVAL_MS;
  static constexpr int64_t kConfigFreshSeconds = 86400;

  // Starts loading every persisted value on the next turn of the event loop.
  explicit AppStateStore(AppStateStoreDeps deps, QObject* parent = nullptr);
  ~AppStateStore() override;

  // ---- getters ----
  ThemeMode themeMode() const { return themeMode_; }
  bool hasThemePreference() const { return hasThemePreference_; }
  const std::optional<ChosenLocale>& chosenLocale() const { return chosenLocale_; }
  QString chosenLocaleTag() const;  // "" when following the system
  QString localeTag() const;
  const QString& appVersion() const { return appVersion_; }
  QString versionLabel() const;
  int hiddenTapCount() const { return hiddenTapCount_; }
  bool showServiceLogs() const { return showServiceLogs_; }
  bool routeModeGlobal() const { return routeModeGlobal_; }
  const std::optional<Json>& deviceInfo() const { return deviceInfo_; }
  const std::optional<QString>& encodedConfig() const { return encodedConfig_; }
  const std::optional<common::DateTime>& encodedConfigSavedAt() const {
    return encodedConfigSavedAt_;
  }
  bool hasEncodedConfig() const { return encodedConfig_ && !encodedConfig_->isEmpty(); }
  const std::optional<Json>& serverList() const { return serverList_; }
  const std::optional<QString>& selectedZone() const { return selectedZone_; }
  const std::optional<QString>& membershipExpiredAt() const { return membershipExpiredAt_; }
  const std::optional<Json>& cachedMembership() const { return cachedMembership_; }
  const std::optional<Json>& cachedProducts() const { return cachedProducts_; }
  const std::optional<Json>& cachedBonuses() const { return cachedBonuses_; }
  const std::optional<Json>& cachedReferralRules() const { return cachedReferralRules_; }
  const std::optional<Json>& cachedDownlineData() const { return cachedDownlineData_; }
  const std::optional<Json>& cachedCommissionStats() const { return cachedCommissionStats_; }
  const std::optional<Json>& cachedCommissionHistory() const { return cachedCommissionHistory_; }
  const std::optional<Json>& cachedReferralStats() const { return cachedReferralStats_; }
  const std::optional<Json>& cachedSupportTickets() const { return cachedSupportTickets_; }
  QMap<QString, QString> ticketSeenMap() const { return ticketSeenMap_; }

  common::SharedFuture<bool> ready() const { return readyCompleter_.future(); }
  bool isReady() const { return readyCompleter_.isCompleted(); }
  bool hasCachedMembership() const { return cachedMembership_.has_value(); }
  bool hasCachedProducts() const;
  // Expired when no expiry is known, it does not parse, or the present time is after it.
  bool isMembershipExpired() const;
  // Stale without a configuration or saved-at time, or more than a day after saving it.
  bool isEncodedConfigStale() const;
  // Dark for the dark mode, and for the system mode when the desktop prefers dark.
  Q_INVOKABLE bool isDark(QObject* context = nullptr) const;

  // ---- operations ----
  // Writers set the field, notify, then write; they answer whether the write was made durable.
  bool setThemeMode(ThemeMode mode);
  Q_INVOKABLE bool toggleTheme();
  // An empty tag follows the system again. Written first; on a failed write nothing changes.
  Q_INVOKABLE bool setAppLanguage(const QString& tag);
  Q_INVOKABLE void registerHiddenTap();
  Q_INVOKABLE void setRouteModeGlobal(bool global);
  // An empty zone means the automatic choice.
  Q_INVOKABLE bool setSelectedZone(const QString& zone);
  bool cacheMembership(const Json& membership);
  bool clearMembership();
  bool cacheServerList(const Json& list);
  bool cacheProducts(const Json& list);
  bool cacheBonuses(const Json& list);
  bool cacheCommissionHistory(const Json& list);
  bool cacheSupportTickets(const Json& list);
  bool cacheReferralRules(const Json& object);
  bool cacheDownline(const Json& object);
  bool cacheCommissionStats(const Json& object);
  bool cacheReferralStats(const Json& object);
  Q_INVOKABLE void markTicketSeen(const QString& ticketId, const QString& seenAt);
  // A share made for the share bonus (the community's share sheet marks it); the shop's next
  // return to the foreground takes it and reloads the bonuses once. Held for the run only.
  void markBonusShared() { bonusShared_ = true; }
  bool bonusShared() const { return bonusShared_; }
  // Whether a share was marked since the last take; clears the mark.
  bool takeBonusShared() { return std::exchange(bonusShared_, false); }
  bool saveEncodedConfig(const QString& config);
  // Keeps only complete documents; does not notify. False when refused or not written.
  bool saveLegalDocuments(const Json& list);
  std::optional<Json> loadLegalDocuments() const;
  // Sign-out: drops every account-bound value and locks the service-log panel; keeps the
  // settings (theme, language, route mode) and the device information.
  bool clearAll();

  // QML forms of the writers that take records.
  Q_INVOKABLE bool setThemeModeValue(int mode) {
    return setThemeMode(static_cast<ThemeMode>(mode));
  }
  Q_INVOKABLE bool cacheSupportTicketList(const QVariantList& tickets);

  // QML forms of the getters.
  const QVariant& deviceInfoVariant() const { return held_.deviceInfo.value(); }
  const QVariant& serverListVariant() const { return held_.serverList.value(); }
  QString selectedZoneText() const { return selectedZone_.value_or(QString()); }
  QString membershipExpiredAtText() const { return membershipExpiredAt_.value_or(QString()); }
  const QVariant& cachedMembershipVariant() const { return held_.cachedMembership.value(); }
  const QVariant& cachedProductsVariant() const { return held_.cachedProducts.value(); }
  const QVariant& cachedBonusesVariant() const { return held_.cachedBonuses.value(); }
  const QVariant& cachedReferralRulesVariant() const { return held_.cachedReferralRules.value(); }
  const QVariant& cachedDownlineDataVariant() const { return held_.cachedDownlineData.value(); }
  const QVariant& cachedCommissionStatsVariant() const {
    return held_.cachedCommissionStats.value();
  }
  const QVariant& cachedCommissionHistoryVariant() const {
    return held_.cachedCommissionHistory.value();
  }
  const QVariant& cachedReferralStatsVariant() const { return held_.cachedReferralStats.value(); }
  const QVariant& cachedSupportTicketsVariant() const { return held_.cachedSupportTickets.value(); }
  const QVariantMap& ticketSeenMapVariant() const { return held_.ticketSeenMap; }

  // The preferences the store writes to (the app's settings file).
  common::KeyValueStore* preferences() const { return prefs_; }

  // Tests: forget the package version remembered for the process.
  static void forgetPackageVersionForTesting();

 signals:
  void changed();

 private:
  QCoro::Task<> initialize();
  QCoro::Task<> loadAll();
  QCoro::Task<> loadAppVersion();
  void loadTheme();
  void loadLanguage();
  QCoro::Task<> loadDeviceInfo();
  void loadFlags();
  void loadEncodedConfig();
  void loadCaches();
  void loadTicketSeen();

  // Brings the held QML values up to the present state, then tells the listeners.
  void notify();
  bool writeText(const QString& key, const QString& value);
  bool writeJson(const QString& key, const Json& value);
  bool writeFlag(const QString& key, bool value);
  bool writeInt(const QString& key, int64_t value);
  bool removeKeys(std::initializer_list<QString> keys);
  std::optional<QString> readText(const QString& key) const;

  AppStateStoreDeps deps_;
  common::KeyValueStore* prefs_ = nullptr;

  ThemeMode themeMode_ = System;
  bool hasThemePreference_ = false;
  std::optional<ChosenLocale> chosenLocale_;
  QString appVersion_;
  int hiddenTapCount_ = 0;
  bool showServiceLogs_ = false;
  bool routeModeGlobal_ = false;
  std::unique_ptr<common::Timer> hiddenTapTimer_;
  std::optional<Json> deviceInfo_;
  common::Completer<bool> readyCompleter_;
  std::optional<QString> encodedConfig_;
  std::optional<common::DateTime> encodedConfigSavedAt_;
  std::optional<Json> serverList_;
  std::optional<QString> selectedZone_;
  std::optional<QString> membershipExpiredAt_;
  std::optional<Json> cachedMembership_;
  std::optional<Json> cachedProducts_;
  std::optional<Json> cachedBonuses_;
  std::optional<Json> cachedReferralRules_;
  std::optional<Json> cachedDownlineData_;
  std::optional<Json> cachedCommissionStats_;
  std::optional<Json> cachedCommissionHistory_;
  std::optional<Json> cachedReferralStats_;
  std::optional<Json> cachedSupportTickets_;
  QMap<QString, QString> ticketSeenMap_;
  bool bonusShared_ = false;
  struct Held {
    common::HeldVariant deviceInfo, serverList, cachedMembership, cachedProducts, cachedBonuses,
        cachedReferralRules, cachedDownlineData, cachedCommissionStats, cachedCommissionHistory,
        cachedReferralStats, cachedSupportTickets;
    QVariantMap ticketSeenMap;
  } held_;
};

// The text form of a theme mode ("ThemeMode.light", ...), as written under theme_mode.
QString themeModeText(AppStateStore::ThemeMode mode);

}  // namespace velmora::state
