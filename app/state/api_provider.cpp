/*
 * Mirrors the service's session and the loaded records into values a QML view can bind to, and
 * announces what changed. Service and store signals, like the loading and error setters, alter
 * plain members and then call notify(), which refreshes the held QVariants and list models,
 * compares a new snapshot of figures with the last announced one, and emits the signals of the
 * groups that differ. A member changed without a later notify() therefore stays invisible to the
 * bindings. When a session ends, the store is cleared before the provider's own state, and after
 * dispose() nothing is announced.
 */
#include "app/state/api_provider.h"

#include <QDebug>

#include "app/common/device/device_identity.h"
#include "app/state/provider_util.h"

namespace velmora::state {

using namespace detail;
using common::DateTime;

// With no recorded failure the lookup uses the unknown reason, and a reason that has no entry in
// the map gives a null QString rather than an error.
QString LoginFailureTexts::textFor(const std::optional<api::DiscoveryFailure>& failure) const {
  const auto reason = failure ? failure->reason : api::DiscoveryFailureReason::unknown;
  auto it = byReason.find(reason);
  return it == byReason.end() ? QString() : it->second;
}

namespace {
using common::RecordListModel;
// The owner becomes the model's QObject parent, so the raw pointers the provider keeps are freed
// with it and must not be deleted by hand. The id key names the field that identifies a record;
// devices pass "serial" because their records are told apart by it.
RecordListModel* listModel(QObject* owner, QStringList fields,
                           QString idKey = QStringLiteral("id")) {
  return new RecordListModel(std::move(fields), std::move(idKey), owner);
}
}  // namespace

// The service is held by reference and must outlive the provider. Its signals are connected before
// the seeding, and each connection is stored so that dispose() can cut it.
ApiProvider::ApiProvider(api::ApiService& service, QObject* parent)
    : QObject(parent),
      service_(service),
      productsModel_(listModel(this, {"id", "name", "price", "original_price", "period", "status",
                                      "created_at", "updated_at"})),
      ordersModel_(listModel(this, {"id", "product_id", "amount", "status", "payment_methods", "pk",
                                    "created_at", "updated_at"})),
      filteredOrdersModel_(listModel(this, {"id", "product_id", "amount", "status",
                                            "payment_methods", "pk", "created_at", "updated_at"})),
      devicesModel_(
          listModel(this, {"name", "system", "serial", "created_at", "updated_at", "is_current"},
                    QStringLiteral("serial"))),
      serversModel_(listModel(this, {"id", "country", "city", "zone", "addr", "premium", "name"})),
      walletTransactionsModel_(
          listModel(this, {"id", "type", "amount", "status", "description", "created_at"})),
      commissionHistoryModel_(
          listModel(this, {"id", "aff_id", "src_id", "amount", "distance", "created_at"})),
      downlineModel_(listModel(this, {"id", "code", "user_id", "referrer_id", "count", "commission",
                                      "status", "created_at", "updated_at", "distance"})),
      noticesModel_(listModel(
          this, {"id", "title", "content", "status", "created_at", "updated_at", "is_read"})) {
  serviceConnections_.push_back(connect(&service_, &api::ApiService::userChanged, this,
                                        [this](const Json& user) { onUserChanged(user); }));
  serviceConnections_.push_back(
      connect(&service_, &api::ApiService::devicesChanged, this, [this](const Json& list) {
        // Anything that is not an array becomes an empty one, so the list models and later readers
        // can count on an array here.
        devices_ = list.is_array() ? list : Json::array();
        notify();
      }));
  serviceConnections_.push_back(
      connect(&service_, &api::ApiService::ordersChanged, this, [this](const Json& list) {
        orders_ = list.is_array() ? list : Json::array();
        notify();
      }));
  // However the session ended (sign-out, deletion, a rejected token), the account's data goes.
  serviceConnections_.push_back(connect(&service_, &api::ApiService::sessionEnded, this, [this] {
    clearAccountState();
    notify();
  }));
  // Seed from a session the service already holds; nobody listens yet.
  if (service_.currentUser() && service_.token()) {
    // Both a user and a token are needed, the same test isLoggedIn() makes; with only one of them
    // the provider starts with no user and a balance of 0.
    currentUser_ = *service_.currentUser();
    const Json* b = at(*currentUser_, "balance");
    balance_ = b && b->is_number_integer() ? b->get<int64_t>() : 0;
  }
  // The views are filled and the snapshot taken without a signal. This sets the baseline, so the
  // first notify() announces only what changed after construction; the returned group bits are of
  // no use yet and are dropped.
  syncViews();
  shown_ = figures();
}

// The subscriptions are cut while the members still exist, so no handler can run on a
// half-destroyed provider.
ApiProvider::~ApiProvider() { dispose(); }

// Takes the snapshot through the same getters the properties read, so a difference here means a
// binding would see a new value. Some of them ask the service directly, such as the login state,
// so a change there shows up only at the next notify(). The designated initialisers must follow
// the field order of the struct, and a new plain property needs a field here, or its group's
// signal will not report it.
ApiProvider::Figures ApiProvider::figures() const {
  Figures f;
  f.session = {.loggedIn = isLoggedIn(),
               .verified = isSessionVerified(),
               .guest = isGuest(),
               .member = isMember(),
               .named = hasUsername(),
               .admin = isAdmin(),
               .endpointUnavailable = isEndpointUnavailable(),
               .username = usernameText(),
               .email = emailText(),
               .displayName = displayName(),
               .userId = userId(),
               .registrationDate = registrationDateText()};
  f.activity = {.loading = isLoading_, .error = errorMessageText()};
  f.membership = {.expiry = membershipExpiryText(),
                  .userExpired = isUserMembershipExpired(),
                  .expired = isMembershipExpired(),
                  .refreshing = isRefreshingMembership_,
                  .overQuota = isOverQuota_,
                  .usageWarning = showUsageWarning_,
                  .usageGb = monthlyUsageGb(),
                  .capGb = monthlyCapGb(),
                  .countries = allowedCountries_,
                  .resetsAt = usageResetsAt_};
  f.nodeChoice = {.label = selectedNodeLabel_, .smart = isSmartSelection_};
  f.loadingBonuses = isLoadingBonuses_;
  f.orderFilter = orderFilter_;
  f.deviceLimit = deviceLimit();
  f.wallet = {
      .balance = balance_, .held = heldBalance_, .available = availableBalance_, .id = walletId_};
  f.referral = {.code = referralCode(),
                .currentTier = currentTier_,
                .nextTier = nextTier_,
                .tier = referralTierLevel_,
                .total = totalReferrals_,
                .active = activeReferrals_,
                .earned = totalEarned_,
                .pending = pendingRewards_,
                .toNextTier = referralsToNextTier_,
                .serverCountOffset = serverCountOffset_,
                .conversionRate = conversionRate_,
                .firstCommissionRatePercent = firstCommissionRatePercent(),
                .statsText = referralStatsText_,
                .shortDomains = referralShortDomains_};
  f.noticesState = {.unread = unreadNoticeCount_, .loading = isLoadingNotices_};
  return f;
}

// Every announcement goes through here. Bits come from two sources, the converted records in
// syncViews() and the plain figures compared below, and one group can be set by both: kBonuses is
// touched by a new list or by the loading flag alone.
void ApiProvider::notify() {
  if (disposed_) return;
  // The held values and models must be current before any signal is emitted, since a binding reads
  // them as soon as its signal arrives.
  unsigned touched = syncViews();
  Figures now = figures();
  if (!(now.session == shown_.session)) touched |= kSession;
  if (!(now.activity == shown_.activity)) touched |= kActivity;
  if (!(now.membership == shown_.membership)) touched |= kMembership;
  if (!(now.nodeChoice == shown_.nodeChoice)) touched |= kNodeChoice;
  if (now.loadingBonuses != shown_.loadingBonuses) touched |= kBonuses;
  if (now.orderFilter != shown_.orderFilter) touched |= kOrderFilter;
  if (now.deviceLimit != shown_.deviceLimit) touched |= kDeviceLimit;
  if (!(now.wallet == shown_.wallet)) touched |= kWallet;
  if (!(now.referral == shown_.referral)) touched |= kReferral;
  if (!(now.noticesState == shown_.noticesState)) touched |= kNoticesState;
  // Kept before any signal goes out: a listener may change the provider again.
  shown_ = std::move(now);
  const std::pair<unsigned, void (ApiProvider::*)()> groups[] = {
      {kSession, &ApiProvider::sessionChanged},
      {kActivity, &ApiProvider::activityChanged},
      {kMembership, &ApiProvider::membershipChanged},
      {kNodeChoice, &ApiProvider::nodeChoiceChanged},
      {kBonuses, &ApiProvider::bonusesChanged},
      {kOrderFilter, &ApiProvider::orderFilterChanged},
      {kDeviceLimit, &ApiProvider::deviceLimitChanged},
      {kWallet, &ApiProvider::walletChanged},
      {kReferral, &ApiProvider::referralChanged},
      {kCommission, &ApiProvider::commissionChanged},
      {kNoticesState, &ApiProvider::noticesStateChanged},
      {kLegalDocuments, &ApiProvider::legalDocumentsChanged},
  };
  // The bits and the table are locals, so a listener that causes a nested notify() does not
  // disturb this loop. The nested call compares against the snapshot already stored above and
  // announces only its own differences.
  for (const auto& [bit, signal] : groups)
    if (touched & bit) emit(this->*signal)();
  // Emitted even when no group bit is set, because a change in a list model such as products or
  // devices sets none.
  emit changed();
}

// Takes over the service's user record. A record whose balance is missing or not an integer sets
// the balance to 0: 250 is kept, while "250" as text or 2.5 gives 0.
void ApiProvider::onUserChanged(const Json& user) {
  if (user.is_object()) {
    currentUser_ = user;
    const Json* b = at(user, "balance");
    balance_ = b && b->is_number_integer() ? b->get<int64_t>() : 0;
  } else {
    currentUser_.reset();  // a signed-out user keeps the last balance
  }
  notify();
}

// Replaces the store, and null detaches it. The old connection is dropped first so that two stores
// cannot both drive the provider; the new store's device info is then handed to the service, and
// its membership and zone are taken over at once rather than at its next change.
void ApiProvider::attachStore(AppStateStore* store) {
  if (store_) disconnect(storeConnection_);
  store_ = store;
  if (!store) return;
  storeConnection_ = connect(store, &AppStateStore::changed, this, [this] { onStoreChanged(); });
  if (store->deviceInfo()) service_.setDeviceInfo(*store->deviceInfo());
  restoreMembership();
  applyPreferredZone();
}

void ApiProvider::onStoreChanged() {
  // The cached membership only fills a gap: once one is held, store changes do not replace it.
  if (!membership_ && store_ && store_->hasCachedMembership()) restoreMembership();
  applyPreferredZone();
}

// The store's zone decides the node choice. A non-empty zone becomes the label and turns smart
// selection off; an absent or empty one gives "Auto" with smart selection on. Without a store the
// label keeps its present value.
void ApiProvider::applyPreferredZone() {
  if (!store_) return;
  const auto& zone = store_->selectedZone();
  if (zone && !zone->isEmpty()) {
    selectedNodeLabel_ = *zone;
    isSmartSelection_ = false;
  } else {
    isSmartSelection_ = true;
    selectedNodeLabel_ = QStringLiteral("Auto");
  }
  notify();
}

QCoro::Task<> ApiProvider::runStartup() {
  // The provider can be destroyed while the coroutine is suspended, so members may be touched
  // after the wait only if this pointer is still set.
  QPointer<ApiProvider> self(this);
  auto run = service_.runStartupOnce();
  auto waiting = run.wait();
  co_await waiting;
  if (self) notify();
}

// Changes members only and emits nothing itself. The legal documents, the referral short domains
// and the node label are not assigned here, so they are not part of what a sign-out resets in this
// function.
void ApiProvider::resetState() {
  currentUser_.reset();
  devices_ = Json::array();
  orders_ = Json::array();
  walletTransactions_ = Json::array();
  referralEntries_ = Json::array();
  commissionHistory_ = Json::array();
  rewards_ = Json::array();
  firstCommissionRates_.clear();
  products_ = Json::array();
  bonuses_ = Json::array();
  notices_.clear();
  servers_ = Json::array();
  downlineData_ = Json::object();
  commissionStats_ = Json::object();
  referralStatsText_.clear();
  payoutConfig_ = Json::object();
  orderFilter_ = QStringLiteral("all");
  balance_ = 0;
  heldBalance_ = 0;
  availableBalance_ = 0;
  walletId_.clear();
  receivedDeviceLimit_.reset();
  referralTierLevel_ = 1;
  // The next account's shop data and configuration are its own: nothing is put off for it.
  lastShopRefreshAt_.reset();
  configRefreshPending_ = false;
  loadedReferralCode_.clear();
  totalReferrals_ = activeReferrals_ = totalEarned_ = pendingRewards_ = 0;
  currentTier_.clear();
  nextTier_.clear();
  referralsToNextTier_ = 0;
  conversionRate_ = 0.0;
  serverCountOffset_ = 50;
  unreadNoticeCount_ = 0;
  isLoadingNotices_ = false;
  membership_.reset();
  membershipExpiryTime_.reset();
  // The usage fields are not reset one by one; they go through the function that also takes a
  // loaded usage record, with null standing for no record.
  applyUsage(nullptr);
  errorMessage_.reset();
  isLoading_ = false;
}

void ApiProvider::clearAccountState() {
  // The store is cleared first: its notifications while clearing would otherwise bring the
  // cached membership back into the provider before the cache is gone.
  if (store_) store_->clearAll();
  resetState();
}

// Safe to call twice, as the destructor does after an explicit call. Setters still change members
// afterwards, but the flag makes notify() return at once.
void ApiProvider::dispose() {
  if (disposed_) return;
  disconnect(storeConnection_);
  for (const auto& c : serviceConnections_) disconnect(c);
  serviceConnections_.clear();
  disposed_ = true;
}

// Only the start of a load clears the error. The closing call with false leaves it alone, so a
// text set during the load is still there when the loading flag drops.
void ApiProvider::setLoading(bool loading) {
  isLoading_ = loading;
  if (loading) errorMessage_.reset();
  notify();
}

// Leaves the error text in place at the start of a load too, for loads that should not wipe a
// message already on screen.
void ApiProvider::setLoadingKeepError(bool loading) {
  isLoading_ = loading;
  notify();
}

void ApiProvider::failWith(const QString& text) {
  errorMessage_ = text;
  notify();
}

// Prefers the device info kept in the store and falls back to reading the device identity, so a
// request can be built before a store is attached. In that case the app version is sent as
// "unknown".
Json ApiProvider::deviceObject(bool withAppVersion) const {
  Json device;
  if (store_ && store_->deviceInfo())
    device = *store_->deviceInfo();
  else
    device = common::variantToJson(common::deviceIdentity());
  if (withAppVersion)
    device["appVersion"] = store_ ? utf8(store_->appVersion()) : std::string("unknown");
  return device;
}

// ---- session and user getters ----

namespace {
// Absent object, missing key and non-string value all give nullopt; a number is not turned into
// text. Callers compare the result directly with a string, and nullopt equals no string, so a
// missing status or role reads as false.
std::optional<QString> textAt(const std::optional<Json>& obj, const char* key) {
  if (!obj) return std::nullopt;
  const Json* v = at(*obj, key);
  if (!v || !v->is_string()) return std::nullopt;
  return QString::fromStdString(v->get<std::string>());
}
}  // namespace

// Asks the service, not the provider's copy of the user, so the answer can be ahead of
// currentUser_ until the userChanged handler has run.
bool ApiProvider::isLoggedIn() const {
  return service_.currentUser().has_value() && service_.token().has_value();
}

// Stricter than isLoggedIn(): a user and token also have to come with the service's mark that the
// session was restored.
bool ApiProvider::isSessionVerified() const { return service_.sessionRestored() && isLoggedIn(); }

bool ApiProvider::isGuest() const {
  return textAt(service_.currentUser(), "status") == QStringLiteral("guest");
}

// Only a JSON true counts; 1 or "true" leaves the user a non-member.
bool ApiProvider::isMember() const {
  if (!currentUser_) return false;
  const Json* v = at(*currentUser_, "is_membership");
  return v && v->is_boolean() && v->get<bool>();
}

bool ApiProvider::hasUsername() const {
  auto name = textAt(currentUser_, "username");
  return name && !name->isEmpty();
}

std::optional<QString> ApiProvider::username() const { return textAt(currentUser_, "username"); }

// Gives nothing for an account with a username, even when the record holds an email. displayName()
// reads the record's field directly for that reason.
std::optional<QString> ApiProvider::email() const {
  if (hasUsername()) return std::nullopt;
  return textAt(currentUser_, "email");
}

// Falls through name, username and the part of the email before the first "@", skipping empty
// texts, and ends at "User". An email without "@" is used whole.
QString ApiProvider::displayName() const {
  if (auto name = textAt(currentUser_, "name"); name && !name->isEmpty()) return *name;
  if (auto name = username(); name && !name->isEmpty()) return *name;
  if (auto mail = textAt(currentUser_, "email"); mail && !mail->isEmpty()) {
    const int at = mail->indexOf(QLatin1Char('@'));
    return at < 0 ? *mail : mail->left(at);
  }
  return QStringLiteral("User");
}

// The first key found wins, so "uuid" hides "id" when both are there. No user, or neither key,
// gives an empty string.
QString ApiProvider::userId() const {
  if (!currentUser_) return QString();
  for (const char* key : {"uuid", "id"})
    if (const Json* v = at(*currentUser_, key)) return textForm(*v);
  return QString();
}

std::optional<QString> ApiProvider::registrationDate() const {
  if (!currentUser_) return std::nullopt;
  for (const char* key : {"registration_date", "created_at"})
    if (const Json* v = at(*currentUser_, key)) return textForm(*v);
  return std::nullopt;
}

bool ApiProvider::isAdmin() const {
  return textAt(currentUser_, "role") == QStringLiteral("admin");
}

bool ApiProvider::isEndpointUnavailable() const { return service_.client().needsDiscovery(); }

std::optional<QString> ApiProvider::userReferralCode() const {
  // The user record names its own referral code "code"; "referral_code" is read first.
  if (!currentUser_) return std::nullopt;
  for (const char* key : {"referral_code", "code"})
    if (const Json* v = at(*currentUser_, key)) return textForm(*v);
  return std::nullopt;
}

// ---- QML forms ----

QVariant ApiProvider::firstCommissionRatePercentVariant() const {
  auto p = firstCommissionRatePercent();
  // An invalid QVariant reaches QML as undefined, which keeps an unknown rate apart from a rate of
  // 0.
  return p ? QVariant(*p) : QVariant();
}

namespace {
// QVariantMap takes only string keys, so level 1 with 3 members becomes "1": 3. The keys then sort
// as text, with "10" ahead of "2".
QVariantMap levelMap(const std::map<int, int>& m) {
  QVariantMap out;
  for (const auto& [level, n] : m) out.insert(QString::number(level), n);
  return out;
}
}  // namespace

QVariantMap ApiProvider::referralStatsTextVariant() const {
  QVariantMap out;
  for (auto it = referralStatsText_.cbegin(); it != referralStatsText_.cend(); ++it)
    out.insert(it.key(), it.value());
  return out;
}

// Flattens the levels into one list. For levels [[a, b], [], [c]] the result is a and b with
// distance 1 and c with distance 3.
Json ApiProvider::downlineMembers() const {
  Json members = Json::array();
  const Json* levels = at(downlineData_, "downline");
  if (!levels || !levels->is_array()) return members;
  int64_t distance = 0;
  for (const Json& level : *levels) {
    // Counted before the type check, so a level that is not an array is skipped but still takes up
    // its number, and deeper members keep their right distance.
    ++distance;
    if (!level.is_array()) continue;
    for (const Json& member : level) {
      if (!member.is_object()) continue;
      // The distance is written into a copy, which leaves downlineData_ as received and overrides
      // any "distance" the member already had.
      Json copy = member;
      copy["distance"] = distance;
      members.push_back(std::move(copy));
    }
  }
  return members;
}

// Only the converted records report bits. The list models are fed on each call without one,
// because their properties are CONSTANT and views follow the model's own signals.
unsigned ApiProvider::syncViews() {
  unsigned touched = 0;
  if (held_.currentUser.update(currentUser_)) touched |= kSession;
  if (held_.membership.update(membership_)) touched |= kMembership;
  if (held_.bonuses.update(bonuses_)) touched |= kBonuses;
  // Both updated: `|` does not stop at the first change.
  if (held_.rewards.update(rewards_) | held_.payoutConfig.update(payoutConfig_))
    touched |= kReferral;
  if (held_.commissionStats.update(commissionStats_)) touched |= kCommission;
  if (held_.legalDocuments.update(legalDocuments_)) touched |= kLegalDocuments;
  // The counts and the flattened members derive from downlineData_, so they are rebuilt only when
  // it changes.
  if (held_.downlineData.update(downlineData_)) {
    touched |= kCommission;
    held_.downlineCounts = levelMap(downlineCountsByLevel());
    held_.downlineJoined = levelMap(downlineJoinedThisMonthByLevel());
    downlineModel_->setRecords(downlineMembers());
  }
  productsModel_->setRecords(products_);
  ordersModel_->setRecords(orders_);
  // Depends on both the orders and the chosen filter, so a change of either needs a notify() to
  // reach the view.
  filteredOrdersModel_->setRecords(filteredOrders());
  devicesModel_->setRecords(devices_);
  serversModel_->setRecords(servers_);
  walletTransactionsModel_->setRecords(walletTransactions_);
  commissionHistoryModel_->setRecords(commissionHistory_);
  // Notices are held as typed objects, while the model takes JSON records, so the array is built
  // anew on each call.
  Json notices = Json::array();
  for (const auto& n : notices_) notices.push_back(n.toJson());
  noticesModel_->setRecords(notices);
  return touched;
}

}  // namespace velmora::state
