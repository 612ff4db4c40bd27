// The app-state provider behind every screen: the signed-in user as the screens see it, the
// loading flags and the last error text, the held lists and figures of every resource, and each
// user action against the operator's service (sign-in and account actions, membership and the
// tunnel configuration, shop, orders, devices, servers, wallet and bonuses, the referral
// programme, notices, tickets, legal documents and the rating). It never talks to the network
// itself: every action goes through the one `ApiService`, most inside the 30-second request
// guard. Listeners learn of a change through `changed()`, once per change; each group of
// properties also has a signal of its own (the properties' NOTIFY), emitted with it only when a
// value of that group differs from what was last announced, so that a binding to the wallet is
// not re-evaluated when a notice arrives.
//
// QML reads held values: each record or map is converted to QVariant once per change, and the
// lists of scrolling views are list models (common::RecordListModel: one role per JSON key of the
// record, named as the key, plus "record" with the whole record, and `count`), updated in place
// by identifier, so a reload keeps a view's delegates and scroll position. In a delegate read
// `model.name` or `model.record.name`; `toList()` gives the list as a QVariantList.
//   products           Product records, by "id"              (`model: api.products`)
//   orders             every loaded order, by "id"
//   filteredOrders     the orders of `orderFilter`, by "id"
//   devices            device records, by "serial"
//   servers            server records, by "id" (the zone)
//   walletTransactions the last wallet load's transactions, by "id"
//   notices            Notice records, by "id"
//   downline           every downline member with "distance" (level + 1), by "id"
//   commissionHistory  the earnings (commission records), by "id"
// Tickets and a ticket's messages live in the support page's state: it keeps them in models of
// its own (RecordListModel with "id", and with no identifier for the messages: by position).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/api/discovery_types.h"
#include "app/api/models/models.h"
#include "app/api/request_guard.h"
#include "app/api/service/api_service.h"
#include "app/common/async/shared_future.h"
#include "app/common/json/json_variant.h"
#include "app/common/models/record_list_model.h"
#include "app/common/time/date_time.h"
#include "app/state/app_state_store.h"
#include "app/state/tunnel_control.h"

namespace velmora::state {

// The six texts the sign-in screen hands over, one for each reason endpoint discovery can fail
// with; the one of the last reason also serves when no failure was recorded.
struct LoginFailureTexts {
  std::map<api::DiscoveryFailureReason, QString> byReason;
  QString textFor(const std::optional<api::DiscoveryFailure>& failure) const;
};

struct LoginTexts {
  std::optional<QString> loginFailedText;
  std::optional<QString> discoveryWaitText;
  std::optional<LoginFailureTexts> failureTexts;
};

class ApiProvider : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The root view makes the one provider.")

  // Session and user.
  Q_PROPERTY(QVariant currentUser READ currentUserVariant NOTIFY sessionChanged)
  Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY sessionChanged)
  Q_PROPERTY(bool isSessionVerified READ isSessionVerified NOTIFY sessionChanged)
  Q_PROPERTY(bool isGuest READ isGuest NOTIFY sessionChanged)
  Q_PROPERTY(bool isMember READ isMember NOTIFY sessionChanged)
  Q_PROPERTY(bool hasUsername READ hasUsername NOTIFY sessionChanged)
  Q_PROPERTY(QString username READ usernameText NOTIFY sessionChanged)
  Q_PROPERTY(QString email READ emailText NOTIFY sessionChanged)
  Q_PROPERTY(QString displayName READ displayName NOTIFY sessionChanged)
  Q_PROPERTY(QString userId READ userId NOTIFY sessionChanged)
  Q_PROPERTY(QString registrationDate READ registrationDateText NOTIFY sessionChanged)
  Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY sessionChanged)
  Q_PROPERTY(bool isEndpointUnavailable READ isEndpointUnavailable NOTIFY sessionChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY activityChanged)
  Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY activityChanged)
  // Membership, usage and node choice.
  Q_PROPERTY(QVariant membership READ membershipVariant NOTIFY membershipChanged)
  Q_PROPERTY(QString membershipExpiry READ membershipExpiryText NOTIFY membershipChanged)
  Q_PROPERTY(bool isUserMembershipExpired READ isUserMembershipExpired NOTIFY membershipChanged)
  Q_PROPERTY(bool isMembershipExpired READ isMembershipExpired NOTIFY membershipChanged)
  Q_PROPERTY(bool isRefreshingMembership READ isRefreshingMembership NOTIFY membershipChanged)
  Q_PROPERTY(bool isOverQuota READ isOverQuota NOTIFY membershipChanged)
  Q_PROPERTY(bool showUsageWarning READ showUsageWarning NOTIFY membershipChanged)
  Q_PROPERTY(qint64 monthlyUsageGb READ monthlyUsageGb NOTIFY membershipChanged)
  Q_PROPERTY(qint64 monthlyCapGb READ monthlyCapGb NOTIFY membershipChanged)
  Q_PROPERTY(QStringList allowedCountries READ allowedCountries NOTIFY membershipChanged)
  Q_PROPERTY(QString usageResetsAt READ usageResetsAt NOTIFY membershipChanged)
  Q_PROPERTY(QString selectedNodeLabel READ selectedNodeLabel NOTIFY nodeChoiceChanged)
  Q_PROPERTY(bool isSmartSelection READ isSmartSelection NOTIFY nodeChoiceChanged)
  // Shop, orders, devices, servers, wallet and bonuses.
  Q_PROPERTY(velmora::common::RecordListModel* products READ productsModel CONSTANT)
  Q_PROPERTY(QVariant bonuses READ bonusesVariant NOTIFY bonusesChanged)
  Q_PROPERTY(bool isLoadingBonuses READ isLoadingBonuses NOTIFY bonusesChanged)
  Q_PROPERTY(velmora::common::RecordListModel* orders READ ordersModel CONSTANT)
  Q_PROPERTY(velmora::common::RecordListModel* filteredOrders READ filteredOrdersModel CONSTANT)
  Q_PROPERTY(QString orderFilter READ orderFilter NOTIFY orderFilterChanged)
  Q_PROPERTY(velmora::common::RecordListModel* devices READ devicesModel CONSTANT)
  Q_PROPERTY(qint64 deviceLimit READ deviceLimit NOTIFY deviceLimitChanged)
  Q_PROPERTY(velmora::common::RecordListModel* servers READ serversModel CONSTANT)
  Q_PROPERTY(qint64 balance READ balance NOTIFY walletChanged)
  Q_PROPERTY(qint64 heldBalance READ heldBalance NOTIFY walletChanged)
  Q_PROPERTY(qint64 availableBalance READ availableBalance NOTIFY walletChanged)
  Q_PROPERTY(QString walletId READ walletId NOTIFY walletChanged)
  Q_PROPERTY(
      velmora::common::RecordListModel* walletTransactions READ walletTransactionsModel CONSTANT)
  // Referral programme.
  Q_PROPERTY(QString referralCode READ referralCode NOTIFY referralChanged)
  Q_PROPERTY(qint64 referralTierLevel READ referralTierLevel NOTIFY referralChanged)
  Q_PROPERTY(qint64 totalReferrals READ totalReferrals NOTIFY referralChanged)
  Q_PROPERTY(qint64 activeReferrals READ activeReferrals NOTIFY referralChanged)
  Q_PROPERTY(qint64 totalEarned READ totalEarned NOTIFY referralChanged)
  Q_PROPERTY(qint64 pendingRewards READ pendingRewards NOTIFY referralChanged)
  Q_PROPERTY(QString currentTier READ currentTier NOTIFY referralChanged)
  Q_PROPERTY(QString nextTier READ nextTier NOTIFY referralChanged)
  Q_PROPERTY(qint64 referralsToNextTier READ referralsToNextTier NOTIFY referralChanged)
  Q_PROPERTY(double conversionRate READ conversionRate NOTIFY referralChanged)
  Q_PROPERTY(QVariant rewards READ rewardsVariant NOTIFY referralChanged)
  Q_PROPERTY(int rewardCount READ rewardCount NOTIFY referralChanged)
  Q_PROPERTY(QVariant payoutConfig READ payoutConfigVariant NOTIFY referralChanged)
  Q_PROPERTY(QVariant firstCommissionRatePercent READ firstCommissionRatePercentVariant NOTIFY
                 referralChanged)
  Q_PROPERTY(qint64 serverCountOffset READ serverCountOffset NOTIFY referralChanged)
  Q_PROPERTY(QVariant commissionStats READ commissionStatsVariant NOTIFY commissionChanged)
  Q_PROPERTY(
      velmora::common::RecordListModel* commissionHistory READ commissionHistoryModel CONSTANT)
  Q_PROPERTY(QVariant downlineData READ downlineDataVariant NOTIFY commissionChanged)
  Q_PROPERTY(velmora::common::RecordListModel* downline READ downlineModel CONSTANT)
  Q_PROPERTY(
      QVariantMap downlineCountsByLevel READ downlineCountsByLevelVariant NOTIFY commissionChanged)
  Q_PROPERTY(QVariantMap downlineJoinedThisMonthByLevel READ downlineJoinedThisMonthVariant NOTIFY
                 commissionChanged)
  Q_PROPERTY(QVariantMap referralStatsText READ referralStatsTextVariant NOTIFY referralChanged)
  Q_PROPERTY(QStringList referralShortDomains READ referralShortDomains NOTIFY referralChanged)
  // Notices and legal documents.
  Q_PROPERTY(velmora::common::RecordListModel* notices READ noticesModel CONSTANT)
  Q_PROPERTY(int unreadNoticeCount READ unreadNoticeCount NOTIFY noticesStateChanged)
  Q_PROPERTY(bool isLoadingNotices READ isLoadingNotices NOTIFY noticesStateChanged)
  Q_PROPERTY(QVariant legalDocuments READ legalDocumentsVariant NOTIFY legalDocumentsChanged)

 public:
  using Json = common::Json;

  static constexpr int64_t kShopRefreshSeconds = 300;
  static constexpr int64_t kRecentBonusSeconds = 30;
  static constexpr int64_t kEndpointWaitMs = 4000;
  static constexpr int kStopPolls = 10;
  static constexpr int64_t kStopPollMs = 200;

  explicit ApiProvider(api::ApiService& service, QObject* parent = nullptr);
  ~ApiProvider() override;

  // ---- wiring (the root view, in this order) ----
  void attachStore(AppStateStore* store);
  // The tunnel provider (not owned; null detaches it).
  void setTunnelProvider(TunnelControl* tunnel) { tunnel_ = tunnel; }
  TunnelControl* tunnelProvider() const { return tunnel_; }
  AppStateStore* store() const { return store_; }
  api::ApiService& apiService() const { return service_; }

  QCoro::Task<> runStartup();
  // Back to the signed-out values; the caller notifies.
  void resetState();
  // Ends the store subscription and the service subscriptions; nothing is notified afterwards.
  void dispose();
  // The loading setters handed to the request guard.
  void setLoading(bool loading);
  void setLoadingKeepError(bool loading);

  // ---- session and user ----
  const std::optional<Json>& currentUser() const { return currentUser_; }
  bool isLoggedIn() const;
  std::optional<QString> authToken() const { return service_.token(); }
  bool isSessionVerified() const;
  bool isGuest() const;
  bool isMember() const;
  bool hasUsername() const;
  std::optional<QString> username() const;
  std::optional<QString> email() const;
  QString displayName() const;
  QString userId() const;
  std::optional<QString> registrationDate() const;
  bool isAdmin() const;
  bool isEndpointUnavailable() const;
  bool isLoading() const { return isLoading_; }
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  bool bonusesInitialised() const { return bonusesInitialised_; }

  // ---- account actions ----
  QCoro::Task<bool> login(QString account, QString password, LoginTexts texts = {});
  QCoro::Task<bool> sendRegistrationCode(QString email, QString password);
  QCoro::Task<bool> registerAccount(std::optional<QString> email, QString password,
                                    std::optional<QString> referralCode = std::nullopt,
                                    std::optional<QString> username = std::nullopt,
                                    std::optional<QString> verificationCode = std::nullopt);
  // {"success", "message"}
  QCoro::Task<Json> requestPasswordResetCode(QString email, QString newPassword);
  QCoro::Task<bool> resetPassword(QString email, QString newPassword, QString code);
  QCoro::Task<Json> requestDeleteAccountCode(QString password);
  QCoro::Task<bool> confirmDeleteAccount(QString password, QString code);
  QCoro::Task<bool> deleteUsernameAccount(QString password);
  QCoro::Task<bool> createGuestAccountSilently();
  QCoro::Task<Json> logout(bool localOnly = false);
  QCoro::Task<bool> verifySession(bool fastStartup = false);
  QCoro::Task<> loadAuthenticatedData(bool fastStartup = false);
  QCoro::Task<> stopTunnelBeforeAuth();

  // ---- membership, usage, configuration and node choice ----
  QCoro::Task<> refreshMembership();
  QCoro::Task<> applyMembershipInfo(Json data);  // throws on a mistyped record
  void restoreMembership();
  bool applyUsage(const Json* usage);  // answers the earlier over-quota flag; throws when mistyped
  Json usageMap() const;
  QCoro::Task<std::optional<QString>> fetchConfig(bool force = false, bool persist = true);
  QCoro::Task<std::optional<QString>> refreshConfigNow() { return fetchConfig(true, true); }
  QCoro::Task<std::optional<QString>> getEncodedConfig();
  void saveEncodedConfig(const QString& config);
  bool isCountryRestricted(const QString& country) const;
  Q_INVOKABLE void selectNode(const QString& node);
  Q_INVOKABLE void setSelectedNodeLabel(const QString& label);
  const std::optional<Json>& membership() const { return membership_; }
  const std::optional<common::DateTime>& membershipExpiryTime() const {
    return membershipExpiryTime_;
  }
  std::optional<QString> membershipExpiry() const;
  bool isUserMembershipExpired() const;
  bool isMembershipExpired() const;
  bool isRefreshingMembership() const { return isRefreshingMembership_; }
  bool isOverQuota() const { return isOverQuota_; }
  bool showUsageWarning() const { return showUsageWarning_; }
  int64_t usageMonthBytes() const { return usageMonthBytes_; }
  int64_t usageCapBytes() const { return usageCapBytes_; }
  qint64 monthlyUsageGb() const { return usageMonthBytes_ / 1'000'000'000; }
  qint64 monthlyCapGb() const { return usageCapBytes_ / 1'000'000'000; }
  QStringList allowedCountries() const { return allowedCountries_; }
  QString usageResetsAt() const { return usageResetsAt_; }
  bool configRefreshPending() const { return configRefreshPending_; }
  QString selectedNodeLabel() const { return selectedNodeLabel_; }
  bool isSmartSelection() const { return isSmartSelection_; }

  // ---- shop, orders, devices, servers, wallet and bonuses ----
  QCoro::Task<> loadShopData();
  QCoro::Task<> refreshShopData(bool force = false);
  QCoro::Task<> fetchProducts();
  QCoro::Task<> fetchBonuses();
  QCoro::Task<> loadBonuses(bool force = false);
  std::optional<Json> takeRecentBonuses() const;
  QCoro::Task<bool> claimBonus(QString name);
  QCoro::Task<> loadOrders();
  QCoro::Task<bool> cancelOrder(QString orderId);
  Q_INVOKABLE void setOrderFilter(const QString& status);
  QCoro::Task<> loadDevices();
  QCoro::Task<bool> removeDevice(QString serial);
  QCoro::Task<> loadServers();
  QCoro::Task<Json> fetchServers();
  QCoro::Task<> loadWallet();
  const Json& products() const { return products_; }
  const Json& bonuses() const { return bonuses_; }
  bool isLoadingBonuses() const { return isLoadingBonuses_; }
  const Json& orders() const { return orders_; }
  Json filteredOrders() const;
  QString orderFilter() const { return orderFilter_; }
  const Json& devices() const { return devices_; }
  qint64 deviceLimit() const { return receivedDeviceLimit_.value_or(10); }
  const Json& servers() const { return servers_; }
  qint64 balance() const { return balance_; }
  qint64 heldBalance() const { return heldBalance_; }
  qint64 availableBalance() const { return availableBalance_; }
  QString walletId() const { return walletId_; }
  // The wallet's figures come from a load made in this session (not only from the user record).
  bool walletKnown() const;
  // How many wallet loads have succeeded; a caller compares it across a load to tell whether
  // that load read the wallet.
  uint64_t walletLoads() const { return walletLoads_; }
  const Json& walletTransactions() const { return walletTransactions_; }
  const std::optional<int64_t>& lastShopRefreshAt() const { return lastShopRefreshAt_; }

  // ---- referral programme ----
  QCoro::Task<> loadCommissionStats();
  QCoro::Task<bool> fetchReferralRules();  // throws "API missing: <key>"
  QCoro::Task<> refreshCommissionStats();
  QCoro::Task<> loadCommissionHistory(bool force = false);
  QCoro::Task<> loadDownline();
  QCoro::Task<> loadReferralCode();
  QCoro::Task<> loadReferralStats();
  void applyReferralStats(const Json& record);  // throws when mistyped
  QCoro::Task<> refreshReferralShortDomains();
  static QStringList parseReferralShortDomains(const Json& value);
  QCoro::Task<> prefetchReferralRules();
  QString referralCode() const;
  qint64 referralTierLevel() const { return referralTierLevel_; }
  qint64 totalReferrals() const { return totalReferrals_; }
  qint64 activeReferrals() const { return activeReferrals_; }
  qint64 totalEarned() const { return totalEarned_; }
  qint64 pendingRewards() const { return pendingRewards_; }
  QString currentTier() const { return currentTier_; }
  QString nextTier() const { return nextTier_; }
  qint64 referralsToNextTier() const { return referralsToNextTier_; }
  double conversionRate() const { return conversionRate_; }
  const Json& rewards() const { return rewards_; }
  int rewardCount() const { return static_cast<int>(rewards_.size()); }
  const Json& payoutConfig() const { return payoutConfig_; }
  const std::vector<double>& firstCommissionRates() const { return firstCommissionRates_; }
  std::optional<int> firstCommissionRatePercent() const;
  qint64 serverCountOffset() const { return serverCountOffset_; }
  const Json& commissionStats() const { return commissionStats_; }
  const Json& commissionHistory() const { return commissionHistory_; }
  const Json& downlineData() const { return downlineData_; }
  std::map<int, int> downlineCountsByLevel() const;
  std::map<int, int> downlineJoinedThisMonthByLevel() const;
  const QMap<QString, QString>& referralStatsText() const { return referralStatsText_; }
  QStringList referralShortDomains() const { return referralShortDomains_; }

  // ---- notices, tickets, legal documents and rating ----
  QCoro::Task<bool> loadNotices();
  QCoro::Task<bool> refreshUnreadNoticeCount();
  QCoro::Task<bool> markNoticeRead(QString noticeId);
  QCoro::Task<bool> markAllNoticesRead();
  QCoro::Task<bool> publishNotice(QString title, QString content);
  QCoro::Task<Json> loadTickets();
  // The same fetch, telling a failure (its text, also kept as the error message) from an empty
  // list, so that a screen can keep what it shows when a reload fails.
  QCoro::Task<api::TimedResult<Json>> fetchTickets();
  // The created ticket, or none; throws api::PlainException with the server's text on refusal.
  QCoro::Task<std::optional<Json>> submitTicket(QString subject, QString content);
  QCoro::Task<Json> replyTicket(int64_t ticketId, QString reply);
  common::SharedFuture<Json> syncLegalDocuments();
  static Json filterCompleteLegalDocuments(const Json& value);
  QCoro::Task<std::optional<int64_t>> loadRating();
  QCoro::Task<bool> submitRating(int64_t stars);
  const std::vector<api::Notice>& notices() const { return notices_; }
  int unreadNoticeCount() const { return unreadNoticeCount_; }
  bool isLoadingNotices() const { return isLoadingNotices_; }
  const Json& legalDocuments() const { return legalDocuments_; }

  // ---- QML forms (converted once per change, in notify()) ----
  // The lists of the scrolling views, as list models updated in place by identifier.
  common::RecordListModel* productsModel() const { return productsModel_; }
  common::RecordListModel* ordersModel() const { return ordersModel_; }
  common::RecordListModel* filteredOrdersModel() const { return filteredOrdersModel_; }
  common::RecordListModel* devicesModel() const { return devicesModel_; }
  common::RecordListModel* serversModel() const { return serversModel_; }
  common::RecordListModel* walletTransactionsModel() const { return walletTransactionsModel_; }
  common::RecordListModel* commissionHistoryModel() const { return commissionHistoryModel_; }
  common::RecordListModel* downlineModel() const { return downlineModel_; }
  common::RecordListModel* noticesModel() const { return noticesModel_; }
  // The same lists as QML values.
  QVariant productsVariant() const { return productsModel_->list(); }
  QVariant ordersVariant() const { return ordersModel_->list(); }
  QVariant filteredOrdersVariant() const { return filteredOrdersModel_->list(); }
  QVariant devicesVariant() const { return devicesModel_->list(); }
  QVariant serversVariant() const { return serversModel_->list(); }
  QVariant walletTransactionsVariant() const { return walletTransactionsModel_->list(); }
  QVariant commissionHistoryVariant() const { return commissionHistoryModel_->list(); }
  QVariant noticesVariant() const { return noticesModel_->list(); }
  // The downline's members of every level, in level order, each with "distance" (level + 1).
  Json downlineMembers() const;

  const QVariant& currentUserVariant() const { return held_.currentUser.value(); }
  QString usernameText() const { return username().value_or(QString()); }
  QString emailText() const { return email().value_or(QString()); }
  QString registrationDateText() const { return registrationDate().value_or(QString()); }
  QString errorMessageText() const { return errorMessage_.value_or(QString()); }
  const QVariant& membershipVariant() const { return held_.membership.value(); }
  QString membershipExpiryText() const { return membershipExpiry().value_or(QString()); }
  const QVariant& bonusesVariant() const { return held_.bonuses.value(); }
  const QVariant& rewardsVariant() const { return held_.rewards.value(); }
  const QVariant& payoutConfigVariant() const { return held_.payoutConfig.value(); }
  QVariant firstCommissionRatePercentVariant() const;
  const QVariant& commissionStatsVariant() const { return held_.commissionStats.value(); }
  const QVariant& downlineDataVariant() const { return held_.downlineData.value(); }
  const QVariantMap& downlineCountsByLevelVariant() const { return held_.downlineCounts; }
  const QVariantMap& downlineJoinedThisMonthVariant() const { return held_.downlineJoined; }
  QVariantMap referralStatsTextVariant() const;
  const QVariant& legalDocumentsVariant() const { return held_.legalDocuments.value(); }

 signals:
  // Every change, whatever it touched.
  void changed();
  // The groups' signals, each emitted (before `changed()`) only when its values changed.
  void sessionChanged();     // the signed-in user and the session's state
  void activityChanged();    // the loading flag and the error text
  void membershipChanged();  // membership, expiry and usage
  void nodeChoiceChanged();  // the chosen node
  void bonusesChanged();
  void orderFilterChanged();
  void deviceLimitChanged();
  void walletChanged();
  void referralChanged();      // code, tier, statistics, rewards and payout rules
  void commissionChanged();    // commission statistics and the downline
  void noticesStateChanged();  // the unread count and the loading flag
  void legalDocumentsChanged();

 private:
  std::function<QCoro::Task<Json>()> ticketFetch(bool refusalFails);
  // The groups a notification can touch, as bits.
  enum Group : unsigned {
    kSession = 1u << 0,
    kActivity = 1u << 1,
    kMembership = 1u << 2,
    kNodeChoice = 1u << 3,
    kBonuses = 1u << 4,
    kOrderFilter = 1u << 5,
    kDeviceLimit = 1u << 6,
    kWallet = 1u << 7,
    kReferral = 1u << 8,
    kCommission = 1u << 9,
    kNoticesState = 1u << 10,
    kLegalDocuments = 1u << 11,
  };
  // The plain values behind the groups' properties, as last announced; the converted records
  // (held_) tell their own changes.
  struct Figures {
    struct Session {
      bool loggedIn = false, verified = false, guest = false, member = false, named = false,
           admin = false, endpointUnavailable = false;
      QString username, email, displayName, userId, registrationDate;
      bool operator==(const Session&) const = default;
    } session;
    struct Activity {
      bool loading = false;
      QString error;
      bool operator==(const Activity&) const = default;
    } activity;
    struct Membership {
      QString expiry;
      bool userExpired = false, expired = false, refreshing = false, overQuota = false,
           usageWarning = false;
      qint64 usageGb = 0, capGb = 0;
      QStringList countries;
      QString resetsAt;
      bool operator==(const Membership&) const = default;
    } membership;
    struct NodeChoice {
      QString label;
      bool smart = true;
      bool operator==(const NodeChoice&) const = default;
    } nodeChoice;
    bool loadingBonuses = false;
    QString orderFilter;
    qint64 deviceLimit = 0;
    struct Wallet {
      qint64 balance = 0, held = 0, available = 0;
      QString id;
      bool operator==(const Wallet&) const = default;
    } wallet;
    struct Referral {
      QString code, currentTier, nextTier;
      qint64 tier = 0, total = 0, active = 0, earned = 0, pending = 0, toNextTier = 0,
             serverCountOffset = 0;
      double conversionRate = 0;
      std::optional<int> firstCommissionRatePercent;
      QMap<QString, QString> statsText;
      QStringList shortDomains;
      bool operator==(const Referral&) const = default;
    } referral;
    struct NoticesState {
      int unread = 0;
      bool loading = false;
      bool operator==(const NoticesState&) const = default;
    } noticesState;
  };
  Figures figures() const;
  void notify();
  // Brings the held QML values and the list models up to the present state; answers the groups
  // whose converted records changed.
  unsigned syncViews();
  void onStoreChanged();
  void applyPreferredZone();
  void onUserChanged(const Json& user);
  // The device object of a request; with "appVersion" for sign-in and the guest account.
  Json deviceObject(bool withAppVersion) const;
  // Sets the error text and notifies (a refused action).
  void failWith(const QString& text);
  // Runs a verification-code request in the loading guard: {"success", "message"}, with the
  // error text set on a refusal or a failure.
  QCoro::Task<Json> requestVerificationCode(std::function<QCoro::Task<Json>()> body);
  // Runs a sign-in or registration step in the loading guard, keeps a failure as the error
  // text, notifies, and answers whether the step succeeded.
  QCoro::Task<bool> runAuthStep(std::function<QCoro::Task<bool>()> body);
  // Runs an account deletion in the loading guard; on success the account state is cleared.
  QCoro::Task<bool> runAccountDeletion(std::function<QCoro::Task<Json>()> body);
  // Runs a load in the request guard, keeps its failure as the error text, then notifies.
  QCoro::Task<> runGuardedThenNotify(std::function<QCoro::Task<bool>()> body);
  // Runs `action` in the request guard and, on a zero code, reloads its list through `reload`;
  // a refusal fails with the service's message, else `failedText`. Answers whether it succeeded.
  QCoro::Task<bool> runActionThenReload(std::function<QCoro::Task<Json>()> action,
                                        QString failedText, QCoro::Task<> (ApiProvider::*reload)());
  void clearMembershipState();
  // The one clearing of the account's data when a session ends (the service's sessionEnded():
  // sign-out, deletion, a rejected token, a failed restore): the store's account caches and the
  // provider's account state.
  void clearAccountState();
  void markUserNotMember();
  std::optional<QString> userReferralCode() const;
  QString failureTextFor(const LoginTexts& texts) const;
  QCoro::Task<> runLegalSync(common::Completer<Json> done, quint64 generation);
  QCoro::Task<> saveLegalDocumentsStep(Json list);

  api::ApiService& service_;
  QPointer<AppStateStore> store_;
  TunnelControl* tunnel_ = nullptr;
  QMetaObject::Connection storeConnection_;
  std::vector<QMetaObject::Connection> serviceConnections_;
  bool disposed_ = false;

  std::optional<Json> currentUser_;
  bool isLoading_ = false;
  std::optional<QString> errorMessage_;
  bool configRefreshPending_ = false;
  bool bonusesInitialised_ = false;

  Json devices_ = Json::array();
  std::optional<int64_t> receivedDeviceLimit_;
  Json orders_ = Json::array();
  QString orderFilter_ = QStringLiteral("all");
  int64_t balance_ = 0, heldBalance_ = 0, availableBalance_ = 0;
  QString walletId_;
  uint64_t walletLoads_ = 0;
  std::optional<QString> walletLoadedToken_;
  Json walletTransactions_ = Json::array();

  QString loadedReferralCode_;
  int64_t totalReferrals_ = 0, activeReferrals_ = 0, totalEarned_ = 0, pendingRewards_ = 0;
  QString currentTier_, nextTier_;
  int64_t referralsToNextTier_ = 0;
  double conversionRate_ = 0.0;
  Json referralEntries_ = Json::array();
  Json downlineData_ = Json::object();
  Json commissionStats_ = Json::object();
  Json commissionHistory_ = Json::array();
  int64_t referralTierLevel_ = 1;
  Json rewards_ = Json::array();
  std::vector<double> firstCommissionRates_;
  QMap<QString, QString> referralStatsText_;
  Json payoutConfig_ = Json::object();
  int64_t serverCountOffset_ = 50;
  QStringList referralShortDomains_;

  Json products_ = Json::array();
  std::optional<Json> membership_;
  std::optional<common::DateTime> membershipExpiryTime_;
  int64_t usageMonthBytes_ = 0, usageCapBytes_ = 0;
  bool showUsageWarning_ = false, isOverQuota_ = false;
  QStringList allowedCountries_;
  QString usageResetsAt_;
  bool isRefreshingMembership_ = false;
  Json bonuses_ = Json::array();
  bool isLoadingBonuses_ = false;
  std::vector<api::Notice> notices_;
  int unreadNoticeCount_ = 0;
  bool isLoadingNotices_ = false;
  Json servers_ = Json::array();
  QString selectedNodeLabel_ = QStringLiteral("All");
  bool isSmartSelection_ = true;
  std::optional<int64_t> lastShopRefreshAt_;  // microseconds since the epoch
  std::optional<common::SharedFuture<bool>> shopRefreshInFlight_;
  quint64 shopRefreshGeneration_ = 0;
  Json legalDocuments_ = Json::array();
  std::optional<common::SharedFuture<Json>> legalSyncInFlight_;
  quint64 legalSyncGeneration_ = 0;

  common::RecordListModel* productsModel_;
  common::RecordListModel* ordersModel_;
  common::RecordListModel* filteredOrdersModel_;
  common::RecordListModel* devicesModel_;
  common::RecordListModel* serversModel_;
  common::RecordListModel* walletTransactionsModel_;
  common::RecordListModel* commissionHistoryModel_;
  common::RecordListModel* downlineModel_;
  common::RecordListModel* noticesModel_;
  struct Held {
    common::HeldVariant currentUser, membership, bonuses, rewards, payoutConfig, commissionStats,
        downlineData, legalDocuments;
    Json downlineSource;
    QVariantMap downlineCounts, downlineJoined;
  } held_;
  Figures shown_;
};

}  // namespace velmora::state
