// Membership and monthly usage, the over-quota rule, the encoded tunnel configuration and the
// chosen node.
#include <QDebug>

#include "app/api/service/request_classes.h"
#include "app/common/async/spawn.h"
#include "app/state/api_provider.h"
#include "app/state/provider_util.h"

namespace velmora::state {

using namespace detail;
using common::DateTime;

namespace {

// The service's times are UTC; a text without zone designator is UTC as well.
std::optional<DateTime> parseUtc(const QString& text) {
  // Empty and unreadable texts both give no value, so callers that must tell them apart test for
  // empty first.
  if (text.isEmpty()) return std::nullopt;
  return DateTime::parseIso8601(text, DateTime::NoZone::Utc);
}

// An absent field reads as 0, but one that is present with the wrong type or out of range throws,
// so a malformed record is not mistaken for zero usage.
int64_t integerOf(const Json& usage, const char* key) {
  const Json* v = at(usage, key);
  if (!v) return 0;
  if (auto n = api::rules::integerOf(*v)) return *n;
  throw api::rules::TypeError(std::string("\"") + key + "\" should be a number in range");
}

// Follows the same rule for flags: absent means false, and a number or a string such as "true"
// throws.
bool flagOf(const Json& usage, const char* key) {
  const Json* v = at(usage, key);
  if (!v) return false;
  if (!v->is_boolean())
    throw api::rules::TypeError(std::string("\"") + key + "\" should be a flag");
  return v->get<bool>();
}

// Failures the client or the service decided locally (no answer of the operator's service
// about the membership): a network error, a time-out, an unreadable answer, a failure inside
// the operation, or a rate-limited answer.
bool isLocalFailure(int64_t code, const QString& message) {
  // Whoever gets true here keeps the cached membership; false lets refreshMembership wipe it. A
  // new local error code therefore has to be added here, or being offline would cost the user the
  // cached record.
  if (code == api::local::kNetworkError || code == api::local::kTimeout || code == 429) return true;
  if (message.toLower().contains(QStringLiteral("rate limit"))) return true;
  // The bad-response code alone does not decide: only these texts mark it as a local failure.
  if (code == api::local::kBadResponse &&
      (message == api::local::kBadFormatText || message.startsWith(api::local::kUnexpectedPrefix) ||
       message.startsWith(QStringLiteral("Failed to get membership info: "))))
    return true;
  return false;
}

}  // namespace

// Replaces all usage fields at once and returns the previous over-quota flag, so that
// applyMembershipInfo can see the change from false to true. A null usage resets every field.
bool ApiProvider::applyUsage(const Json* usage) {
  const bool earlier = isOverQuota_;
  if (!usage) {
    usageMonthBytes_ = 0;
    usageCapBytes_ = 0;
    showUsageWarning_ = false;
    isOverQuota_ = false;
    allowedCountries_.clear();
    usageResetsAt_.clear();
    return earlier;
  }
  // Read everything first, so that a mistyped record changes nothing.
  const int64_t month = integerOf(*usage, "month_bytes");
  const int64_t cap = integerOf(*usage, "cap_bytes");
  const bool warning = flagOf(*usage, "show_warning");
  const bool over = flagOf(*usage, "over_quota");
  QStringList countries;
  // A value that is not an array is taken as an empty list and does not throw. An empty list means
  // no country is restricted, see isCountryRestricted.
  if (const Json* list = at(*usage, "allowed_countries"); list && list->is_array())
    for (const auto& c : *list) countries << textForm(c);
  const Json* resets = at(*usage, "resets_at");
  usageMonthBytes_ = month;
  usageCapBytes_ = cap;
  showUsageWarning_ = warning;
  isOverQuota_ = over;
  allowedCountries_ = countries;
  usageResetsAt_ = resets ? textForm(*resets) : QString();
  return earlier;
}

// Writes the fields under the same keys that applyUsage reads, so a cached record can be restored
// through it. The key names in both methods must stay the same.
Json ApiProvider::usageMap() const {
  Json u = Json::object();
  u["month_bytes"] = usageMonthBytes_;
  u["cap_bytes"] = usageCapBytes_;
  u["show_warning"] = showUsageWarning_;
  u["over_quota"] = isOverQuota_;
  Json countries = Json::array();
  for (const auto& c : allowedCountries_) countries.push_back(utf8(c));
  u["allowed_countries"] = countries;
  u["resets_at"] = utf8(usageResetsAt_);
  return u;
}

// Takes over one membership record. Flag and expiry are checked before applyUsage writes anything,
// and applyUsage itself reads before it writes, so a malformed record throws with the old state
// intact. A record without a status updates the usage only.
QCoro::Task<> ApiProvider::applyMembershipInfo(Json data) {
  QPointer<ApiProvider> self(this);
  const Json* statusValue = at(data, "status");
  const std::optional<QString> status =
      statusValue ? std::optional<QString>(textForm(*statusValue)) : std::nullopt;
  const Json* expiredValue = at(data, "expired_at");
  const QString expiredAt = expiredValue ? textForm(*expiredValue) : QString();
  const Json* updatedValue = at(data, "updated_at");
  const bool paid = api::rules::strictFlag(data, "paid", false);
  const Json* usageValue = at(data, "usage");
  const Json* usage = usageValue && usageValue->is_object() ? usageValue : nullptr;
  std::optional<DateTime> expiry;
  // An empty expiry is allowed and leaves expiry unset, which later clears membershipExpiryTime_.
  // A text that is present but unreadable is an error.
  if (status && !expiredAt.isEmpty()) {
    expiry = parseUtc(expiredAt);
    if (!expiry) throw api::rules::FormatError("\"expired_at\" is not a time");
  }

  const bool earlierOverQuota = applyUsage(usage);
  if (status) {
    Json record = Json::object();
    const Json* id = at(data, "id");
    record["id"] = id ? *id : Json(nullptr);
    record["status"] = utf8(*status);
    record["expired_at"] = utf8(expiredAt);
    const Json* created = at(data, "created_at");
    record["created_at"] = created ? *created : Json(nullptr);
    record["updated_at"] = updatedValue ? utf8(textForm(*updatedValue)) : std::string();
    record["paid"] = paid;
    record["usage"] = usageMap();
    membership_ = record;
    membershipExpiryTime_ = expiry;
    // The user record repeats status and expiry, and membershipExpiry() reads it first, so both
    // copies must change together.
    if (currentUser_) {
      (*currentUser_)["is_membership"] = *status == QStringLiteral("active");
      (*currentUser_)["expired_at"] = utf8(expiredAt);
    }
    if (store_) store_->cacheMembership(record);
  }

  // Acts only on the step into over-quota: false then true requests a new configuration, while
  // true then true does nothing, so repeated refreshes do not fetch again and again.
  if (!earlierOverQuota && isOverQuota_) {
    const QString tunnelStatus = tunnel_ ? tunnel_->status() : QString();
    if (tunnelStatus == tunnel_status::kStarting || tunnelStatus == tunnel_status::kStarted) {
      qDebug().noquote() << "[ApiProvider] over-quota config refresh skipped: tunnel is " +
                                tunnelStatus;
      // With the tunnel starting or up the fetch is put off. getEncodedConfig honours the mark
      // once the tunnel is down, and fetchConfig clears it after saving a new configuration.
      configRefreshPending_ = true;
    } else {
      common::spawn(
          [](QPointer<ApiProvider> p) -> QCoro::Task<> {
            if (!p) co_return;
            auto refreshing = p->refreshConfigNow();
            co_await refreshing;
          }(self),
          QStringLiteral("[ApiProvider] over-quota config refresh"));
    }
  }
  // Nothing is awaited in this method, so this statement is what makes it a coroutine.
  co_return;
}

// Resets membership, expiry and usage but not the copies in currentUser_; markUserNotMember
// handles those.
void ApiProvider::clearMembershipState() {
  membership_.reset();
  membershipExpiryTime_.reset();
  applyUsage(nullptr);
}

void ApiProvider::markUserNotMember() {
  if (!currentUser_) return;
  (*currentUser_)["is_membership"] = false;
  (*currentUser_)["expired_at"] = "";
}

// Fetches the membership and picks one of three outcomes: apply the record, put the cached one
// back after a local failure, or clear everything when the service itself answered with an error.
// Without a token it changes no membership data.
QCoro::Task<> ApiProvider::refreshMembership() {
  QPointer<ApiProvider> self(this);
  std::function<QCoro::Task<bool>()> body = [this, self]() -> QCoro::Task<bool> {
    if (!service_.token()) co_return true;
    auto fetching = service_.getMembershipInfo();
    const Json answer = co_await fetching;
    if (!self) co_return false;
    const int64_t code = codeOf(answer);
    const Json* data = dataOf(answer);
    if (code == 0 && data) {
      if (!at(*data, "status")) {
        clearMembershipState();
        if (store_) store_->clearMembership();
      } else {
        auto applying = applyMembershipInfo(*data);
        co_await applying;
      }
      co_return true;
    }
    if (isLocalFailure(code, messageOf(answer))) {
      // Nothing was said about the membership: an offline user keeps the cached one.
      restoreMembership();
      co_return true;
    }
    clearMembershipState();
    markUserNotMember();
    if (store_) store_->clearMembership();
    co_return true;
  };
  // Uses its own flag instead of the general loading one. The notify here also announces the new
  // membership state when the flag goes off, so the method has no notify at its end.
  auto guard = guardedWithLoading<bool>(body, [this, self](bool v) {
    if (!self) return;
    isRefreshingMembership_ = v;
    notify();
  });
  auto result = co_await guard;
  if (!self) co_return;
  // A failed run says nothing about the membership either, so the cached record comes back and
  // errorMessage_ is left alone.
  if (!result.ok) restoreMembership();
}

void ApiProvider::restoreMembership() {
  if (!store_ || !store_->cachedMembership()) return;
  Json copy = *store_->cachedMembership();
  if (!copy.is_object()) return;
  const auto& storedExpiry = store_->membershipExpiredAt();
  // The expiry stored separately wins over the one inside the cached record.
  if (storedExpiry && !storedExpiry->isEmpty()) copy["expired_at"] = utf8(*storedExpiry);
  membership_ = copy;
  // applyUsage throws before it writes, so with mistyped cached usage the current usage fields
  // stay and the membership is still restored.
  try {
    const Json* usage = at(copy, "usage");
    applyUsage(usage && usage->is_object() ? usage : nullptr);
  } catch (const std::exception& e) {
    qWarning().noquote() << "[ApiProvider] Cached usage not applied: " + errorText(e);
  }
  const Json* expiredValue = at(copy, "expired_at");
  const QString expiredAt = expiredValue ? textForm(*expiredValue) : QString();
  if (expiredAt.isEmpty()) return;
  const auto expiry = parseUtc(expiredAt);
  if (!expiry) return;  // membership and usage stay applied
  // A cached status can be out of date, so the clock decides too: a record saying "active" whose
  // expiry was an hour ago gives is_membership false and does not overwrite membershipExpiryTime_.
  const bool ahead = nowMicros() < expiry->microsSinceEpoch();
  if (ahead) membershipExpiryTime_ = expiry;
  if (currentUser_) {
    const Json* status = at(copy, "status");
    (*currentUser_)["is_membership"] =
        status && status->is_string() && status->get<std::string>() == "active" && ahead;
    (*currentUser_)["expired_at"] = utf8(expiredAt);
  }
}

// The user record comes first, even when its text is empty. After markUserNotMember the result is
// thus an empty string, which isUserMembershipExpired counts as expired.
std::optional<QString> ApiProvider::membershipExpiry() const {
  if (currentUser_) {
    if (const Json* v = at(*currentUser_, "expired_at")) return textForm(*v);
  }
  if (membershipExpiryTime_) return membershipExpiryTime_->toUtc().toIso8601();
  return std::nullopt;
}

// A missing, empty or unreadable expiry counts as expired. The comparison is strict, so at the
// exact moment of expiry the membership still holds.
bool ApiProvider::isUserMembershipExpired() const {
  const auto text = membershipExpiry();
  if (!text || text->isEmpty()) return true;
  const auto expiry = parseUtc(*text);
  if (!expiry) return true;
  return nowMicros() > expiry->microsSinceEpoch();
}

bool ApiProvider::isMembershipExpired() const {
  return store_ ? store_->isMembershipExpired() : true;
}

// Fetches the encoded configuration and returns no value on any failure, with exceptions only
// logged. With persist off the store and the pending mark stay as they are, but currentUser_ still
// receives the new text.
QCoro::Task<std::optional<QString>> ApiProvider::fetchConfig(bool force, bool persist) {
  QPointer<ApiProvider> self(this);
  if (!service_.token()) co_return std::nullopt;
  try {
    auto& client = service_.client();
    if (!client.hasEndpoint()) {
      auto run = service_.rerunStartupSequence();
      // With a stored configuration to fall back on, the wait for an endpoint is limited to
      // kEndpointWaitMs. A forced call, one that does not persist, or one with nothing stored
      // waits until the startup sequence ends.
      if (store_ && store_->hasEncodedConfig() && persist && !force) {
        auto waiting = run.waitFor(kEndpointWaitMs);
        const auto finished = co_await waiting;
        // self is tested first because client is a reference obtained through the provider's
        // service_.
        if (!self || !finished || !client.hasEndpoint()) co_return std::nullopt;
      } else {
        auto waiting = run.wait();
        co_await waiting;
        if (!self) co_return std::nullopt;
      }
    }
    client.setToken(service_.token());
    client.applyRoomId();
    api::MemberApi member(client);
    auto fetching = member.fetchConfig();
    const auto answer = co_await fetching;
    if (!self) co_return std::nullopt;
    if (answer.code == 0 && answer.data && !answer.data->isEmpty()) {
      const QString config = *answer.data;
      if (persist && store_) {
        store_->saveEncodedConfig(config);
        configRefreshPending_ = false;
      }
      if (currentUser_) (*currentUser_)["encoded_config"] = utf8(config);
      notify();
      co_return config;
    }
    co_return std::nullopt;
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error fetching config: " + errorText(e);
    co_return std::nullopt;
  }
}

// Returns the stored configuration while it is fresh and otherwise fetches. A pending refresh also
// forces a fetch, but only while the tunnel is neither starting nor started. If the fetch brings
// nothing, the stale copy is returned, as it is better than none.
QCoro::Task<std::optional<QString>> ApiProvider::getEncodedConfig() {
  QPointer<ApiProvider> self(this);
  const std::optional<QString> stored = store_ ? store_->encodedConfig() : std::nullopt;
  const QString status = tunnel_ ? tunnel_->status() : QString();
  const bool running = status == tunnel_status::kStarting || status == tunnel_status::kStarted;
  const bool fetchNeeded =
      !store_ || store_->isEncodedConfigStale() || (configRefreshPending_ && !running);
  if (stored && !stored->isEmpty() && !fetchNeeded) co_return stored;
  auto fetching = fetchConfig();
  const auto fresh = co_await fetching;
  if (fresh && !fresh->isEmpty()) co_return fresh;
  if (stored && !stored->isEmpty()) co_return stored;
  co_return std::nullopt;
}

void ApiProvider::saveEncodedConfig(const QString& config) {
  if (store_) store_->saveEncodedConfig(config);
  if (currentUser_) (*currentUser_)["encoded_config"] = utf8(config);
  notify();
}

// Applies only over quota and with a non-empty list: if the list holds "DE" and "FR", then "US" is
// restricted, while an empty list restricts nothing.
bool ApiProvider::isCountryRestricted(const QString& country) const {
  return isOverQuota_ && !country.isEmpty() && !allowedCountries_.isEmpty() &&
         !allowedCountries_.contains(country);
}

// Chooses a node by label. "Smart" turns automatic choice on, shows "Auto" and stores an empty
// zone; any other label becomes the stored zone, with "US_Auto" reduced to "US".
void ApiProvider::selectNode(const QString& node) {
  if (node == QStringLiteral("Smart")) {
    isSmartSelection_ = true;
    selectedNodeLabel_ = QStringLiteral("Auto");
    if (store_) store_->setSelectedZone(QString());
    notify();
    return;
  }
  const QString country =
      node.endsWith(QStringLiteral("_Auto")) ? QString(node).remove(QStringLiteral("_Auto")) : node;
  if (isCountryRestricted(country)) {
    // A restricted country falls back to automatic choice. The recursion ends there, since "Smart"
    // returns in the first branch.
    selectNode(QStringLiteral("Smart"));
    return;
  }
  isSmartSelection_ = false;
  selectedNodeLabel_ = country;
  if (store_) store_->setSelectedZone(country);
  notify();
}

// Changes the displayed label only; the stored zone and the automatic choice stay as they are.
void ApiProvider::setSelectedNodeLabel(const QString& label) {
  selectedNodeLabel_ = label;
  notify();
}

}  // namespace velmora::state
