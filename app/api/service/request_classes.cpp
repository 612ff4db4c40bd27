/*
 * Maps API calls onto the client's request pipeline: each method picks a path, a verb, the options
 * and a reader that turns the answer's data into a typed record. Several paths serve more than one
 * operation and the verb alone tells them apart, so it must not be changed to suit the look of a
 * call. The methods are plain functions that return a task and hold no state beyond the client,
 * which is why callers may use a temporary request object. Readers run later, when the answer is
 * there, so they must not refer to a method's locals.
 */
#include "app/api/service/request_classes.h"

#include <QUrl>
#include <algorithm>

namespace velmora::api {
namespace {

const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
const QString kPut = QStringLiteral("PUT");
const QString kDelete = QStringLiteral("DELETE");

// Runs a record reader; its format errors become the pipeline's.
template <typename F>
auto reading(F&& read) -> decltype(read()) {
  // Only rules::FormatError is translated; other exceptions pass through unchanged.
  try {
    return read();
  } catch (const rules::FormatError& e) {
    QString text = QString::fromUtf8(e.what());
    // The prefix is 17 characters long. "FormatException: bad id" becomes "bad id", and a text
    // without the prefix loses nothing.
    text.remove(0, text.startsWith(QLatin1String("FormatException: ")) ? 17 : 0);
    throw FormatException(text);
  }
}

// Data that is not an object is refused before T::fromJson() sees it. The reader captures nothing,
// so it can be kept for as long as the request takes.
template <typename T>
std::function<T(const Json&)> recordReader() {
  return [](const Json& data) {
    return reading([&] { return T::fromJson(rules::requireObject(data, "the answer's data")); });
  };
}

// The lambda keeps the bare pointer, not a copy of the text, so the key must be a string literal
// or live at least as long as the reader.
template <typename T>
std::function<std::vector<T>(const Json&)> listReader(const char* key) {
  return [key](const Json& data) { return reading([&] { return readRecordList<T>(data, key); }); };
}

// Marks the request as needing authentication. Without an argument no body is set, which differs
// from passing an empty object.
RequestOptions authed(std::optional<Json> body = std::nullopt) {
  RequestOptions o;
  o.requiresAuth = true;
  o.body = std::move(body);
  return o;
}

// Leaves requiresAuth at its default, for calls that must work before anyone has signed in.
RequestOptions open(std::optional<Json> body = std::nullopt) {
  RequestOptions o;
  o.body = std::move(body);
  return o;
}

// A PUT without a body says so: without a length a server may wait for a body that never
// comes (or refuse with 411). The transport adds no length for a body-less PUT itself.
RequestOptions authedEmptyPut() {
  RequestOptions o = authed();
  o.headers.append({QStringLiteral("Content-Length"), QStringLiteral("0")});
  return o;
}

// For the calls whose answer data is ignored.
QCoro::Task<ApiResponse<Json>> withoutData(QCoro::Task<ApiResponse<Json>> sending) {
  // The task is a by-value parameter, so it lives in this coroutine's frame until it has finished.
  // Code and message are kept and the data alone is cleared.
  ApiResponse<Json> r = co_await sending;
  r.data.reset();
  co_return r;
}

Json text(const QString& s) { return s.toStdString(); }

// The configuration text travels as a JSON text through the pipeline and is handed out as text.
QCoro::Task<ApiResponse<QString>> asText(QCoro::Task<ApiResponse<Json>> sending) {
  ApiResponse<Json> r = co_await sending;
  ApiResponse<QString> out;
  out.code = r.code;
  out.message = r.message;
  // Data that is missing or not a string leaves the result without data, while code and message
  // are still handed on.
  if (r.data && r.data->is_string()) out.data = QString::fromStdString(r.data->get<std::string>());
  co_return out;
}

}  // namespace

// Makes an identifier fit for one path segment: "a/b" becomes "a%2Fb", ".." becomes "%2E%2E", and
// "a.b" stays as it is. An empty one is refused, since "/device/" with nothing after it would no
// longer name a single device.
QString pathSegment(const QString& id) {
  if (id.isEmpty()) throw PlainException(QStringLiteral("An empty identifier names no resource"));
  // The second argument lists characters to leave unencoded, in addition to the letters, digits
  // and "-._~" that Qt leaves alone anyway.
  QByteArray encoded = QUrl::toPercentEncoding(id, QByteArrayLiteral("!*'()"));
  // A segment of dots alone is "." or ".." to the URL rules, which remove it with the segment
  // before: it travels encoded, so an identifier never changes the path.
  if (std::all_of(encoded.begin(), encoded.end(), [](char c) { return c == '.'; }))
    encoded.replace(".", "%2E");
  // Percent-encoded text is pure ASCII, so reading it as Latin-1 loses nothing.
  return QString::fromLatin1(encoded);
}

namespace readers {

// Returns a copy, so the result does not depend on the lifetime of the answer it was read from.
Json object(const Json& data) { return rules::requireObject(data, "the answer's data"); }

Json objectCopy(const Json& data) { return copyObject(data); }

// Raises when the data is not an object; "config" is then read by the strict text rule.
QString configText(const Json& data) {
  const Json& o = rules::requireObject(data, "the answer's data");
  return rules::strictText(o, "config");
}

}  // namespace readers

// ---- accounts ----

QCoro::Task<ApiResponse<AuthResult>> AuthApi::login(LoginRequest request) {
  return client_.request<AuthResult>(QStringLiteral("/auth/login"), &AuthResult::fromJson, kPost,
                                     open(request.toJson()));
}

QCoro::Task<ApiResponse<AuthResult>> AuthApi::registerAccount(RegisterRequest request) {
  RequestOptions o = open(request.toJson());
  // An attempt whose answer was lost may already have created the account, so the request must not
  // be repeated automatically.
  o.retry = false;
  return client_.request<AuthResult>(QStringLiteral("/auth/register"), &AuthResult::fromJson, kPost,
                                     std::move(o));
}

QCoro::Task<ApiResponse<AuthResult>> AuthApi::registerGuest(DeviceFields device) {
  // Apart from the device, nothing is set, so the body holds the three device members alone. The
  // retry option stays at its default here, unlike in registerAccount().
  RegisterRequest request;
  request.device = std::move(device);
  return client_.request<AuthResult>(QStringLiteral("/auth/register"), &AuthResult::fromJson, kPost,
                                     open(request.toJson()));
}

QCoro::Task<ApiResponse<Json>> AuthApi::resetPassword(PasswordResetRequest request) {
  return client_.request<Json>(QStringLiteral("/auth/reset"), &readers::object, kPost,
                               open(request.toJson()));
}

QCoro::Task<ApiResponse<Json>> AuthApi::requestPasswordResetCode(PasswordResetRequest request) {
  // Shares its path and verb with resetPassword(); the missing "code" is what makes this the
  // request for one. It is cleared here so that a value left in the struct cannot turn the call
  // into the reset itself.
  request.code.reset();
  return client_.request<Json>(QStringLiteral("/auth/reset"), &readers::object, kPost,
                               open(request.toJson()));
}

QCoro::Task<ApiResponse<Json>> AuthApi::deleteAccount(AccountDeletionRequest request) {
  return client_.request<Json>(QStringLiteral("/auth/delete"), &readers::object, kPost,
                               open(request.toJson()));
}

QCoro::Task<ApiResponse<Json>> AuthApi::deleteWithoutCode(AccountDeletionRequest request) {
  // The body must go out without "code" even when the caller filled it in, since deleteAccount()
  // uses the same path and verb.
  request.code.reset();
  return client_.request<Json>(QStringLiteral("/auth/delete"), &readers::object, kPost,
                               open(request.toJson()));
}

QCoro::Task<ApiResponse<User>> UserApi::fetchProfile(bool fastStartup) {
  // The token is what is being tested here: the session check reads a 401 answer to this request
  // as a rejected token.
  RequestOptions o = authed();
  o.fastStartup = fastStartup;
  return client_.request<User>(QStringLiteral("/user"), recordReader<User>(), kPost, std::move(o));
}

// ---- membership and bonuses ----

QCoro::Task<ApiResponse<Membership>> MemberApi::fetchMembership(bool fastStartup) {
  // GET on this path reads the membership; fetchConfig() uses POST on the same path for the
  // configuration text.
  RequestOptions o = authed();
  o.fastStartup = fastStartup;
  return client_.request<Membership>(QStringLiteral("/member"), recordReader<Membership>(), kGet,
                                     std::move(o));
}

QCoro::Task<ApiResponse<QString>> MemberApi::fetchConfig() {
  // The reader has to yield a Json for the pipeline, so the text is wrapped as a JSON string and
  // asText() unwraps it again.
  return asText(client_.request<Json>(
      QStringLiteral("/member"),
      [](const Json& data) { return Json(readers::configText(data).toStdString()); }, kPost,
      authed()));
}

QCoro::Task<ApiResponse<std::vector<Bonus>>> BonusApi::fetchBonuses(bool fastStartup) {
  RequestOptions o = authed();
  o.fastStartup = fastStartup;
  return client_.request<std::vector<Bonus>>(QStringLiteral("/bonus"), listReader<Bonus>(""), kGet,
                                             std::move(o));
}

QCoro::Task<ApiResponse<Bonus>> BonusApi::claim(QString name) {
  // The same path as the list of bonuses, but POST with a name in the body claims one.
  return client_.request<Bonus>(QStringLiteral("/bonus"), recordReader<Bonus>(), kPost,
                                authed(BonusClaimRequest{std::move(name)}.toJson()));
}

// ---- public ----

QCoro::Task<ApiResponse<std::vector<Bonus>>> PublicApi::fetchPublicBonuses() {
  // Reads the same record type as fetchBonuses(), but from the public path and without
  // authentication.
  return client_.request<std::vector<Bonus>>(QStringLiteral("/public/bonus"), listReader<Bonus>(""),
                                             kPost, open());
}

QCoro::Task<ApiResponse<Json>> PublicApi::fetchRule() {
  // The parser gets the data as it came, with no object check in front, so the accepted shapes are
  // its own matter; reading() translates its format errors.
  return client_.request<Json>(
      QStringLiteral("/public/rule"),
      [](const Json& data) { return reading([&] { return parseRuleResponse(data); }); }, kGet,
      open());
}

QCoro::Task<ApiResponse<LegalDocument>> PublicApi::fetchLegal() {
  return client_.request<LegalDocument>(
      QStringLiteral("/public/legal"),
      [](const Json& data) { return reading([&] { return parseLegalResponse(data); }); }, kGet,
      open());
}

QCoro::Task<ApiResponse<ProductList>> ProductApi::fetchProducts() {
  // Sends an empty object as the body, not an absent one.
  return client_.request<ProductList>(
      QStringLiteral("/public/product"),
      [](const Json& data) { return reading([&] { return ProductList::fromJson(data); }); }, kPost,
      open(Json::object()));
}

QCoro::Task<ApiResponse<std::vector<ServerNode>>> ServerApi::fetchServers() {
  // The key passed to the reader names the list within the answer.
  return client_.request<std::vector<ServerNode>>(QStringLiteral("/public/server"),
                                                  listReader<ServerNode>("servers"), kGet, open());
}

// ---- devices and orders ----

QCoro::Task<ApiResponse<DeviceList>> DeviceApi::fetchDevices() {
  // DeviceList::fromJson() receives the raw data and not a checked object, unlike the types read
  // through recordReader().
  return client_.request<DeviceList>(
      QStringLiteral("/device"),
      [](const Json& data) { return reading([&] { return DeviceList::fromJson(data); }); }, kPost,
      authed());
}

QCoro::Task<ApiResponse<Json>> DeviceApi::remove(QString serial) {
  // An empty serial makes pathSegment() throw during the call itself, before a task exists, so the
  // caller meets the exception at the call and not at the co_await.
  return withoutData(
      client_.requestJson(QStringLiteral("/device/") + pathSegment(serial), kDelete, authed()));
}

QCoro::Task<ApiResponse<std::vector<Order>>> OrderApi::fetchOrders() {
  return client_.request<std::vector<Order>>(QStringLiteral("/order"), listReader<Order>("orders"),
                                             kGet, authed());
}

QCoro::Task<ApiResponse<Order>> OrderApi::create(QString productId, int64_t amount) {
  // Neither the product id nor the amount is checked here; both go into the body as given.
  return client_.request<Order>(QStringLiteral("/order"), recordReader<Order>(), kPost,
                                authed(OrderCreateRequest{std::move(productId), amount}.toJson()));
}

QCoro::Task<ApiResponse<Json>> OrderApi::cancel(QString orderId) {
  // The order id is free text and so has to pass through pathSegment(); as with a device, an empty
  // one throws at the call.
  return withoutData(
      client_.requestJson(QStringLiteral("/order/") + pathSegment(orderId), kDelete, authed()));
}

// ---- notices ----

QCoro::Task<ApiResponse<Json>> NoticeApi::fetchNotices() {
  // The notices are not turned into records: the caller gets a copy of the answer's object and
  // must read its members itself.
  return client_.request<Json>(QStringLiteral("/notices"), &readers::objectCopy, kGet, authed());
}

QCoro::Task<ApiResponse<Json>> NoticeApi::fetchUnreadCount() {
  return client_.request<Json>(QStringLiteral("/notices/unread-count"), &readers::objectCopy, kGet,
                               authed());
}

QCoro::Task<ApiResponse<Json>> NoticeApi::markRead(QString noticeId) {
  // The identifier sits between two fixed parts, so "42" gives "/notices/42/read"; an unencoded
  // slash in it would address another resource.
  return client_.request<Json>(
      QStringLiteral("/notices/") + pathSegment(noticeId) + QStringLiteral("/read"),
      &readers::objectCopy, kPost, authed(Json::object()));
}

QCoro::Task<ApiResponse<Json>> NoticeApi::markAllRead() {
  return client_.request<Json>(QStringLiteral("/notices/read-all"), &readers::objectCopy, kPost,
                               authed(Json::object()));
}

QCoro::Task<ApiResponse<Json>> NoticeApi::publish(QString title, QString content) {
  // Title and content are sent as given, without trimming or a check for empty text.
  Json body = Json{{"title", text(title)}, {"content", text(content)}};
  return client_.request<Json>(QStringLiteral("/admin/notices"), &readers::objectCopy, kPost,
                               authed(std::move(body)));
}

// ---- referral programme ----

QCoro::Task<ApiResponse<ReferralCode>> AffiliateApi::fetchReferralCode() {
  // GET yields the code; the same path with POST, in fetchDownline(), yields the people below it.
  return client_.request<ReferralCode>(QStringLiteral("/affiliate"), recordReader<ReferralCode>(),
                                       kGet, authed());
}

QCoro::Task<ApiResponse<Downline>> AffiliateApi::fetchDownline(std::optional<int64_t> depth) {
  // The depth may be unset; DownlineRequest decides how that appears in the body.
  return client_.request<Downline>(QStringLiteral("/affiliate"), recordReader<Downline>(), kPost,
                                   authed(DownlineRequest{depth}.toJson()));
}

QCoro::Task<ApiResponse<CommissionStats>> CommissionApi::fetchStats() {
  return client_.request<CommissionStats>(QStringLiteral("/commission"),
                                          recordReader<CommissionStats>(), kGet, authed());
}

QCoro::Task<ApiResponse<CommissionList>> CommissionApi::fetchHistory() {
  // The history differs from the statistics only by the verb and the record that is read, so the
  // two must be changed together.
  return client_.request<CommissionList>(QStringLiteral("/commission"),
                                         recordReader<CommissionList>(), kPost, authed());
}

// ---- rating and support ----

QCoro::Task<ApiResponse<Rating>> ReviewApi::fetchRating() {
  return client_.request<Rating>(QStringLiteral("/review"), recordReader<Rating>(), kGet, authed());
}

QCoro::Task<ApiResponse<Rating>> ReviewApi::submit(int64_t stars) {
  // The number of stars is passed on without a range check; a caller has to keep it within what
  // the server accepts.
  return client_.request<Rating>(QStringLiteral("/review"), recordReader<Rating>(), kPost,
                                 authed(RatingRequest{stars}.toJson()));
}

QCoro::Task<ApiResponse<std::vector<SupportTicket>>> TicketApi::fetchTickets() {
  return client_.request<std::vector<SupportTicket>>(
      QStringLiteral("/ticket"), listReader<SupportTicket>("tickets"), kGet, authed());
}

QCoro::Task<ApiResponse<SupportTicket>> TicketApi::create(QString subject, QString content) {
  // Creating a ticket returns the ticket itself, read by the same record reader as the answer to a
  // reply.
  return client_.request<SupportTicket>(
      QStringLiteral("/ticket"), recordReader<SupportTicket>(), kPost,
      authed(TicketCreateRequest{std::move(subject), std::move(content)}.toJson()));
}

QCoro::Task<ApiResponse<SupportTicket>> TicketApi::reply(int64_t ticketId, QString response) {
  // The id is an integer, so its text holds digits and at most a minus sign and needs no encoding.
  return client_.request<SupportTicket>(QStringLiteral("/ticket/") + QString::number(ticketId),
                                        recordReader<SupportTicket>(), kPut,
                                        authed(TicketReplyRequest{std::move(response)}.toJson()));
}

// ---- wallet and commerce ----

QCoro::Task<ApiResponse<WalletInfo>> WalletApi::fetchWallet() {
  return client_.request<WalletInfo>(QStringLiteral("/wallet"), recordReader<WalletInfo>(), kGet,
                                     authed());
}

QCoro::Task<ApiResponse<WalletTransactions>> WalletApi::fetchTransactions() {
  // The wallet path carries three operations: GET for the wallet, POST for this list and PUT for a
  // withdrawal. A wrong verb here would therefore address another one of them.
  return client_.request<WalletTransactions>(QStringLiteral("/wallet"),
                                             recordReader<WalletTransactions>(), kPost, authed());
}

QCoro::Task<ApiResponse<Json>> WalletApi::withdraw(WithdrawalRequest request) {
  // Money moves on this call, and the retry option is left at its default.
  return client_.request<Json>(QStringLiteral("/wallet"), &readers::objectCopy, kPut,
                               authed(request.toJson()));
}

QCoro::Task<ApiResponse<Json>> PaymentApi::createPayment(QString method, QString orderId,
                                                         std::optional<QString> promoCode,
                                                         std::optional<QString> token) {
  Json body = Json::object();
  body["id"] = text(orderId);
  body["method"] = text(method);
  // This token belongs to the payment, not to the session, which travels through the client. It is
  // left out only when unset, while a promo code is left out when empty as well: with no token and
  // the code "" the body is just "id" and "method".
  if (token) body["token"] = text(*token);
  if (promoCode && !promoCode->isEmpty()) body["promo_code"] = text(*promoCode);
  return client_.request<Json>(QStringLiteral("/payment"), &readers::object, kPost,
                               authed(std::move(body)));
}

QCoro::Task<ApiResponse<Order>> PaymentApi::confirmOrder(QString orderId) {
  // The order is named by the path alone, so the PUT has no body and needs the explicit zero
  // length.
  return client_.request<Order>(QStringLiteral("/confirm/order/") + pathSegment(orderId),
                                recordReader<Order>(), kPut, authedEmptyPut());
}

QCoro::Task<ApiResponse<Json>> PaymentApi::confirmPayment(int64_t paymentId) {
  // The numeric payment id goes into the path without encoding; the answer stays a plain object,
  // which PaymentAnswer::fromJson() can read.
  return client_.request<Json>(QStringLiteral("/confirm/payment/") + QString::number(paymentId),
                               &readers::object, kPut, authedEmptyPut());
}

QCoro::Task<ApiResponse<Json>> PromoApi::apply(QString code) {
  // Although it only checks a code, the request is marked as needing authentication. The code is
  // sent as typed, without trimming or a change of case.
  return client_.request<Json>(QStringLiteral("/promo"), &readers::object, kPost,
                               authed(Json{{"code", text(code)}}));
}

}  // namespace velmora::api
