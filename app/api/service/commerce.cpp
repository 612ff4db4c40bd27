/*
 * Sends the shop's requests and interprets their answers. Calls that take a session token first
 * await prepare(), which changes the shared client, and then hand over to a request class; the
 * promo check and the order confirmation go straight out with the client as it stands. The free
 * functions at the end turn raw answer values into what the checkout can act on.
 */
#include "app/api/service/commerce.h"

#include <QByteArray>

#include "app/api/service/request_classes.h"

namespace velmora::api {

QCoro::Task<> CommerceRequests::prepare(std::optional<QString> token) {
  // When discovery throws, the token and the room id below are not touched and the caller's
  // request is not sent.
  if (!client_.hasEndpoint()) {
    auto readying = client_.ensureReady();
    co_await readying;
  }
  client_.setToken(std::move(token));
  client_.applyRoomId();
}

// The parameters are taken by value because they are used after the first suspension, when a
// caller's reference could be gone.
QCoro::Task<ApiResponse<Order>> CommerceRequests::createOrder(std::optional<QString> token,
                                                              Json product, int64_t quantity) {
  auto preparing = prepare(std::move(token));
  co_await preparing;
  QString productId;
  // A product without an "id" is not refused here: the order is sent with an empty product id.
  if (const Json* id = rules::at(product, "id")) productId = rules::textForm(*id);
  auto sending = OrderApi(client_).create(productId, quantity);
  co_return co_await sending;
}

// The request requires authentication, so it relies on a token that the client already holds.
QCoro::Task<ApiResponse<Json>> CommerceRequests::applyPromo(QString code) {
  return PromoApi(client_).apply(std::move(code));
}

QCoro::Task<ApiResponse<Json>> CommerceRequests::createPayment(std::optional<QString> token,
                                                               QString method, QString orderId,
                                                               std::optional<QString> promoCode,
                                                               std::optional<QString> cardToken) {
  auto preparing = prepare(std::move(token));
  co_await preparing;
  // The session token has already gone to the client; the one passed here is the card's and
  // travels in the body.
  auto sending = PaymentApi(client_).createPayment(std::move(method), std::move(orderId),
                                                   std::move(promoCode), std::move(cardToken));
  co_return co_await sending;
}

QCoro::Task<ApiResponse<Json>> CommerceRequests::checkPaymentStatus(std::optional<QString> token,
                                                                    int64_t paymentId) {
  auto preparing = prepare(std::move(token));
  co_await preparing;
  auto sending = PaymentApi(client_).confirmPayment(paymentId);
  co_return co_await sending;
}

QCoro::Task<ApiResponse<Order>> CommerceRequests::confirmOrder(QString orderId) {
  return PaymentApi(client_).confirmOrder(std::move(orderId));
}

QCoro::Task<Json> CommerceRequests::withdraw(std::optional<QString> token,
                                             WithdrawalRequest request) {
  auto preparing = prepare(std::move(token));
  co_await preparing;
  auto sending = WalletApi(client_).withdraw(std::move(request));
  ApiResponse<Json> r = co_await sending;
  // Only the code and the message are handed on; the answer's data is dropped.
  co_return Json{{"code", r.code}, {"message", r.message.toStdString()}};
}

// Raises when the answer is not an object. The status is read leniently, while the other members
// are checked for their type.
PaymentAnswer PaymentAnswer::fromJson(const Json& data) {
  const Json& o = rules::requireObject(data, "the payment answer");
  PaymentAnswer a;
  a.id = rules::strictIntOpt(o, "id");
  a.status = rules::lenientText(o, "status");
  a.redirectUrl = rules::strictTextOpt(o, "redirect_url");
  a.promoDiscount = rules::strictIntOpt(o, "promo_discount");
  return a;
}

PaymentProgress paymentProgress(const QString& status) {
  // The comparison is exact, so "Succeeded" or an empty status counts as pending.
  if (status == QLatin1String("succeeded")) return PaymentProgress::succeeded;
  if (status == QLatin1String("failed") || status == QLatin1String("canceled") ||
      status == QLatin1String("cancelled"))
    return PaymentProgress::failed;
  return PaymentProgress::pending;
}

std::optional<int64_t> promoDiscount(const Json& data) {
  return rules::strictIntOpt(rules::requireObject(data, "the promo answer"), "discount");
}

std::optional<QString> publishableKeyFromPk(const std::optional<QString>& pk) {
  if (!pk || pk->isEmpty()) return std::nullopt;
  // Aborting on errors matters: the default decoding skips illegal characters and would turn a
  // damaged value into a wrong key instead of none.
  const auto decoded =
      QByteArray::fromBase64Encoding(pk->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  const QString key = QString::fromUtf8(*decoded);
  if (key.isEmpty()) return std::nullopt;
  // A decoded "abc" becomes "pk_abc", while "pk_abc" is returned unchanged, so the prefix is not
  // doubled.
  return key.startsWith(kPublishableKeyPrefix) ? key : kPublishableKeyPrefix + key;
}

}  // namespace velmora::api
