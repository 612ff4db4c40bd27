// The shop's products and bonuses, the orders, devices, servers and the wallet.
#include <QDebug>
#include <algorithm>

#include "app/common/async/spawn.h"
#include "app/state/api_provider.h"
#include "app/state/provider_util.h"

namespace velmora::state {

using namespace detail;

namespace {

// Only a JSON number counts: 730 and 730.0 both match, the text "730" does not. loadShopData()
// uses the answer to decide whether its caller has to wait for a refresh.
bool hasTwoYearProduct(const Json& products) {
  for (const auto& p : products) {
    const Json* period = at(p, "period");
    if (period && period->is_number() && period->get<double>() == 730.0) return true;
  }
  return false;
}

// The bonus list of a bonus answer: a bare list, or the "bonuses" of a record.
Json bonusListOf(const Json& data) {
  if (data.is_array()) return recordsOrEmpty(data);
  if (data.is_object()) {
    if (const Json* list = at(data, "bonuses"); list && list->is_array())
      return recordsOrEmpty(*list);
  }
  // Any other shape gives an empty list rather than an error, so the callers treat it like an
  // answer without bonuses.
  return Json::array();
}

// Numbers go through integerOf(); everything else is parsed from its text form. The whole trimmed
// text must be an integer: " 5 " gives 5, "5 devices" gives none.
std::optional<int64_t> deviceLimitOf(const Json& value) {
  if (value.is_number()) return api::rules::integerOf(value);  // none outside the range
  bool ok = false;
  const qlonglong n = textForm(value).trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

// The highest price a product may carry: twelve periods of it (the most one purchase buys) still
// fit in the integers a double holds exactly, so no amount changes on its way through QML.
constexpr double kMaxProductPrice = 750'599'937'895'082.0;  // (2^53 - 1) / 12

// Why a product cannot be sold as the service describes it, or none.
std::optional<QString> unsellable(const Json& p) {
  const Json* price = at(p, "price");
  if (price && price->is_number()) {
    const double v = price->get<double>();
    if (v < 0) return QStringLiteral("negative price");
    // Twelve times the limit is 9,007,199,254,740,984, just under 2^53 - 1
    // (9,007,199,254,740,991); a limit one higher would pass it. A price of 0 is accepted, and a
    // missing or non-numeric price is not judged here.
    if (v > kMaxProductPrice) return QStringLiteral("price out of range");
  }
  if (const Json* listed = at(p, "original_price");
      listed && listed->is_number() && listed->get<double>() > kMaxProductPrice)
    return QStringLiteral("list price out of range");
  const Json* period = at(p, "period");
  // Written as "not above zero" so that a NaN would be refused too. A product without a numeric
  // period passes.
  if (period && period->is_number() && !(period->get<double>() > 0))
    return QStringLiteral("period of zero or less");
  return std::nullopt;
}

// The catalogue without the products that cannot be sold, each named in the log.
Json sellableProducts(const Json& list) {
  // One bad product costs only itself: the others stay in the service's order.
  Json out = Json::array();
  for (const Json& p : list) {
    if (const auto reason = unsellable(p)) {
      const Json* id = at(p, "id");
      qDebug().noquote() << QStringLiteral("[ApiProvider] product %1 left out of the catalogue: %2")
                                .arg(id ? textForm(*id) : QStringLiteral("(no id)"), *reason);
      continue;
    }
    out.push_back(p);
  }
  return out;
}

// A missing field becomes an empty text, so each server record built by fetchServers() has the
// same text fields whatever the service left out.
std::string textOr(const Json& entry, const char* key) {
  const Json* v = at(entry, key);
  return v ? utf8(textForm(*v)) : std::string();
}

}  // namespace

// Each list is taken from memory, else from the store, else from the service. When at least one
// was on hand, a throttled refresh follows; when neither was, both have just been fetched and no
// refresh is needed.
QCoro::Task<> ApiProvider::loadShopData() {
  QPointer<ApiProvider> self(this);
  bool onHand = false;
  // A QCoro task starts running when it is created, so holding both here lets the two fetches
  // overlap before either is awaited.
  std::optional<QCoro::Task<>> productFetch, bonusFetch;
  if (!products_.empty()) {
    onHand = true;
  } else if (!store_ || !store_->hasCachedProducts()) {
    productFetch.emplace(fetchProducts());
    onHand = false;
  } else {
    // The stored list is filtered again on the way in, because the store hands back whatever was
    // written to it earlier.
    products_ = sellableProducts(*store_->cachedProducts());
    notify();
    onHand = true;
  }
  if (!bonuses_.empty()) {
    onHand = true;
  } else if (!store_ || !store_->cachedBonuses() || store_->cachedBonuses()->empty()) {
    bonusFetch.emplace(fetchBonuses());
  } else {
    bonuses_ = *store_->cachedBonuses();
    notify();
    onHand = true;
  }
  if (productFetch) co_await *productFetch;
  if (bonusFetch) co_await *bonusFetch;
  // The provider may have been destroyed during the waits, so self is tested before a member is
  // touched.
  if (!self || !onHand) co_return;
  auto refresh = refreshShopData(false);
  // Products on screen without a 730-day one are treated as incomplete: the caller waits for the
  // refresh. Otherwise, also with an empty catalogue, the refresh goes on in the background and
  // the caller continues at once.
  if (!products_.empty() && !hasTwoYearProduct(products_)) {
    co_await refresh;
  } else {
    common::spawn(std::move(refresh), QStringLiteral("[ApiProvider] shop refresh"));
  }
}

// Runs one refresh for many callers. While one is under way, an unforced call waits for it and is
// done; a forced call waits and then starts its own. Unforced calls are also dropped within
// kShopRefreshSeconds of the last completed refresh.
QCoro::Task<> ApiProvider::refreshShopData(bool force) {
  QPointer<ApiProvider> self(this);
  if (shopRefreshInFlight_) {
    // Works on a copy of the future, since the running refresh resets the member before it wakes
    // its waiters.
    auto running = *shopRefreshInFlight_;
    auto waiting = running.wait();
    co_await waiting;
    if (!self || !force) co_return;
  }
  if (!force && lastShopRefreshAt_ &&
      nowMicros() - *lastShopRefreshAt_ < kShopRefreshSeconds * 1'000'000)
    co_return;
  common::Completer<bool> done;
  // Published before the fetches start, because they run at once and a call arriving from then on
  // must find this refresh.
  shopRefreshInFlight_ = done.future();
  // Two forced callers woken together can each start a refresh, and the second replaces the first
  // one's future. Numbered 2 and 3, refresh 2 finishes, sees 3 and leaves the future of refresh 3
  // in place.
  const quint64 generation = ++shopRefreshGeneration_;
  std::exception_ptr error;
  auto products = fetchProducts();
  auto bonuses = fetchBonuses();
  try {
    co_await products;
    co_await bonuses;
  } catch (...) {
    // The error is kept instead of leaving at once, so that the bookkeeping and the waiters below
    // are served first. The fetches handle std::exception themselves; only other kinds arrive
    // here.
    error = std::current_exception();
  }
  if (self) {
    if (!error) lastShopRefreshAt_ = nowMicros();
    if (shopRefreshGeneration_ == generation) shopRefreshInFlight_.reset();
  }
  // Completed even if the provider is gone or a fetch threw, or the waiting callers would never
  // resume. It comes after the reset, so a resumed caller does not find the finished future in the
  // member.
  done.complete(!error);
  if (error) std::rethrow_exception(error);
}

// A refused or failed request keeps the products already shown; errors are only logged.
QCoro::Task<> ApiProvider::fetchProducts() {
  QPointer<ApiProvider> self(this);
  try {
    auto fetching = service_.getShopProducts();
    const Json answer = co_await fetching;
    if (!self || codeOf(answer) != 0) co_return;
    const Json* data = dataOf(answer);
    // A successful answer without data empties the catalogue in memory, but the stored copy is
    // replaced only by a non-empty list.
    const Json list = data ? sellableProducts(recordsOf(*data)) : Json::array();
    products_ = list;
    if (store_ && !list.empty()) store_->cacheProducts(list);
    notify();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading products: " + errorText(e);
  }
}

// The quiet counterpart of loadBonuses(): it touches no loading flag, and a refusal, missing data
// or an error leaves bonuses_ as it was.
QCoro::Task<> ApiProvider::fetchBonuses() {
  QPointer<ApiProvider> self(this);
  try {
    auto fetching = service_.getBonuses();
    const Json answer = co_await fetching;
    if (!self || codeOf(answer) != 0) co_return;
    const Json* data = dataOf(answer);
    if (!data) co_return;
    const Json list = bonusListOf(*data);
    bonuses_ = list;
    if (store_ && !list.empty()) store_->cacheBonuses(list);
    notify();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading bonuses: " + errorText(e);
  }
}

// Unlike fetchBonuses(), this one empties the list on a refusal, missing data or an error. The
// argument is ignored.
QCoro::Task<> ApiProvider::loadBonuses(bool) {
  QPointer<ApiProvider> self(this);
  isLoadingBonuses_ = true;
  notify();
  try {
    auto fetching = service_.getBonuses();
    const Json answer = co_await fetching;
    if (!self) co_return;
    const Json* data = dataOf(answer);
    if (codeOf(answer) != 0 || !data) {
      bonuses_ = Json::array();
    } else {
      bonuses_ = bonusListOf(*data);
      // A signed-in user's bonuses are the account's; only the public list is cached.
      if (store_ && !bonuses_.empty() && !isLoggedIn()) store_->cacheBonuses(bonuses_);
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading bonuses: " + errorText(e);
    if (self) bonuses_ = Json::array();
  }
  if (!self) co_return;
  // Reached after a caught exception as well, so the loading flag does not stay set.
  isLoadingBonuses_ = false;
  notify();
}

// Reuses the bonus status the service object already holds, without a request. None means the
// caller has nothing recent to show: never loaded, older than kRecentBonusSeconds, or without a
// "bonuses" list.
std::optional<Json> ApiProvider::takeRecentBonuses() const {
  const auto& loadedAt = service_.bonusStatusLoadedAt();
  const auto& status = service_.bonusStatus();
  if (!loadedAt || !status) return std::nullopt;
  if (nowMicros() - *loadedAt > kRecentBonusSeconds * 1'000'000) return std::nullopt;
  const Json* data = dataOf(*status);
  if (!data || !data->is_object()) return std::nullopt;
  const Json* list = at(*data, "bonuses");
  if (!list || !list->is_array()) return std::nullopt;
  return recordsOrEmpty(*list);
}

// The result speaks only for the claim itself. Bonuses and membership are reloaded after a refused
// or failed claim too, so what is shown follows the service's state.
QCoro::Task<bool> ApiProvider::claimBonus(QString name) {
  QPointer<ApiProvider> self(this);
  if (!isLoggedIn()) co_return false;
  bool accepted = false;
  try {
    auto claiming = service_.claimBonus(name);
    const Json answer = co_await claiming;
    accepted = codeOf(answer) == 0;
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error claiming bonus: " + errorText(e);
  }
  if (!self) co_return accepted;
  auto bonusLoad = loadBonuses();
  co_await bonusLoad;
  if (!self) co_return accepted;
  auto refreshing = refreshMembership();
  co_await refreshing;
  co_return accepted;
}

QCoro::Task<> ApiProvider::loadOrders() {
  QPointer<ApiProvider> self(this);
  // A coroutine lambda's captures live in the lambda object, not in the coroutine's frame, so body
  // stays a named local until the guard has been awaited.
  std::function<QCoro::Task<bool>()> body = [this, self]() -> QCoro::Task<bool> {
    auto fetching = service_.getOrders();
    const Json answer = co_await fetching;
    if (!self) co_return false;
    if (codeOf(answer) != 0)
      fail(orText(messageOf(answer), QStringLiteral("Failed to load orders")));
    const Json* data = dataOf(answer);
    // A successful answer in neither known shape leaves this empty and so clears the orders shown.
    Json list = Json::array();
    if (data && data->is_object()) {
      if (const Json* orders = at(*data, "orders"); orders && orders->is_array())
        list = recordsOrEmpty(*orders);
    } else if (data && data->is_array()) {
      list = recordsOrEmpty(*data);
    }
    orders_ = list;
    co_return true;
  };
  auto guard = guardedWithLoading<bool>(body, [this, self](bool v) {
    if (self) setLoading(v);
  });
  auto result = co_await guard;
  if (!self || result.ok) co_return;
  failWith(*result.message);
}

// True only if the action was accepted and the provider still exists. loadOrders() and
// loadDevices() report their own failures, so a failed reload does not turn an accepted action
// into false.
QCoro::Task<bool> ApiProvider::runActionThenReload(std::function<QCoro::Task<Json>()> action,
                                                   QString failedText,
                                                   QCoro::Task<> (ApiProvider::*reload)()) {
  QPointer<ApiProvider> self(this);
  std::function<QCoro::Task<bool>()> body = [this, self, action, failedText,
                                             reload]() -> QCoro::Task<bool> {
    auto acting = action();
    const Json answer = co_await acting;
    if (codeOf(answer) != 0) fail(orText(messageOf(answer), failedText));
    // The action has succeeded, but there is no provider left to reload; the check after the guard
    // then answers false.
    if (!self) co_return true;
    auto reloading = (this->*reload)();
    co_await reloading;
    co_return true;
  };
  auto guard = guarded<bool>(body);
  auto result = co_await guard;
  if (!self) co_return false;
  if (!result.ok) {
    failWith(*result.message);
    co_return false;
  }
  co_return true;
}

// The id is captured by value because the action is stored and outlives this expression.
QCoro::Task<bool> ApiProvider::cancelOrder(QString orderId) {
  auto running =
      runActionThenReload([this, orderId]() { return service_.cancelOrder(orderId); },
                          QStringLiteral("Failed to cancel order"), &ApiProvider::loadOrders);
  const bool done = co_await running;
  co_return done;
}

// No request is made: orders_ keeps the full list and filteredOrders() applies the status when
// read.
void ApiProvider::setOrderFilter(const QString& status) {
  orderFilter_ = status;
  notify();
}

Json ApiProvider::filteredOrders() const {
  if (orderFilter_ == QStringLiteral("all")) return orders_;
  Json out = Json::array();
  const std::string wanted = utf8(orderFilter_);
  for (const auto& o : orders_) {
    const Json* s = at(o, "status");
    // The match is exact and case-sensitive. Orders without a text status appear only under "all".
    if (s && s->is_string() && s->get<std::string>() == wanted) out.push_back(o);
  }
  return out;
}

QCoro::Task<> ApiProvider::loadDevices() {
  QPointer<ApiProvider> self(this);
  std::function<QCoro::Task<bool>()> body = [this, self]() -> QCoro::Task<bool> {
    auto fetching = service_.getDevices();
    const Json answer = co_await fetching;
    if (!self) co_return false;
    if (codeOf(answer) != 0)
      fail(orText(messageOf(answer), QStringLiteral("Failed to load devices")));
    const Json* data = dataOf(answer);
    Json list = Json::array();
    if (data && data->is_array()) {
      list = recordsOf(*data);
    } else if (data && data->is_object()) {
      if (const Json* devices = at(*data, "devices")) list = recordsOf(*devices);
      if (const Json* limit = at(*data, "device_limit")) {
        const auto n = deviceLimitOf(*limit);
        // A limit of 0, a negative one or an unreadable one keeps the value received before.
        if (n && *n > 0) receivedDeviceLimit_ = *n;
      }
    }
    devices_ = list;
    std::function<QCoro::Task<Json>()> current = [this]() { return service_.getCurrentDevice(); };
    // Guarded separately, so a failure to get the current device is only logged and the device
    // list loaded above still counts as a success.
    auto currentGuard = guarded<Json>(current);
    auto found = co_await currentGuard;
    if (!self) co_return true;
    if (!found.ok)
      qDebug().noquote() << "Error loading current device: " + found.message.value_or(QString());
    else if (codeOf(*found.data) == 0)
      notify();
    co_return true;
  };
  auto guard = guardedWithLoading<bool>(body, [this, self](bool v) {
    if (self) setLoading(v);
  });
  auto result = co_await guard;
  if (!self || result.ok) co_return;
  failWith(*result.message);
}

QCoro::Task<bool> ApiProvider::removeDevice(QString serial) {
  auto running =
      runActionThenReload([this, serial]() { return service_.removeDevice(serial); },
                          QStringLiteral("Failed to remove device"), &ApiProvider::loadDevices);
  const bool done = co_await running;
  co_return done;
}

// Shows the stored list first and then asks the service. An error is shown only when there is no
// list at all to fall back on.
QCoro::Task<> ApiProvider::loadServers() {
  QPointer<ApiProvider> self(this);
  if (store_ && store_->serverList() && store_->serverList()->is_array() &&
      !store_->serverList()->empty()) {
    servers_ = *store_->serverList();
    notify();
  }
  std::function<QCoro::Task<bool>()> body = [this, self]() -> QCoro::Task<bool> {
    auto fetching = fetchServers();
    const Json list = co_await fetching;
    if (!self) co_return false;
    // fetchServers() returns an empty list for a refused answer, so an empty one replaces neither
    // the servers shown nor the stored ones.
    if (!list.empty()) {
      servers_ = list;
      if (store_) store_->cacheServerList(list);
    }
    co_return true;
  };
  // This load changes no loading flag: its setter only notifies.
  auto guard = guardedWithLoading<bool>(body, [this, self](bool) {
    if (self) notify();
  });
  auto result = co_await guard;
  if (!self || result.ok || !servers_.empty()) co_return;
  failWith(QStringLiteral("Failed to load servers"));
}

QCoro::Task<Json> ApiProvider::fetchServers() {
  Json list = Json::array();
  auto fetching = service_.getServers();
  const Json answer = co_await fetching;
  const Json* servers = at(answer, "servers");
  if (codeOf(answer) != 0 || !servers || !servers->is_array()) co_return list;
  for (const auto& entry : *servers) {
    Json server = Json::object();
    const Json* zone = at(entry, "zone");
    // The id keeps the zone's own JSON type, or null without one, while "zone" below holds its
    // text form.
    server["id"] = zone ? *zone : Json(nullptr);
    const std::string country = textOr(entry, "country");
    const std::string city = textOr(entry, "city");
    server["country"] = country;
    server["city"] = city;
    server["zone"] = textOr(entry, "zone");
    server["addr"] = textOr(entry, "addr");
    const Json* premium = at(entry, "premium");
    // Only the JSON boolean true counts; 1 or "true" reads as not premium.
    server["premium"] = premium && premium->is_boolean() && premium->get<bool>();
    // City "Oslo" and country "Norway" give "Oslo, Norway".
    server["name"] = city + ", " + country;
    list.push_back(server);
  }
  co_return list;
}

// The wallet figures belong to the token they were loaded with, so a sign-out or another account
// makes them unknown without clearing them. The first test keeps two absent tokens from counting
// as a match.
bool ApiProvider::walletKnown() const {
  return walletLoadedToken_ && walletLoadedToken_ == authToken();
}

QCoro::Task<> ApiProvider::loadWallet() {
  QPointer<ApiProvider> self(this);
  std::function<QCoro::Task<bool>()> body = [this, self]() -> QCoro::Task<bool> {
    // Taken before the request: if the session changes while waiting, the figures stay tied to the
    // token read here.
    const std::optional<QString> token = authToken();
    auto info = service_.getWalletInfo();
    const Json wallet = co_await info;
    if (!self) co_return false;
    // The service refused the session: the same prompt as a refused membership check (a
    // request sent without a token has raised it already).
    if (codeOf(wallet) == 401 && token) service_.onUnauthorized();
    bool read = false;
    if (const Json* data = dataOf(wallet); codeOf(wallet) == 0 && data) {
      // All figures are read into locals before a member is assigned, so a bad field cannot leave
      // a half-updated wallet.
      const int64_t total = api::rules::requiredInt(*data, "balance");
      int64_t held = 0;
      if (at(*data, "clearing_balance"))
        held = api::rules::strictInt(*data, "clearing_balance");
      else if (at(*data, "held_balance"))
        held = api::rules::strictInt(*data, "held_balance");
      // Without a figure from the service, what is not held is available, never below 0.
      const int64_t available = at(*data, "available_balance")
                                    ? api::rules::strictInt(*data, "available_balance")
                                    : std::max<int64_t>(total - held, 0);
      const QString id = api::rules::requiredText(*data, "id");
      balance_ = total;
      heldBalance_ = held;
      availableBalance_ = available;
      walletId_ = id;
      read = true;
    }
    // Asked for even when the balance could not be read, so the history can still be updated.
    auto history = service_.getWalletTransactions();
    const Json transactions = co_await history;
    if (!self) co_return false;
    if (const Json* data = dataOf(transactions); codeOf(transactions) == 0 && data) {
      const Json* list = at(*data, "transactions");
      if (!list) throw api::rules::TypeError("\"transactions\" is missing");
      walletTransactions_ = recordsOf(*list);
    } else {
      read = false;
    }
    // Only a load that read both parts marks the wallet as known for this token.
    if (read) {
      ++walletLoads_;
      walletLoadedToken_ = token;
    }
    co_return true;
  };
  auto guard = guardedWithLoading<bool>(body, [this, self](bool v) {
    if (self) setLoadingKeepError(v);
  });
  auto result = co_await guard;
  if (!self || result.ok) co_return;
  failWith(QStringLiteral("Failed to load wallet data"));
}

}  // namespace velmora::state
