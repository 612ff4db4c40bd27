// The one facade through which the app talks to the operator's API. It sends every request
// through the one `ApiClient` and keeps, for the life of the process, the sign-in session and
// what hangs on it: the bearer token, the current user and device, the device information of the
// sign-in bodies, the device and order lists with their change signals, and the cached results
// of some resource operations with their shared freshness stamp.
//
// Every operation answers a result map {"code", "message", "data"} (0 = success) and never
// throws for a failed request; only a failing preferences or secret store can reach a caller.
// The session's plain keys live in the preferences store; the token lives in the secret store
// (never in a log).
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "app/api/api_client.h"
#include "app/api/preference_keys.h"
#include "app/common/async/shared_future.h"
#include "app/common/storage/key_value_store.h"
#include "app/common/storage/secret_store.h"

namespace velmora::api {

struct User;

// The session's keys in the preferences store (the token's in the secret store).
namespace sessionKeys {
inline const QString kAuthToken = QStringLiteral("tarnwick.velmora.v1.auth_token");
inline const QString kAuthTokenTimestamp =
    QStringLiteral("tarnwick.velmora.v1.auth_token_timestamp");
inline const QString kCurrentDeviceId = QStringLiteral("tarnwick.velmora.v1.current_device_id");
inline const QString kCurrentUser = QStringLiteral("tarnwick.velmora.v1.current_user");
inline const QString kUserDevices = QStringLiteral("tarnwick.velmora.v1.user_devices");
inline const QString kUserBonusStatus = QStringLiteral("tarnwick.velmora.v1.user_bonus_status");
}  // namespace sessionKeys

class ApiService : public QObject {
  Q_OBJECT
 public:
  // `preferences` and `secrets` may be null: the preferences then come from the client's network
  // manager when the session is restored, and without a secret store the token is kept in the
  // preferences store under its key.
  explicit ApiService(ApiClient& client, common::KeyValueStore* preferences = nullptr,
                      common::SecretStore* secrets = nullptr, QObject* parent = nullptr);
  ~ApiService() override;

  // The app's one instance, on the one client; the stores are set before first use.
  static ApiService& instance();
  static void setDefaultStores(common::KeyValueStore* preferences, common::SecretStore* secrets);

  ApiClient& client() { return client_; }

  // ---- session ----
  // Called once by the app's entry before anything else: takes the stores, prepares discovery,
  // installs the room id and the 401 callback, restores the saved session, devices and bonuses.
  QCoro::Task<> restoreFromStorage();
  QCoro::Task<> loadStoredSession();
  QCoro::Task<> saveSession();
  QCoro::Task<> clearStoredSession();
  void applyTokenToClient();
  void markCurrentDevice();
  void markCachesFresh();
  bool cachesFresh() const;
  void clearResourceCaches();
  QCoro::Task<Json> logout(bool localOnly = false);
  bool isGuest() const;
  // What the client calls on a missing token and on a 401 to POST "/member".
  void onUnauthorized();

  // ---- start-up and session check ----
  common::SharedFuture<bool> runStartupOnce(bool force = false);
  common::SharedFuture<bool> rerunStartupSequence() { return runStartupOnce(true); }
  common::SharedFuture<Json> refreshSessionOnce(bool fastStartup);
  QCoro::Task<Json> loadAuthenticatedData(bool fastStartup = false);

  // ---- account ----
  QCoro::Task<Json> login(QString account, QString password);
  QCoro::Task<Json> registerAccount(std::optional<QString> email, std::optional<QString> password,
                                    std::optional<QString> referrer = std::nullopt,
                                    std::optional<QString> username = std::nullopt,
                                    std::optional<QString> code = std::nullopt);
  QCoro::Task<Json> registerGuest();
  QCoro::Task<Json> resetPassword(Json deviceInfo, QString email, QString newPassword,
                                  QString code);
  QCoro::Task<Json> requestPasswordResetCode(Json deviceInfo, QString email, QString newPassword);
  QCoro::Task<Json> requestAccountDeletionCode(Json deviceInfo, QString email, QString password);
  QCoro::Task<Json> deleteAccount(Json deviceInfo, QString email, QString password, QString code);
  QCoro::Task<Json> deleteAccountInOneStep(Json deviceInfo, QString password, QString username);

  // ---- resources ----
  QCoro::Task<Json> getMembershipInfo();
  QCoro::Task<Json> getBonuses();
  QCoro::Task<Json> claimBonus(QString name);
  QCoro::Task<Json> getRule();
  QCoro::Task<Json> getLegalDocuments();
  QCoro::Task<Json> getShopProducts();
  QCoro::Task<Json> getServers();
  QCoro::Task<Json> getRating();
  QCoro::Task<Json> submitRating(int64_t stars);
  QCoro::Task<Json> getSupportTickets();
  QCoro::Task<Json> submitSupportTicket(QString subject, QString content);
  QCoro::Task<Json> replyToTicket(int64_t ticketId, QString response);
  QCoro::Task<Json> getWalletInfo();
  QCoro::Task<Json> getWalletTransactions();
  QCoro::Task<Json> getNotices();
  QCoro::Task<Json> getUnreadNoticeCount();
  QCoro::Task<Json> markNoticeRead(QString noticeId);
  QCoro::Task<Json> markAllNoticesRead();
  QCoro::Task<Json> publishNotice(QString title, QString content);
  QCoro::Task<Json> getOrders();
  QCoro::Task<Json> cancelOrder(QString orderId);
  QCoro::Task<Json> getDevices();
  QCoro::Task<Json> getCurrentDevice();
  QCoro::Task<Json> removeDevice(QString serialOrId);

  QCoro::Task<Json> fetchReferralCode();
  QCoro::Task<Json> fetchDownline(std::optional<int64_t> depth = std::nullopt);
  QCoro::Task<Json> fetchCommissionStats(bool force);
  QCoro::Task<Json> fetchCommissionHistory(bool force);
  QCoro::Task<Json> getReferralCode();
  QCoro::Task<Json> getReferralStats();
  QCoro::Task<Json> getDownline(int64_t depth);
  QCoro::Task<Json> getCommissionStats(bool force = false);
  QCoro::Task<Json> getCommissionHistory(bool force);

  // Runs `fetch` (the provider passes getLegalDocuments); answers the complete documents, or a
  // copy of `fallback` after calling `onError` with the failure.
  using LegalFetch = std::function<QCoro::Task<Json>()>;
  QCoro::Task<Json> fetchLegalDocuments(Json fallback, LegalFetch fetch,
                                        std::function<void(std::exception_ptr)> onError,
                                        std::function<QCoro::Task<>(Json)> onSuccess);

  // ---- state the app-state provider reads ----
  const std::optional<QString>& token() const { return token_; }
  const std::optional<Json>& currentUser() const { return currentUser_; }
  const std::optional<QString>& currentDeviceId() const { return currentDeviceId_; }
  const std::optional<Json>& deviceInfo() const { return deviceInfo_; }
  void setDeviceInfo(std::optional<Json> info) { deviceInfo_ = std::move(info); }
  const Json& devices() const { return devices_; }
  const std::optional<Json>& deviceLimit() const { return deviceLimit_; }
  const Json& orders() const { return orders_; }
  const std::optional<Json>& bonusStatus() const { return bonusStatus_; }
  // Microseconds since the epoch (UTC).
  const std::optional<int64_t>& bonusStatusLoadedAt() const { return bonusStatusLoadedAt_; }
  bool sessionRestored() const { return sessionRestored_; }
  int authFlowCount() const { return authFlowCount_; }
  bool authDataLoaded() const { return authDataLoaded_; }
  const std::optional<Json>& membershipResult() const { return membershipResult_; }
  const std::optional<Json>& referralCodeResult() const { return referralCodeResult_; }
  const std::optional<Json>& downlineResult() const { return downlineResult_; }
  const std::optional<Json>& commissionStatsResult() const { return commissionStatsResult_; }
  const std::optional<Json>& commissionHistoryResult() const { return commissionHistoryResult_; }
  const std::optional<Json>& ruleResult() const { return ruleResult_; }
  const std::optional<int64_t>& lastStartupAt() const { return lastStartupAt_; }
  common::KeyValueStore* storage() const { return storage_; }
  // Whether the current user is the very one restored at start and not replaced since.
  bool currentUserIsRestored() const { return currentIsRestored_ && currentUser_.has_value(); }

 signals:
  // Broadcast, without replay. A null value stands for "no user".
  void userChanged(const velmora::api::Json& user);
  void devicesChanged(const velmora::api::Json& devices);
  void ordersChanged(const velmora::api::Json& orders);
  // The session ended (a sign-out, a deletion, a token the server rejected): every account-bound
  // value is gone from the service; the app's own account data goes with it.
  void sessionEnded();

 private:
  // The one end of a session, however it ends: the token, the user, the device id, the account's
  // lists and caches, in memory and in storage; then the listeners are told. `publishUser`: the
  // user's removal is announced (userChanged) as well.
  QCoro::Task<> endSession(bool publishUser);
  // Session helpers.
  void restoreSession(const std::optional<QString>& storedToken);
  QCoro::Task<std::optional<QString>> readStoredToken();
  QCoro::Task<> writeStoredToken(QString token);
  QCoro::Task<> removeStoredToken();
  void removeKey(const QString& key);
  void setCurrentUser(std::optional<Json> user);
  void publishUser();
  QCoro::Task<> adoptUser(Json user);
  // Takes `token` as the session's and fetches the profile, adopting the user it brings; none
  // when the fetch or the adoption threw.
  QCoro::Task<std::optional<ApiResponse<User>>> adoptTokenAndProfile(QString token);
  int64_t nowMicros() const;

  // Start-up.
  QCoro::Task<bool> runStartupSequence();
  QCoro::Task<bool> probeWithBootstrap(std::shared_ptr<bool> bootstrapDone, QString baseUrl);
  QCoro::Task<Json> runSessionCheck(bool fastStartup);
  QCoro::Task<Json> checkAuthentication(bool fastStartup);
  QCoro::Task<Json> dropRejectedSession(QString token);
  bool endpointSettled() const;
  Json sessionData(bool includeUser) const;
  QCoro::Task<Json> loadAuthenticatedDataBody(bool fastStartup);

  // Resources.
  Json ordersEnvelope(bool fromCache) const;
  Json devicesEnvelope(bool withLimit, bool fromCache) const;
  enum class CachedFetch { referralCode, downline, commissionStats, commissionHistory };
  QCoro::Task<Json> cachedFetch(CachedFetch which, bool forced, std::optional<int64_t> depth);
  std::optional<Json>& cachedSlot(CachedFetch which);
  QCoro::Task<Json> wrapFetch(QCoro::Task<Json> fetch, QString success, QString failure);
  QCoro::Task<Json> getDevicesBody();

  ApiClient& client_;
  common::KeyValueStore* configuredPreferences_ = nullptr;
  common::KeyValueStore* storage_ = nullptr;
  common::SecretStore* secrets_ = nullptr;

  std::optional<QString> token_;
  int authFlowCount_ = 0;
  std::optional<QString> currentDeviceId_;
  std::optional<Json> deviceInfo_;
  std::optional<Json> currentUser_;
  bool currentIsRestored_ = false;  // currentUser_ is the very one restoreSession put there
  Json devices_ = Json::array();
  std::optional<Json> deviceLimit_;
  Json orders_ = Json::array();
  std::optional<Json> referralCodeResult_, downlineResult_, commissionStatsResult_,
      commissionHistoryResult_, membershipResult_;
  std::optional<Json> bonusStatus_;
  std::optional<int64_t> bonusStatusLoadedAt_;
  bool authDataLoading_ = false;
  bool authDataLoaded_ = false;
  std::optional<int64_t> cacheStamp_;
  bool sessionRestored_ = false;
  common::SingleFlight<bool> startupRun_;
  std::optional<int64_t> lastStartupAt_;
  common::SingleFlight<Json> sessionCheck_;
  std::optional<Json> ruleResult_;
};

}  // namespace velmora::api
