// The shop's own requests on the one `ApiClient`: order creation, the promo-code check, payment
// creation, the payment status check, the order confirmation and the withdrawal. The checkout
// and withdrawal sheets send them themselves (not through the API service): before each one the
// client is prepared (endpoint discovery when none is known, the signed-in token, the room id).
// Also the readers of the answers the sheets rely on.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "app/api/api_client.h"
#include "app/api/models/models.h"

namespace velmora::api {

// The card processor's form of a publishable key begins with this.
inline const QString kPublishableKeyPrefix = QStringLiteral("pk_");

class CommerceRequests {
 public:
  explicit CommerceRequests(ApiClient& client) : client_(client) {}

  // Runs discovery when no endpoint is known yet, then sets the token and the room id. A failing
  // discovery is raised to the caller.
  QCoro::Task<> prepare(std::optional<QString> token);

  // `product` is the product's JSON form; its "id" as text (empty when it has none).
  QCoro::Task<ApiResponse<Order>> createOrder(std::optional<QString> token, Json product,
                                              int64_t quantity);
  // Sent as the client stands: no preparation.
  QCoro::Task<ApiResponse<Json>> applyPromo(QString code);
  // `method` is the payment method's wire value ("card", "wechat_pay", ...).
  QCoro::Task<ApiResponse<Json>> createPayment(std::optional<QString> token, QString method,
                                               QString orderId, std::optional<QString> promoCode,
                                               std::optional<QString> cardToken);
  QCoro::Task<ApiResponse<Json>> checkPaymentStatus(std::optional<QString> token,
                                                    int64_t paymentId);
  // Follows the status check, whose preparation it shares.
  QCoro::Task<ApiResponse<Order>> confirmOrder(QString orderId);
  // {"code", "message"} of the answer.
  QCoro::Task<Json> withdraw(std::optional<QString> token, WithdrawalRequest request);

 private:
  ApiClient& client_;
};

// The payment answer: "id" and "promo_discount" must each be an integer or none (TypeError
// otherwise); "status" absent reads as the empty text.
struct PaymentAnswer {
  std::optional<int64_t> id;
  QString status;
  std::optional<QString> redirectUrl;
  std::optional<int64_t> promoDiscount;
  static PaymentAnswer fromJson(const Json& data);
  bool isPaid() const { return status == "succeeded" || status == "completed"; }
};

enum class PaymentProgress { succeeded, failed, pending };
// "succeeded"; "failed", "canceled" and "cancelled"; anything else is still pending.
PaymentProgress paymentProgress(const QString& status);

// The promo answer's "discount" in percent: none when absent; a value that is not an integer is
// a refused check (TypeError).
std::optional<int64_t> promoDiscount(const Json& data);

// The order's "pk" (base64 of the key's UTF-8 text) as the card processor's publishable key,
// with the prefix put in front when it lacks it; none without a key or for an undecodable one.
std::optional<QString> publishableKeyFromPk(const std::optional<QString>& pk);

}  // namespace velmora::api
