// The referral programme: reward tiers and payout settings from the public rules, commission
// statistics and history, the downline, the referral code, the referral statistics and the
// short-link domains.
#include <QDebug>
#include <cmath>

#include "app/state/api_provider.h"
#include "app/state/provider_util.h"

namespace velmora::state {

using namespace detail;
using common::DateTime;

namespace {

// Indexed by the tier loop in fetchReferralRules, whose limit of 5 must match the number of names
// here.
const char* const kTierNames[] = {"Bronze", "Silver", "Gold", "Platinum", "Diamond"};

// Rounds rather than truncates, because the product can fall just below the whole number: 0.29 *
// 100.0 is 28.999999999999996, which gives 29 here and would give 28 with a plain cast.
int64_t percent(double rate) { return static_cast<int64_t>(std::llround(rate * 100.0)); }

// All or nothing: the first entry that is not a number throws, so a caller never works with a
// shortened list whose positions have shifted. Whole numbers are accepted and converted.
std::vector<double> numbersOf(const Json& list, const char* what) {
  if (!list.is_array()) throw api::rules::TypeError(std::string(what) + " should be a list");
  std::vector<double> out;
  for (const auto& v : list) {
    if (!v.is_number()) throw api::rules::TypeError(std::string(what) + " should hold numbers");
    out.push_back(v.get<double>());
  }
  return out;
}

// Stricter than numbersOf: a value written as 5.0 is a floating-point number in JSON and is
// rejected.
std::vector<int64_t> integersOf(const Json& list, const char* what) {
  if (!list.is_array()) throw api::rules::TypeError(std::string(what) + " should be a list");
  std::vector<int64_t> out;
  for (const auto& v : list) {
    if (!v.is_number_integer())
      throw api::rules::TypeError(std::string(what) + " should hold integers");
    out.push_back(v.get<int64_t>());
  }
  return out;
}

// The rules may sit under "rule" or directly in the data. The result refers into the argument, so
// the answer must stay alive as long as the rules are read.
const Json& rulesRecordOf(const Json& data) {
  const Json* rule = at(data, "rule");
  return rule && rule->is_object() ? *rule : data;
}

// A value that is present but unusable throws. Callers use their default of 50 only when the key
// is missing.
int64_t offsetOf(const Json& v) {
  if (auto n = api::rules::integerOf(v)) return *n;
  throw api::rules::TypeError("\"server_count_per_region_offset\" should be a number in range");
}

}  // namespace

// Everything is read and checked in locals first, and the members are assigned together near the
// end. An exception on the way therefore leaves the earlier rules whole. A refusal gives false,
// while missing or malformed fields throw and are left to the caller's guard.
QCoro::Task<bool> ApiProvider::fetchReferralRules() {
  QPointer<ApiProvider> self(this);
  auto fetching = service_.getRule();
  const Json answer = co_await fetching;
  if (!self) co_return false;
  const Json* data = dataOf(answer);
  if (codeOf(answer) != 0 || !data) co_return false;
  const Json& rules = rulesRecordOf(*data);
  // Checked up front because the at() results for these keys are dereferenced below without
  // another test.
  for (const char* key :
       {"default_commission_rates", "referral_requirements", "revenue_requirements"}) {
    if (!at(rules, key)) fail(QStringLiteral("API missing: ") + QString::fromLatin1(key));
  }
  const auto rates = numbersOf(*at(rules, "default_commission_rates"), "default_commission_rates");
  const auto members = integersOf(*at(rules, "referral_requirements"), "referral_requirements");
  const auto revenues = numbersOf(*at(rules, "revenue_requirements"), "revenue_requirements");
  const Json* firstValue = at(rules, "first_commission_rates");
  // Without a list of first-commission rates the ordinary rates apply. If there is a list, a wrong
  // entry in it throws and does not lead to the fallback.
  const std::vector<double> firstRates = firstValue && firstValue->is_array()
                                             ? numbersOf(*firstValue, "first_commission_rates")
                                             : rates;

  Json payout = Json::object();
  const Json* minWithdraw = at(rules, "min_withdraw_config");
  // A present value is stored as it came, whatever its type; the default stands in only for a
  // missing key. The same holds for the withdrawal fee below.
  payout["min_withdraw_config"] = minWithdraw ? *minWithdraw : Json(50000);
  const Json* fee = at(rules, "withdrawal_fee_config");
  payout["withdrawal_fee_config"] = fee ? *fee : Json(200);
  const Json* rateFee = at(rules, "rate_fee_config");
  payout["rate_fee_config"] = rateFee && rateFee->is_object() ? *rateFee : Json::object();
  Json currencies = Json::array();
  // An empty list from the service stays empty. The three default currencies are used only when
  // the key is missing or does not hold a list.
  if (const Json* list = at(rules, "supported_currencies"); list && list->is_array()) {
    for (const auto& c : *list) currencies.push_back(utf8(textForm(c)));
  } else {
    currencies = Json::array({"HKD", "AUD", "CNY"});
  }
  payout["supported_currencies"] = currencies;
  const Json* offsetValue = at(rules, "server_count_per_region_offset");
  const int64_t offset = offsetValue ? offsetOf(*offsetValue) : 50;

  Json tiers = Json::array();
  // One tier per rate, at most five. With rates 0.2, 0.1 and 0.05 there are three tiers, each with
  // direct commission 20 and indirect commissions 10 and 5; they differ in name and threshold.
  // With no rates the loop does not run, so rates[0] is never read from an empty list.
  for (size_t j = 0; j < rates.size() && j < 5; ++j) {
    Json tier = Json::object();
    tier["name"] = kTierNames[j];
    tier["direct_commission"] = percent(rates[0]);
    Json indirect = Json::array();
    for (size_t k = 1; k < rates.size(); ++k) indirect.push_back(percent(rates[k]));
    tier["indirect_commission"] = indirect;
    Json threshold = Json::object();
    // The requirement lists may be shorter than the rates; tiers beyond their end get a threshold
    // of 0. A revenue that realToInt64 cannot convert becomes 0 too.
    threshold["member"] = j < members.size() ? members[j] : 0;
    threshold["commission"] =
        j < revenues.size() ? api::rules::realToInt64(revenues[j]).value_or(0) : 0;
    tier["threshold"] = threshold;
    tiers.push_back(tier);
  }

  firstCommissionRates_ = firstRates;
  payoutConfig_ = payout;
  serverCountOffset_ = offset;
  rewards_ = tiers;
  // Rules without tiers are not cached, because loadCommissionStats skips the request whenever it
  // can apply a cached copy.
  if (store_ && !rewards_.empty()) {
    // The keys written here are the ones loadCommissionStats reads back; rename them in both
    // places together.
    Json cached = Json::object();
    cached["rewards"] = rewards_;
    cached["payout"] = payoutConfig_;
    Json first = Json::array();
    for (double r : firstCommissionRates_) first.push_back(r);
    cached["first_commission_rates"] = first;
    cached["server_count_offset"] = serverCountOffset_;
    store_->cacheReferralRules(cached);
  }
  co_return true;
}

// Rules come from the store if a usable copy is there, and from the service otherwise. The
// commission statistics are requested in either case, and listeners are notified once at the end.
QCoro::Task<> ApiProvider::loadCommissionStats() {
  QPointer<ApiProvider> self(this);
  bool fromStore = false;
  if (store_ && store_->cachedReferralRules()) {
    try {
      const Json& cached = *store_->cachedReferralRules();
      const Json* tiers = at(cached, "rewards");
      const Json* payout = at(cached, "payout");
      const Json* first = at(cached, "first_commission_rates");
      const Json* offset = at(cached, "server_count_offset");
      // As in fetchReferralRules, all parts are converted before the first member changes. If a
      // bad cached value throws, nothing has been applied and the request below takes over.
      Json newRewards = tiers ? recordsOf(*tiers) : Json::array();
      std::vector<double> newFirst =
          first ? numbersOf(*first, "first_commission_rates") : std::vector<double>{};
      const int64_t newOffset = offset ? offsetOf(*offset) : 50;
      rewards_ = newRewards;
      payoutConfig_ = payout && payout->is_object() ? *payout : Json::object();
      firstCommissionRates_ = newFirst;
      serverCountOffset_ = newOffset;
      fromStore = true;
    } catch (const std::exception& e) {
      qWarning().noquote() << "[ApiProvider] Cached referral rules not applied: " + errorText(e);
    }
  }
  if (!fromStore) {
    std::function<QCoro::Task<bool>()> body = [this]() { return fetchReferralRules(); };
    auto guard = guarded<bool>(body);
    auto result = co_await guard;
    if (!self) co_return;
    // A failure to get the rules is kept as the error message but does not stop the statistics
    // from being refreshed.
    if (!result.ok) errorMessage_ = result.message;
  }
  auto refreshing = refreshCommissionStats();
  co_await refreshing;
  if (self) notify();
}

// Handles its own exceptions and does not notify; loadCommissionStats does that afterwards. On a
// refusal or failure the earlier statistics stay.
QCoro::Task<> ApiProvider::refreshCommissionStats() {
  QPointer<ApiProvider> self(this);
  try {
    auto fetching = service_.getCommissionStats(false);
    const Json answer = co_await fetching;
    if (!self) co_return;
    if (const Json* data = dataOf(answer); codeOf(answer) == 0 && data) commissionStats_ = *data;
  } catch (const std::exception& e) {
    qWarning().noquote() << "[ApiProvider] Commission statistics not loaded: " + errorText(e);
  }
}

// Shared ending of the loaders. The body's bool is not looked at: only a failure caught by the
// guard sets errorMessage_, and listeners are notified either way.
QCoro::Task<> ApiProvider::runGuardedThenNotify(std::function<QCoro::Task<bool>()> body) {
  QPointer<ApiProvider> self(this);
  auto guard = guarded<bool>(body);
  auto result = co_await guard;
  if (!self) co_return;
  if (!result.ok) errorMessage_ = result.message;
  notify();
}

// Stored values are shown first to bridge the wait, but only where nothing is held yet, so they
// cannot overwrite newer data. The request follows in any case; force skips the stored values and
// is passed on to the service.
QCoro::Task<> ApiProvider::loadCommissionHistory(bool force) {
  QPointer<ApiProvider> self(this);
  if (!force && store_) {
    if (store_->cachedCommissionStats() && commissionStats_.empty()) {
      commissionStats_ = *store_->cachedCommissionStats();
      notify();
    }
    const auto& history = store_->cachedCommissionHistory();
    if (history && !history->empty() && commissionHistory_.empty()) {
      commissionHistory_ = *history;
      notify();
    }
  }
  std::function<QCoro::Task<bool>()> body = [this, self, force]() -> QCoro::Task<bool> {
    bool applied = false;
    auto statsFetch = service_.getCommissionStats(force);
    const Json stats = co_await statsFetch;
    // The body runs across suspensions, so it carries its own guard and tests it after each
    // request, before members are used.
    if (!self) co_return false;
    if (const Json* data = dataOf(stats); codeOf(stats) == 0 && data) {
      // Statistics are applied and cached before the history is requested, so they remain even if
      // the second request is refused or fails.
      commissionStats_ = *data;
      if (store_) store_->cacheCommissionStats(*data);
      applied = true;
    }
    auto historyFetch = service_.getCommissionHistory(force);
    const Json history = co_await historyFetch;
    if (!self) co_return applied;
    if (const Json* data = dataOf(history); codeOf(history) == 0 && data) {
      const Json* list = at(*data, "commissions");
      // A successful answer without "commissions" means an empty history and replaces the one
      // held.
      commissionHistory_ = list ? recordsOf(*list) : Json::array();
      if (store_) store_->cacheCommissionHistory(commissionHistory_);
      applied = true;
    }
    co_return applied;
  };
  auto loading = runGuardedThenNotify(body);
  co_await loading;
}

// Shows the stored downline while none is held, then requests the current one. On a refusal the
// held data stays and no error message is set.
QCoro::Task<> ApiProvider::loadDownline() {
  QPointer<ApiProvider> self(this);
  if (store_ && store_->cachedDownlineData() && downlineData_.empty()) {
    downlineData_ = *store_->cachedDownlineData();
    notify();
  }
  std::function<QCoro::Task<bool>()> body = [this, self]() -> QCoro::Task<bool> {
    errorMessage_.reset();
    // The request uses the tier level held at this moment. loadReferralCode is what sets it from
    // the service, so a downline loaded before that call is requested with the earlier level.
    auto fetching = service_.getDownline(referralTierLevel_);
    const Json answer = co_await fetching;
    if (!self) co_return false;
    const Json* data = dataOf(answer);
    if (codeOf(answer) != 0 || !data) co_return false;
    downlineData_ = *data;
    if (store_) store_->cacheDownline(*data);
    co_return true;
  };
  auto loading = runGuardedThenNotify(body);
  co_await loading;
}

// The code can come from the service or from userReferralCode(). The second is tried after a
// refusal inside the body and again after a failure of the body; an error message is set only if
// both sources have nothing.
QCoro::Task<> ApiProvider::loadReferralCode() {
  QPointer<ApiProvider> self(this);
  std::function<QCoro::Task<bool>()> body = [this, self]() -> QCoro::Task<bool> {
    auto fetching = service_.getReferralCode();
    const Json answer = co_await fetching;
    if (!self) co_return false;
    const Json* data = dataOf(answer);
    if (codeOf(answer) == 0 && data) {
      // All four fields are required. If one is missing the body fails before any member is
      // assigned, and the fallback after the guard is tried.
      for (const char* key : {"code", "tier", "total_count", "total_commission"})
        if (!at(*data, key)) fail(QStringLiteral("API missing: ") + QString::fromLatin1(key));
      const QString code = api::rules::strictText(*data, "code");
      const int64_t tier = api::rules::strictInt(*data, "tier");
      const int64_t count = api::rules::strictInt(*data, "total_count");
      const int64_t earned = api::rules::strictInt(*data, "total_commission");
      loadedReferralCode_ = code;
      referralTierLevel_ = tier;
      totalReferrals_ = count;
      totalEarned_ = earned;
      co_return true;
    }
    // Only the code is replaced here. Tier level, referral count and earnings keep their earlier
    // values, because the fallback does not carry them.
    if (auto own = userReferralCode()) {
      loadedReferralCode_ = *own;
      co_return true;
    }
    fail(QStringLiteral("Failed to load referral code"));
  };
  // The loading callback can run after the suspension, so it tests the provider before using it.
  auto guard = guardedWithLoading<bool>(body, [this, self](bool v) {
    if (self) setLoading(v);
  });
  auto result = co_await guard;
  if (!self || result.ok) co_return;
  if (auto own = userReferralCode())
    loadedReferralCode_ = *own;
  else
    errorMessage_ = result.message;
  notify();
}

// Applies a record from the service or from the store. All values are converted first and assigned
// last, so a wrong type throws without leaving a mixture of old and new figures.
void ApiProvider::applyReferralStats(const Json& record) {
  if (!record.is_object()) throw api::rules::TypeError("the referral statistics are no record");
  auto integer = [&](const char* key, int64_t current) {
    const Json* v = at(record, key);
    // A missing key keeps the current value: a record holding only "total_referrals": 7 changes
    // that figure and leaves the others alone. A present value of the wrong type throws.
    if (!v) return current;
    if (!v->is_number_integer())
      throw api::rules::TypeError(std::string("\"") + key + "\" should be an integer");
    return v->get<int64_t>();
  };
  auto text = [&](const char* key, const QString& current) {
    const Json* v = at(record, key);
    if (!v) return current;
    if (!v->is_string()) throw api::rules::TypeError(std::string("\"") + key + "\" should be text");
    return QString::fromStdString(v->get<std::string>());
  };
  const int64_t total = integer("total_referrals", totalReferrals_);
  const int64_t active = integer("active_referrals", activeReferrals_);
  const int64_t earned = integer("total_earned", totalEarned_);
  const int64_t pending = integer("pending_rewards", pendingRewards_);
  const QString current = text("current_tier", currentTier_);
  const QString next = text("next_tier", nextTier_);
  const int64_t toNext = integer("referrals_to_next_tier", referralsToNextTier_);
  double rate = conversionRate_;
  if (const Json* v = at(record, "conversion_rate")) {
    if (!v->is_number()) throw api::rules::TypeError("\"conversion_rate\" should be a number");
    rate = v->get<double>();
  }
  // Unlike the figures, the text map is rebuilt from this record alone, so keys the record lacks
  // disappear from it. Null values become empty texts. loadReferralStats uses an empty map as the
  // sign that nothing has been applied yet.
  QMap<QString, QString> texts;
  for (auto it = record.begin(); it != record.end(); ++it)
    texts.insert(QString::fromStdString(it.key()), it->is_null() ? QString() : textForm(*it));
  referralStatsText_ = texts;
  totalReferrals_ = total;
  activeReferrals_ = active;
  totalEarned_ = earned;
  pendingRewards_ = pending;
  currentTier_ = current;
  nextTier_ = next;
  referralsToNextTier_ = toNext;
  conversionRate_ = rate;
}

// Stored statistics are applied only while none are held, and an unusable stored record is logged
// without stopping the request. The body then joins two answers into one record before applying
// it.
QCoro::Task<> ApiProvider::loadReferralStats() {
  QPointer<ApiProvider> self(this);
  if (store_ && store_->cachedReferralStats() && referralStatsText_.isEmpty()) {
    try {
      applyReferralStats(*store_->cachedReferralStats());
    } catch (const std::exception& e) {
      qWarning().noquote() << "[ApiProvider] Cached referral statistics not applied: " +
                                  errorText(e);
    }
    notify();
  }
  std::function<QCoro::Task<bool>()> body = [this, self]() -> QCoro::Task<bool> {
    errorMessage_.reset();
    auto statsFetch = service_.getReferralStats();
    const Json answer = co_await statsFetch;
    if (!self) co_return false;
    const Json* data = dataOf(answer);
    if (codeOf(answer) != 0 || !data || !data->is_object()) co_return false;
    // The downline answer carries the members, not the figures: each figure is read from the
    // answer it is in. A figure the answer names itself wins; then the referral-code answer
    // (members and commission in total); then what the downline's members show.
    Json record = *data;
    // Never overwrites, so the order of the calls decides which source wins. The referral-code
    // answer has to be handled before the members are counted.
    auto setIfAbsent = [&record](const char* key, const Json& value) {
      if (!at(record, key)) record[key] = value;
    };
    auto codeFetch = service_.getReferralCode();
    const Json code = co_await codeFetch;
    if (!self) co_return false;
    // A refused referral-code answer is simply passed over, and the figures then come from the
    // record itself or from the counted members.
    if (const Json* c = dataOf(code); codeOf(code) == 0 && c) {
      if (const Json* n = at(*c, "total_count"); n && n->is_number_integer())
        setIfAbsent("total_referrals", *n);
      if (const Json* n = at(*c, "total_commission"); n && n->is_number_integer())
        setIfAbsent("total_earned", *n);
    }
    // The downline is a list of levels, each a list of members. Levels [active, inactive] and
    // [active] give 3 members and 2 active ones; entries that are not lists are skipped. Only the
    // exact status "active" counts.
    int64_t members = 0, active = 0;
    if (const Json* levels = at(record, "downline"); levels && levels->is_array()) {
      for (const auto& level : *levels) {
        if (!level.is_array()) continue;
        for (const auto& m : level) {
          ++members;
          const Json* status = at(m, "status");
          if (status && status->is_string() && status->get<std::string>() == "active") ++active;
        }
      }
      setIfAbsent("total_referrals", members);
      setIfAbsent("active_referrals", active);
    }
    // Applied before it is cached: a record with a wrong type throws here and never reaches the
    // store. The cached copy includes the figures filled in above.
    applyReferralStats(record);
    if (store_) store_->cacheReferralStats(record);
    co_return true;
  };
  auto loading = runGuardedThenNotify(body);
  co_await loading;
}

// Accepts plain strings and objects with a "domain" string, mixed in one list. The entries "a",
// {"domain": " b "} and 5 give "a" and "b". Blank texts are dropped, order and duplicates are
// kept, and anything but a list gives no domains.
QStringList ApiProvider::parseReferralShortDomains(const Json& value) {
  QStringList out;
  if (!value.is_array()) return out;
  for (const auto& entry : value) {
    const Json* item = &entry;
    if (entry.is_object()) {
      item = at(entry, "domain");
      if (!item) continue;
    }
    if (!item->is_string()) continue;
    const QString text = QString::fromStdString(item->get<std::string>()).trimmed();
    if (!text.isEmpty()) out << text;
  }
  return out;
}

QCoro::Task<> ApiProvider::refreshReferralShortDomains() {
  QPointer<ApiProvider> self(this);
  try {
    auto fetching = service_.getRule();
    const Json answer = co_await fetching;
    if (!self) co_return;
    const Json* data = dataOf(answer);
    if (codeOf(answer) != 0 || !data) co_return;
    const Json* domains = at(rulesRecordOf(*data), "referral_short_domains");
    // A successful answer without the key counts as an empty list and clears the held domains. A
    // refusal or failure leaves them in place.
    const QStringList next = parseReferralShortDomains(domains ? *domains : Json());
    // Listeners are notified only on a real change. The joined texts are compared, so a different
    // order counts as a change too.
    if (next.join(QLatin1Char('\n')) != referralShortDomains_.join(QLatin1Char('\n'))) {
      referralShortDomains_ = next;
      notify();
    }
  } catch (const std::exception&) {
    // The short links fall back to the long ones.
  }
}

// The answer is dropped here and no field of the provider changes, so there is neither a lifetime
// check nor a notification. A failed request is ignored.
QCoro::Task<> ApiProvider::prefetchReferralRules() {
  try {
    auto fetching = service_.getRule();
    co_await fetching;
  } catch (const std::exception&) {
  }
}

// A loaded code goes first, then the one from userReferralCode(). The dots appear only while
// loading with neither at hand; an empty text means there is no code.
QString ApiProvider::referralCode() const {
  if (!loadedReferralCode_.isEmpty()) return loadedReferralCode_;
  if (auto own = userReferralCode()) return *own;
  if (isLoading_) return QStringLiteral("...");
  return QString();
}

// Uses the first rate only, so 0.29 at the front gives 29. Without any rates the result is
// nullopt, which keeps "unknown" apart from a rate of 0.
std::optional<int> ApiProvider::firstCommissionRatePercent() const {
  if (firstCommissionRates_.empty()) return std::nullopt;
  return static_cast<int>(percent(firstCommissionRates_.front()));
}

// Keys are positions in the list and start at 0. An entry that is not a list counts 0 but keeps
// its place: levels of two members, null and one member give 0:2, 1:0, 2:1.
std::map<int, int> ApiProvider::downlineCountsByLevel() const {
  std::map<int, int> out;
  const Json* levels = at(downlineData_, "downline");
  if (!levels || !levels->is_array()) return out;
  int index = 0;
  for (const auto& level : *levels)
    out[index++] = level.is_array() ? static_cast<int>(level.size()) : 0;
  return out;
}

std::map<int, int> ApiProvider::downlineJoinedThisMonthByLevel() const {
  std::map<int, int> out;
  const Json* levels = at(downlineData_, "downline");
  if (!levels || !levels->is_array()) return out;
  const QDate today = common::TimeSource::clock().nowUtc().toQDateTime().toUTC().date();
  // The month begins at midnight UTC on its first day, whatever the local time zone. On the 17th,
  // members who joined since the 1st at 00:00 UTC count, that instant included.
  const QDateTime monthStart(QDate(today.year(), today.month(), 1), QTime(0, 0), Qt::UTC);
  // Milliseconds are turned into microseconds to match the unit of the parsed join times.
  const int64_t startMicros = monthStart.toMSecsSinceEpoch() * 1000;
  int index = 0;
  for (const auto& level : *levels) {
    int joined = 0;
    if (level.is_array()) {
      for (const auto& m : level) {
        const Json* created = at(m, "created_at");
        if (!created) continue;
        // A time without a zone is read as UTC, in line with the month's start. Members whose time
        // is missing or cannot be parsed are not counted.
        auto t = DateTime::parseIso8601(textForm(*created), DateTime::NoZone::Utc);
        if (t && t->microsSinceEpoch() >= startMicros) ++joined;
      }
    }
    // Written for each level, even with 0 joined, so the keys match those of downlineCountsByLevel
    // for the same data.
    out[index++] = joined;
  }
  return out;
}

}  // namespace velmora::state
