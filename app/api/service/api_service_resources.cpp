// The resource operations of the API service: one per resource of the API, each turning its
// envelope into a result map; the order and device lists; the four cached fetches of the
// referral programme with their shared freshness stamp; the public rule and the legal documents.
#include <QDebug>

#include "app/api/service/api_service.h"
#include "app/api/service/request_classes.h"
#include "app/api/service/service_util.h"

namespace velmora::api {

using namespace service;

namespace {

const QString kSuccess = QStringLiteral("success");
const QString kError = QStringLiteral("error");
const QString kAuthRequired = QStringLiteral("Authentication required");
const QString kRateLimited = QStringLiteral("Rate limit exceeded. Using cached data.");
constexpr int kListLimit = 50;

// Both answers are made here for calls without a token, before a request goes out. This one can
// carry data, which getOrders uses to hand over the orders it holds; the next one is for
// operations whose maps also have a status.
Json authRequired(Json data = nullptr) { return result(401, kAuthRequired, std::move(data)); }
Json notAuthenticated() { return statusResult(401, kError, QStringLiteral("Not authenticated")); }

template <typename T>
Json jsonList(const std::vector<T>& records) {
  Json list = Json::array();
  for (const T& r : records) list.push_back(r.toJson());
  return list;
}

// {code, message, data} from an envelope whose data is already JSON.
Json unchanged(const ApiResponse<Json>& r) {
  // Absent data becomes JSON null.
  return result(r.code, r.message, r.data ? *r.data : Json(nullptr));
}

std::function<Json(const QString&)> failWith(const QString& prefix) {
  return [prefix](const QString& error) { return result(500, prefix + error); };
}
// `data` is copied into the returned function and goes out with the failure. The list operations
// pass an empty array, so their callers can loop over the data without testing for null.
std::function<Json(const QString&)> failWithStatus(const QString& prefix, Json data = nullptr) {
  return [prefix, data](const QString& error) {
    return statusResult(500, kError, prefix + error, data);
  };
}

}  // namespace

// ---- plain operations ----

QCoro::Task<Json> ApiService::getMembershipInfo() {
  auto body = [this]() -> QCoro::Task<Json> {
    // The order counts: the stored session is loaded first and the token handed to the client
    // after it, so that a token found in storage is in place before the request is sent. Many
    // operations below begin with the same steps.
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    auto asking = MemberApi(client_).fetchMembership(false);
    ApiResponse<Membership> r = co_await asking;
    if (r.code == 0 && r.data)
      co_return result(0, QStringLiteral("Membership info retrieved"), r.data->toJson());
    co_return result(r.code, orDefault(r.message, QStringLiteral("Failed to get membership info")));
  };
  auto running = catching(body(), failWith(QStringLiteral("Failed to get membership info: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::getBonuses() {
  auto body = [this]() -> QCoro::Task<Json> {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    ApiResponse<std::vector<Bonus>> r;
    // Without a token the public list is asked for, so there is something to show before sign-in.
    // Both calls answer with the same type, and the handling below serves either.
    if (token_) {
      auto asking = BonusApi(client_).fetchBonuses(false);
      r = co_await asking;
    } else {
      auto asking = PublicApi(client_).fetchPublicBonuses();
      r = co_await asking;
    }
    // Code 0 is enough here, unlike in getMembershipInfo: missing data is answered as an empty
    // list.
    if (r.code == 0)
      co_return statusResult(0, kSuccess, QStringLiteral("Bonuses retrieved successfully"),
                             r.data ? jsonList(*r.data) : Json::array());
    co_return statusResult(r.code, kError,
                           orDefault(r.message, QStringLiteral("Failed to get bonuses")),
                           Json::array());
  };
  auto running =
      catching(body(), failWithStatus(QStringLiteral("Failed to get bonuses: "), Json::array()));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::claimBonus(QString name) {
  auto body = [this](QString name) -> QCoro::Task<Json> {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    // Tested only after loading, since the token may just have come from storage.
    if (!token_) co_return notAuthenticated();
    auto asking = BonusApi(client_).claim(name);
    ApiResponse<Bonus> r = co_await asking;
    if (r.code == 0)
      co_return statusResult(0, kSuccess, QStringLiteral("Bonus claimed successfully"),
                             r.data ? r.data->toJson() : Json(nullptr));
    co_return statusResult(r.code, kError,
                           orDefault(r.message, QStringLiteral("Failed to claim bonus")));
  };
  auto running =
      catching(body(std::move(name)), failWithStatus(QStringLiteral("Failed to claim bonus: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::getRule() {
  // GCC 12 moves from any lvalue named in a co_return: hand out copies of held results.
  if (ruleResult_) {
    Json held = *ruleResult_;
    co_return held;
  }
  // The rule is public, so neither the stored session nor the token is touched. Only a finished
  // result is held: two calls that overlap before the first answer arrives both send a request.
  auto body = [this]() -> QCoro::Task<Json> {
    auto asking = PublicApi(client_).fetchRule();
    ApiResponse<Json> r = co_await asking;
    if (r.code != 0 || !r.data)
      co_return result(r.code, orDefault(r.message, QStringLiteral("Failed to get rule")));
    const Json& rule = *r.data;
    // The shop's display prices; a rule whose prices cannot be read still counts as fetched.
    try {
      // The fields may sit under "rule" or directly at the top level; both shapes are read.
      const Json* inner = rules::at(rule, "rule");
      const Json& source = inner ? rules::requireObject(*inner, "the rule") : rule;
      const Json* prices = rules::at(source, "display_prices");
      // A rule without display_prices clears the prices set earlier, but a value of the wrong type
      // leaves them alone: with "display_prices": 5 neither branch runs.
      if (!prices)
        ProductHelper::setDisplayPrices(std::nullopt);
      else if (prices->is_object())
        ProductHelper::setDisplayPrices(*prices);
    } catch (const std::exception&) {
    }
    Json answer = result(0, QStringLiteral("Rule retrieved"), rule);
    // Only a success is held, so after a failure the next call asks the server again.
    ruleResult_ = answer;
    co_return answer;
  };
  auto running = catching(body(), failWith(QStringLiteral("Failed to get rule: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::getLegalDocuments() {
  auto body = [this]() -> QCoro::Task<Json> {
    auto asking = PublicApi(client_).fetchLegal();
    ApiResponse<LegalDocument> r = co_await asking;
    // The service sends one document; it is wrapped into a one-element "legals" array, the shape
    // that fetchLegalDocuments searches.
    if (r.code == 0 && r.data)
      co_return result(0, QStringLiteral("Legal documents retrieved"),
                       Json{{"legals", Json::array({r.data->toJson()})}});
    co_return result(r.code, orDefault(r.message, QStringLiteral("Failed to get legal documents")));
  };
  auto running = catching(body(), failWith(QStringLiteral("Failed to get legal documents: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::getShopProducts() {
  auto body = [this]() -> QCoro::Task<Json> {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    // There is no test for a token, so the request is made for signed-out users as well.
    auto asking = ProductApi(client_).fetchProducts();
    ApiResponse<ProductList> r = co_await asking;
    if (r.code == 0 && r.data)
      co_return statusResult(0, kSuccess, QStringLiteral("Shop products retrieved"),
                             jsonList(r.data->products));
    co_return statusResult(r.code, kError,
                           orDefault(r.message, QStringLiteral("Failed to get shop products")),
                           Json::array());
  };
  auto running = catching(
      body(), failWithStatus(QStringLiteral("Failed to get shop products: "), Json::array()));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::getServers() {
  // This map differs from those of the other operations: the list stands under "servers" and there
  // is no "data" key. A failure has null there, a success an array that may be empty. Both the
  // body and the error handler use this helper, which keeps their keys alike.
  auto serversResult = [](qint64 code, const QString& status, const QString& message,
                          Json servers) {
    Json r = Json::object();
    r["code"] = code;
    r["status"] = text(status);
    r["message"] = text(message);
    r["servers"] = std::move(servers);
    return r;
  };
  auto body = [this, serversResult]() -> QCoro::Task<Json> {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    auto asking = ServerApi(client_).fetchServers();
    ApiResponse<std::vector<ServerNode>> r = co_await asking;
    if (r.code == 0)
      co_return serversResult(0, kSuccess, QStringLiteral("Servers retrieved successfully"),
                              r.data ? jsonList(*r.data) : Json::array());
    co_return serversResult(r.code, kError,
                            orDefault(r.message, QStringLiteral("Failed to get servers")), nullptr);
  };
  auto running = catching(body(), [serversResult](const QString& error) {
    return serversResult(500, kError, QStringLiteral("Failed to get servers: ") + error, nullptr);
  });
  co_return co_await running;
}

QCoro::Task<Json> ApiService::getRating() {
  auto body = [this]() -> QCoro::Task<Json> {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    if (!token_) co_return notAuthenticated();
    auto asking = ReviewApi(client_).fetchRating();
    ApiResponse<Rating> r = co_await asking;
    // A success may come without a rating; it is passed on with null data, so callers have to test
    // for that.
    if (r.code == 0)
      co_return statusResult(0, kSuccess, QStringLiteral("Rating retrieved successfully"),
                             r.data ? r.data->toJson() : Json(nullptr));
    co_return statusResult(r.code, kError,
                           orDefault(r.message, QStringLiteral("Failed to get rating")));
  };
  auto running = catching(body(), failWithStatus(QStringLiteral("Failed to get rating: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::submitRating(int64_t stars) {
  auto body = [this](int64_t stars) -> QCoro::Task<Json> {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    if (!token_) co_return notAuthenticated();
    auto asking = ReviewApi(client_).submit(stars);
    ApiResponse<Rating> r = co_await asking;
    if (r.code == 0)
      co_return statusResult(0, kSuccess, QStringLiteral("Rating submitted successfully"),
                             r.data ? r.data->toJson() : Json(nullptr));
    co_return statusResult(r.code, kError,
                           orDefault(r.message, QStringLiteral("Failed to submit rating")));
  };
  auto running = catching(body(stars), failWithStatus(QStringLiteral("Failed to submit rating: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::getSupportTickets() {
  auto body = [this]() -> QCoro::Task<Json> {
    // The ticket operations do not load the stored session first. They use the token in memory as
    // it is and send the request even when there is none, leaving the refusal to the server.
    applyTokenToClient();
    auto asking = TicketApi(client_).fetchTickets();
    ApiResponse<std::vector<SupportTicket>> r = co_await asking;
    if (r.code == 0)
      co_return result(0, QStringLiteral("Support tickets retrieved"),
                       r.data ? jsonList(*r.data) : Json::array());
    co_return result(r.code, orDefault(r.message, QStringLiteral("Failed to get support tickets")));
  };
  auto running = catching(body(), failWith(QStringLiteral("Failed to get support tickets: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::submitSupportTicket(QString subject, QString content) {
  auto body = [this](QString subject, QString content) -> QCoro::Task<Json> {
    applyTokenToClient();
    auto asking = TicketApi(client_).create(subject, content);
    ApiResponse<SupportTicket> r = co_await asking;
    if (r.code == 0)
      co_return result(0, QStringLiteral("Support ticket submitted successfully"),
                       r.data ? r.data->toJson() : Json(nullptr));
    co_return result(r.code,
                     orDefault(r.message, QStringLiteral("Failed to submit support ticket")));
  };
  auto running = catching(body(std::move(subject), std::move(content)),
                          failWith(QStringLiteral("Failed to submit support ticket: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::replyToTicket(int64_t ticketId, QString response) {
  auto body = [this](int64_t ticketId, QString response) -> QCoro::Task<Json> {
    applyTokenToClient();
    auto asking = TicketApi(client_).reply(ticketId, response);
    ApiResponse<SupportTicket> r = co_await asking;
    if (r.code == 0)
      co_return result(0, QStringLiteral("Reply sent successfully"),
                       r.data ? r.data->toJson() : Json(nullptr));
    co_return result(r.code, orDefault(r.message, QStringLiteral("Failed to reply to ticket")));
  };
  auto running = catching(body(ticketId, std::move(response)),
                          failWith(QStringLiteral("Failed to reply to ticket: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::getWalletInfo() {
  auto body = [this]() -> QCoro::Task<Json> {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    if (!token_) co_return authRequired();
    auto asking = WalletApi(client_).fetchWallet();
    ApiResponse<WalletInfo> r = co_await asking;
    if (r.code == 0 && r.data) {
      const WalletInfo& w = *r.data;
      // Built key by key, since the map differs from the record: the held sum goes out under two
      // names, held_balance and clearing_balance, and both must keep coming from heldBalance.
      Json wallet = Json::object();
      wallet["id"] = text(w.id);
      wallet["balance"] = w.balance;
      wallet["held_balance"] = w.heldBalance;
      wallet["clearing_balance"] = w.heldBalance;
      // Left null when the service gave no figure, so that the app can work it out itself.
      wallet["available_balance"] = w.availableGiven ? Json(w.availableBalance) : Json(nullptr);
      // ISO 8601 text, or null when the wallet names no such time.
      wallet["next_available_at"] =
          w.nextAvailableAt ? text(w.nextAvailableAt->toIso8601()) : Json(nullptr);
      wallet["currency"] = text(w.currency);
      wallet["status"] = text(w.status);
      co_return result(0, QStringLiteral("Wallet info retrieved"), std::move(wallet));
    }
    co_return result(r.code, orDefault(r.message, QStringLiteral("Failed to get wallet info")));
  };
  auto running = catching(body(), failWith(QStringLiteral("Failed to get wallet info: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::getWalletTransactions() {
  auto body = [this]() -> QCoro::Task<Json> {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    if (!token_) co_return authRequired();
    auto asking = WalletApi(client_).fetchTransactions();
    ApiResponse<WalletTransactions> r = co_await asking;
    if (r.code == 0 && r.data) {
      const WalletTransactions& w = *r.data;
      Json transactions = Json::array();
      // The entries go out as they came, while the fields around them are picked from the record
      // by name.
      for (const Json& t : w.transactions) transactions.push_back(t);
      co_return result(0, QStringLiteral("Transactions retrieved"),
                       Json{{"wallet_id", text(w.walletId)},
                            {"balance", w.balance},
                            {"currency", text(w.currency)},
                            {"transactions", std::move(transactions)}});
    }
    co_return result(r.code, orDefault(r.message, QStringLiteral("Failed to get transactions")));
  };
  auto running = catching(body(), failWith(QStringLiteral("Failed to get transactions: ")));
  co_return co_await running;
}

// ---- notices: the answer as it came ----

QCoro::Task<Json> ApiService::getNotices() {
  auto body = [this]() -> QCoro::Task<Json> {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    auto asking = NoticeApi(client_).fetchNotices();
    ApiResponse<Json> r = co_await asking;
    // Nothing is put in place of an empty message here, unlike in the operations that use
    // orDefault; callers of the notice operations must cope with a failure that has no text.
    co_return unchanged(r);
  };
  auto running = catching(body(), failWith(QStringLiteral("Failed to get notices: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::getUnreadNoticeCount() {
  auto body = [this]() -> QCoro::Task<Json> {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    auto asking = NoticeApi(client_).fetchUnreadCount();
    ApiResponse<Json> r = co_await asking;
    co_return unchanged(r);
  };
  auto running = catching(body(), failWith(QStringLiteral("Failed to get unread notice count: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::markNoticeRead(QString noticeId) {
  auto body = [this](QString noticeId) -> QCoro::Task<Json> {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    // The service holds neither notices nor their count, so nothing in memory changes and no
    // signal is sent. Whoever shows the unread count has to ask for it again.
    auto asking = NoticeApi(client_).markRead(noticeId);
    ApiResponse<Json> r = co_await asking;
    co_return unchanged(r);
  };
  auto running = catching(body(std::move(noticeId)),
                          failWith(QStringLiteral("Failed to mark notice as read: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::markAllNoticesRead() {
  auto body = [this]() -> QCoro::Task<Json> {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    auto asking = NoticeApi(client_).markAllRead();
    ApiResponse<Json> r = co_await asking;
    co_return unchanged(r);
  };
  auto running = catching(body(), failWith(QStringLiteral("Failed to mark all notices as read: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::publishNotice(QString title, QString content) {
  auto body = [this](QString title, QString content) -> QCoro::Task<Json> {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    auto asking = NoticeApi(client_).publish(title, content);
    ApiResponse<Json> r = co_await asking;
    co_return unchanged(r);
  };
  auto running = catching(body(std::move(title), std::move(content)),
                          failWith(QStringLiteral("Failed to publish notice: ")));
  co_return co_await running;
}

// ---- orders ----

Json ApiService::ordersEnvelope(bool fromCache) const {
  // Describes the held list as a single page. The total is the size of that list and not a figure
  // from the server: 3 orders give total 3, offset 0, limit 50. The fromCache key exists only when
  // it is true, so readers must allow for its absence.
  Json e = Json::object();
  e["orders"] = orders_;
  e["total"] = orders_.size();
  e["offset"] = 0;
  e["limit"] = kListLimit;
  if (fromCache) e["fromCache"] = true;
  return e;
}

QCoro::Task<Json> ApiService::getOrders() {
  auto body = [this]() -> QCoro::Task<Json> {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    // Even without a token the answer carries the orders envelope in place of null data, so
    // callers find the same keys as after a success.
    if (!token_) co_return authRequired(ordersEnvelope(false));
    auto asking = OrderApi(client_).fetchOrders();
    ApiResponse<std::vector<Order>> r = co_await asking;
    // Tested before the general failure so that the caller gets the fixed message about cached
    // data. With no orders held there is nothing to fall back on, and the server's own answer goes
    // out further down.
    if (r.isRateLimited() && !orders_.empty())
      co_return result(429, kRateLimited, ordersEnvelope(true));
    if (r.code == 0 && r.data) {
      // The new list replaces the old one as a whole, even when it is empty, and is in place
      // before the signal: a listener that calls orders() already sees it.
      orders_ = jsonList(*r.data);
      emit ordersChanged(orders_);
      co_return result(0, QStringLiteral("Orders retrieved successfully"), ordersEnvelope(false));
    }
    const QString message = orDefault(r.message, QStringLiteral("Failed to fetch orders"));
    // A failure the server answered keeps its code and message; the orders from the last good
    // fetch only come along, marked fromCache.
    if (!orders_.empty()) co_return result(r.code, message, ordersEnvelope(true));
    co_return result(r.code, message);
  };
  auto running = catching(body(), [this](const QString& error) {
    // A request that threw is treated more mildly than one the server refused: with orders in
    // memory the answer is code 0. Only fromCache then shows that the list is not new.
    if (!orders_.empty())
      return result(0, QStringLiteral("Orders retrieved from cache"), ordersEnvelope(true));
    return result(
        500, QStringLiteral("Failed to fetch orders: ") + error,
        Json{{"orders", Json::array()}, {"total", 0}, {"offset", 0}, {"limit", kListLimit}});
  });
  co_return co_await running;
}

QCoro::Task<Json> ApiService::cancelOrder(QString orderId) {
  auto body = [this](QString orderId) -> QCoro::Task<Json> {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    if (!token_) co_return authRequired();
    auto asking = OrderApi(client_).cancel(orderId);
    ApiResponse<Json> r = co_await asking;
    if (r.code != 0)
      co_return result(r.code, orDefault(r.message, QStringLiteral("Failed to cancel order")));
    const Json id = text(orderId);
    // The held copy is corrected in place instead of fetching the list again. Ids are taken to be
    // unique, so the first match ends the search. An order that is not held changes nothing and
    // sends no signal, and the answer is still a success.
    for (Json& order : orders_) {
      if (hasId(order, id)) {
        order["status"] = "cancelled";
        emit ordersChanged(orders_);
        break;
      }
    }
    co_return result(0, QStringLiteral("Order cancelled successfully"));
  };
  // Unlike in getOrders, the error text is left out of both the log and the answer.
  auto running = catching(body(std::move(orderId)), [](const QString&) {
    qCDebug(lcApiService).noquote() << "[ApiService] Cancel order request failed";
    return result(500, QStringLiteral("Failed to cancel order"));
  });
  co_return co_await running;
}

// ---- devices ----

Json ApiService::devicesEnvelope(bool withLimit, bool fromCache) const {
  // The list is not paged, so the limit equals the total: 3 devices give 3 and 3. The key
  // device_limit is something else, the value the service sends along with the list; when asked
  // for, it is present even if none is held, and then null.
  Json e = Json::object();
  e["devices"] = devices_;
  e["total"] = devices_.size();
  e["offset"] = 0;
  e["limit"] = devices_.size();
  if (withLimit) e["device_limit"] = deviceLimit_ ? *deviceLimit_ : Json(nullptr);
  if (fromCache) e["fromCache"] = true;
  return e;
}

QCoro::Task<Json> ApiService::getDevicesBody() {
  auto loading = loadStoredSession();
  co_await loading;
  applyTokenToClient();
  // Without a token no request is made, and the devices in memory are answered below as a success.
  if (token_) {
    auto asking = DeviceApi(client_).fetchDevices();
    ApiResponse<DeviceList> r = co_await asking;
    if (r.isRateLimited() && !devices_.empty())
      co_return result(429, kRateLimited, devicesEnvelope(true, true));
    if (r.code == 0 && r.data) {
      devices_ = jsonList(r.data->devices);
      // An answer without a limit keeps the one known before.
      if (r.data->deviceLimit) deviceLimit_ = *r.data->deviceLimit;
      // Must come before the list is saved and announced, so that storage and listeners get it
      // with the current device marked.
      markCurrentDevice();
      // An empty list is not written, so storage keeps the last list that had devices in it;
      // getDevices falls back on that one when a request throws.
      if (storage_ && !devices_.empty())
        storage_->writeString(sessionKeys::kUserDevices, qtext(devices_.dump()));
      emit devicesChanged(devices_);
      co_return result(0, QStringLiteral("Devices retrieved successfully"),
                       devicesEnvelope(true, false));
    }
    if (!devices_.empty()) co_return result(r.code, r.message, devicesEnvelope(true, true));
  }
  // Devices can be found here only when there is no token: with one, each branch above has
  // returned while the list is not empty.
  if (!devices_.empty())
    co_return result(0, QStringLiteral("Using cached devices"), devicesEnvelope(false, true));
  // Both a missing token and a refused request end here when no devices are held, so code 0 with
  // an empty list does not prove that the server was asked successfully.
  co_return result(
      0, QStringLiteral("No devices found"),
      Json{{"devices", Json::array()}, {"total", 0}, {"offset", 0}, {"limit", kListLimit}});
}

QCoro::Task<Json> ApiService::getDevices() {
  // When the body throws, the answer is looked for in memory, then in storage, and is an empty
  // list at last. All of these have code 0 and the error text is dropped, so the failure shows
  // only in the message and in fromCache.
  auto running = catching(getDevicesBody(), [this](const QString&) {
    if (!devices_.empty())
      return result(0, QStringLiteral("Devices retrieved from cache"),
                    devicesEnvelope(false, true));
    if (storage_) {
      if (auto saved = storage_->getString(sessionKeys::kUserDevices)) {
        std::optional<Json> list = decode(*saved);
        // The saved list is taken whole or not at all: one entry that is not an object rejects it.
        // The device operations can then look up keys in each entry.
        if (list && list->is_array() && !list->empty() &&
            std::all_of(list->begin(), list->end(), [](const Json& d) { return d.is_object(); })) {
          devices_ = std::move(*list);
          // The saved marks are worked out anew because the current device id may have changed
          // since the list was written.
          markCurrentDevice();
          emit devicesChanged(devices_);
          return result(0, QStringLiteral("Devices retrieved from cache"),
                        devicesEnvelope(true, true));
        }
      }
    }
    return result(
        0, QStringLiteral("No devices found"),
        Json{{"devices", Json::array()}, {"total", 0}, {"offset", 0}, {"limit", kListLimit}});
  });
  co_return co_await running;
}

QCoro::Task<Json> ApiService::getCurrentDevice() {
  auto waiting = common::delay(200);
  co_await waiting;
  // Marked after the wait, since the list or the device id can change during it. Nothing is
  // fetched: the answer comes from the list in memory, and the 404 below is made here, for
  // instance when that list is empty.
  markCurrentDevice();
  for (const Json& device : devices_) {
    const Json* current = rules::at(device, "is_current");
    // Only the boolean true counts; a 1 or the text "true" does not make a device the current one.
    if (current && current->is_boolean() && current->get<bool>())
      co_return result(0, QStringLiteral("Current device retrieved"), device);
  }
  co_return result(404, QStringLiteral("No current device"));
}

QCoro::Task<Json> ApiService::removeDevice(QString serialOrId) {
  auto body = [this](QString wanted) -> QCoro::Task<Json> {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    if (!token_) co_return authRequired();
    // Ids and serials are compared in their text form, so a number in the record can match the
    // text in `wanted`. A missing key gives no value, which is unequal to `wanted` even when that
    // is empty.
    auto textOf = [](const Json& device, const char* key) {
      const Json* v = rules::at(device, key);
      return v ? std::optional<QString>(rules::textForm(*v)) : std::nullopt;
    };
    // The current device is refused by id as well as by serial before a request is sent. The test
    // relies on the marks in the held list; when no device is marked, the request goes out and the
    // server decides.
    for (const Json& device : devices_) {
      const Json* current = rules::at(device, "is_current");
      if (!current || !current->is_boolean() || !current->get<bool>()) continue;
      if (textOf(device, "id") == wanted || textOf(device, "serial") == wanted)
        co_return result(400, QStringLiteral("The current device cannot be removed"));
    }
    auto asking = DeviceApi(client_).remove(wanted);
    ApiResponse<Json> r = co_await asking;
    if (r.code != 0)
      co_return result(r.code, orDefault(r.message, QStringLiteral("Failed to remove device")));
    Json kept = Json::array();
    for (const Json& device : devices_)
      if (textOf(device, "serial") != wanted) kept.push_back(device);
    devices_ = std::move(kept);
    emit devicesChanged(devices_);
    co_return result(0, QStringLiteral("Device removed successfully"));
  };
  auto running =
      catching(body(std::move(serialOrId)), failWith(QStringLiteral("Failed to remove device: ")));
  co_return co_await running;
}

// ---- cached fetches of the referral programme ----

std::optional<Json>& ApiService::cachedSlot(CachedFetch which) {
  // Hands out the member itself, so that cachedFetch can read and fill it through one reference.
  // The last case leaves the switch and is served by the return after it, which gives the function
  // a return value on each path.
  switch (which) {
    case CachedFetch::referralCode:
      return referralCodeResult_;
    case CachedFetch::downline:
      return downlineResult_;
    case CachedFetch::commissionStats:
      return commissionStatsResult_;
    case CachedFetch::commissionHistory:
      break;
  }
  return commissionHistoryResult_;
}

QCoro::Task<Json> ApiService::cachedFetch(CachedFetch which, bool forced,
                                          std::optional<int64_t> depth) {
  // The reference stays valid across the awaits because it names a member of the service. What it
  // holds may change meanwhile, for instance when the session ends, so the code below tests `slot`
  // again each time before using it.
  std::optional<Json>& slot = cachedSlot(which);
  // The stamp is shared by the four results, so it can be fresh because of another fetch while
  // this slot is still empty. If only the commission stats have been fetched, a first call for the
  // referral code finds the caches fresh but has nothing to return, and goes on to the request.
  if (!forced && cachesFresh() && slot) {
    Json held = *slot;  // a copy: co_return would move from the held result itself
    co_return held;
  }
  // A failing store here reaches the caller.
  auto loading = loadStoredSession();
  co_await loading;
  applyTokenToClient();
  // Comes after the cache test: a fresh held result is returned without a look at the token, and
  // only a real fetch needs one.
  if (!token_) co_return authRequired();

  QString prefix;
  switch (which) {
    case CachedFetch::referralCode:
      prefix = QStringLiteral("Failed to fetch affiliate info: ");
      break;
    case CachedFetch::downline:
      prefix = QStringLiteral("Failed to fetch affiliate downline: ");
      break;
    case CachedFetch::commissionStats:
      prefix = QStringLiteral("Failed to fetch commission stats: ");
      break;
    case CachedFetch::commissionHistory:
      prefix = QStringLiteral("Failed to fetch commission history: ");
      break;
  }

  std::exception_ptr error;
  try {
    ApiResponse<Json> r;
    // The calls below answer with different record types. This brings each to one JSON envelope,
    // so that the rate limit, the caching and the answer are handled once after the switch. A new
    // case has to pass its answer through here, or `r` stays as it was created.
    auto convert = [&r](const auto& answer) {
      r.code = answer.code;
      r.message = answer.message;
      if (answer.data) r.data = answer.data->toJson();
    };
    switch (which) {
      case CachedFetch::referralCode: {
        auto asking = AffiliateApi(client_).fetchReferralCode();
        auto answer = co_await asking;
        convert(answer);
        break;
      }
      case CachedFetch::downline: {
        auto asking = AffiliateApi(client_).fetchDownline(depth);
        auto answer = co_await asking;
        convert(answer);
        break;
      }
      case CachedFetch::commissionStats: {
        auto asking = CommissionApi(client_).fetchStats();
        auto answer = co_await asking;
        convert(answer);
        break;
      }
      case CachedFetch::commissionHistory: {
        auto asking = CommissionApi(client_).fetchHistory();
        auto answer = co_await asking;
        convert(answer);
        break;
      }
    }
    // The held data is good enough here even if it is no longer fresh or a new fetch was forced.
    // Neither the slot nor the stamp changes, so a later call tries again by the same rules.
    // Without a held result the refusal is passed on as it came.
    if (r.isRateLimited() && slot) co_return result(429, kRateLimited, (*slot)["data"]);
    Json answer = unchanged(r);
    if (r.code == 0) {
      // The whole answer is kept with its code and message, so a cache hit returns the same map as
      // the fetch did. A failure does not overwrite the slot, which leaves the earlier result for
      // the fallbacks here and below.
      slot = answer;
      markCachesFresh();
    }
    co_return answer;
  } catch (...) {
    error = std::current_exception();
  }
  // A thrown error has code 500 with or without a held result; the held data only comes along so
  // that something can still be shown. The message then reads, for example, "Failed to fetch
  // commission stats: ", the error text and ". Using cached data."
  if (!slot) co_return result(500, prefix + errorText(error));
  co_return result(500, prefix + errorText(error) + QStringLiteral(". Using cached data."),
                   (*slot)["data"]);
}

// Like the methods after it, this is a plain function and not a coroutine: it returns the task of
// cachedFetch itself. A store failure in there therefore reaches whoever awaits the task.
QCoro::Task<Json> ApiService::fetchReferralCode() {
  return cachedFetch(CachedFetch::referralCode, false, std::nullopt);
}
QCoro::Task<Json> ApiService::fetchDownline(std::optional<int64_t> depth) {
  // A given depth forces a fetch because the slot does not record which depth its result was for.
  // Asking for depth 3 right after a call without a depth must not return the held result.
  return cachedFetch(CachedFetch::downline, depth.has_value(), depth);
}
QCoro::Task<Json> ApiService::fetchCommissionStats(bool force) {
  return cachedFetch(CachedFetch::commissionStats, force, std::nullopt);
}
QCoro::Task<Json> ApiService::fetchCommissionHistory(bool force) {
  return cachedFetch(CachedFetch::commissionHistory, force, std::nullopt);
}

// Replaces the message of a successful fetch with the one of the calling operation and keeps the
// data. The task is taken by value, so it belongs to this coroutine's frame until it is done.
// There is no catch here: what the fetch throws goes on to the caller.
QCoro::Task<Json> ApiService::wrapFetch(QCoro::Task<Json> fetch, QString success, QString failure) {
  Json r = co_await fetch;
  const Json* code = rules::at(r, "code");
  // A missing code, or one that is not an integer, counts as 500 and so cannot pass for a success.
  const qint64 c = code && code->is_number_integer() ? code->get<qint64>() : 500;
  if (code && c == 0) co_return result(0, success, r["data"]);
  const Json* message = rules::at(r, "message");
  // The fetch's own text, with its prefix and error, goes first; `failure` is used only when the
  // message is missing, empty or not a string.
  QString m = message && message->is_string() ? qtext(*message) : QString();
  co_return result(c, orDefault(m, failure));
}

QCoro::Task<Json> ApiService::getReferralCode() {
  return wrapFetch(fetchReferralCode(), QStringLiteral("Referral code retrieved"),
                   QStringLiteral("Failed to get referral code"));
}
QCoro::Task<Json> ApiService::getReferralStats() {
  // The same fetch as a downline without a depth, so it shares that slot and can be answered from
  // it; only the messages differ.
  return wrapFetch(fetchDownline(std::nullopt), QStringLiteral("Referral stats retrieved"),
                   QStringLiteral("Failed to get referral stats"));
}
QCoro::Task<Json> ApiService::getDownline(int64_t depth) {
  // The depth is always given here, so the cache is passed over on every call, however fresh it
  // is.
  return wrapFetch(fetchDownline(depth), QStringLiteral("Downline data retrieved"),
                   QStringLiteral("Failed to get downline data"));
}
QCoro::Task<Json> ApiService::getCommissionStats(bool force) {
  return wrapFetch(fetchCommissionStats(force), QStringLiteral("Commission stats retrieved"),
                   QStringLiteral("Failed to get commission stats"));
}
QCoro::Task<Json> ApiService::getCommissionHistory(bool force) {
  return wrapFetch(fetchCommissionHistory(force), QStringLiteral("Commission history retrieved"),
                   QStringLiteral("Failed to get commission history"));
}

// ---- legal documents with a fallback ----

QCoro::Task<Json> ApiService::fetchLegalDocuments(Json fallback, LegalFetch fetch,
                                                  std::function<void(std::exception_ptr)> onError,
                                                  std::function<QCoro::Task<>(Json)> onSuccess) {
  // The try block has two ways out: it returns the complete documents, or it throws. An answer
  // that cannot be used is thrown as well, so that it takes the same path to onError and the
  // fallback as a request that failed.
  std::exception_ptr error;
  try {
    auto fetching = fetch();
    Json r = co_await fetching;
    Json complete = Json::array();
    if (const Json* data = rules::at(r, "data"); data && data->is_object()) {
      if (const Json* legals = rules::at(*data, "legals"); legals && legals->is_array()) {
        for (const Json& doc : *legals) {
          if (!doc.is_object()) continue;
          const Json* ua = rules::at(doc, "user_agreement");
          const Json* pp = rules::at(doc, "privacy_policy");
          // A document counts only when both texts are non-empty strings. Incomplete ones are
          // dropped singly: of two documents, one without a privacy policy, the other is still
          // returned.
          if (ua && ua->is_string() && !ua->get<std::string>().empty() && pp && pp->is_string() &&
              !pp->get<std::string>().empty())
            complete.push_back(doc);
        }
      }
    }
    const Json* code = rules::at(r, "code");
    // Code 0 alone is not enough; an answer without a complete document is treated as a failure.
    if (code && code->is_number_integer() && code->get<qint64>() == 0 && !complete.empty()) {
      // Awaited inside the try block: if the callback throws, onError is told and the caller gets
      // the fallback, although the documents arrived complete.
      if (onSuccess) {
        auto telling = onSuccess(complete);
        co_await telling;
      }
      co_return complete;
    }
    const Json* message = rules::at(r, "message");
    // The error carries the answer's message in text form, whatever its type, or a fixed text when
    // there is none.
    throw FormatException(message ? rules::textForm(*message)
                                  : QStringLiteral("Invalid legal response"));
  } catch (...) {
    error = std::current_exception();
  }
  // Stands outside the try block, so an exception thrown by onError itself reaches the caller and
  // no fallback is returned.
  if (onError) onError(error);
  // The result is an array on each path: a fallback of another type gives an empty one. Its shape
  // does not tell whether it was fetched or is the fallback; a caller learns that only from the
  // callbacks.
  Json copy = Json::array();
  if (fallback.is_array())
    for (const Json& doc : fallback) copy.push_back(doc);
  co_return copy;
}

}  // namespace velmora::api
