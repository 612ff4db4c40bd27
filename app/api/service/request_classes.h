// The request classes: thin, stateless holders of the one `ApiClient`, one method per call of the
// operator's API. Each method builds the body, picks the reader for the answer's "data" and hands
// both to the client's request function; the envelope comes back untouched. A class is made on
// the spot for a call and dropped afterwards.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <vector>

#include "app/api/api_client.h"
#include "app/api/models/models.h"
#include "app/api/service/auth_records.h"

namespace velmora::api {

// An identifier as one URL path segment: UTF-8, percent-encoded except the unreserved characters
// (letters, digits and - _ . ! ~ * ' ( )), so "a/b c" becomes "a%2Fb%20c"; a segment of dots
// only has its dots encoded ("%2E%2E"). An empty identifier is refused (PlainException).
QString pathSegment(const QString& id);

// Readers of the answer's data. A record's own format errors become the pipeline's format error
// (answered as "Invalid response format from server"); every other reading error stays as it is.
namespace readers {
Json object(const Json& data);      // must be an object; taken unchanged
Json objectCopy(const Json& data);  // a copy of an object
QString configText(const Json& data);
}  // namespace readers

class AuthApi {
 public:
  explicit AuthApi(ApiClient& client) : client_(client) {}
  QCoro::Task<ApiResponse<AuthResult>> login(LoginRequest request);
  QCoro::Task<ApiResponse<AuthResult>> registerAccount(RegisterRequest request);  // not retried
  QCoro::Task<ApiResponse<AuthResult>> registerGuest(DeviceFields device);
  QCoro::Task<ApiResponse<Json>> resetPassword(PasswordResetRequest request);
  QCoro::Task<ApiResponse<Json>> requestPasswordResetCode(PasswordResetRequest request);
  QCoro::Task<ApiResponse<Json>> deleteAccount(AccountDeletionRequest request);
  QCoro::Task<ApiResponse<Json>> deleteWithoutCode(AccountDeletionRequest request);

 private:
  ApiClient& client_;
};

class UserApi {
 public:
  explicit UserApi(ApiClient& client) : client_(client) {}
  QCoro::Task<ApiResponse<User>> fetchProfile(bool fastStartup = false);

 private:
  ApiClient& client_;
};

class MemberApi {
 public:
  explicit MemberApi(ApiClient& client) : client_(client) {}
  QCoro::Task<ApiResponse<Membership>> fetchMembership(bool fastStartup = false);
  QCoro::Task<ApiResponse<QString>> fetchConfig();

 private:
  ApiClient& client_;
};

class BonusApi {
 public:
  explicit BonusApi(ApiClient& client) : client_(client) {}
  QCoro::Task<ApiResponse<std::vector<Bonus>>> fetchBonuses(bool fastStartup = false);
  QCoro::Task<ApiResponse<Bonus>> claim(QString name);

 private:
  ApiClient& client_;
};

class PublicApi {
 public:
  explicit PublicApi(ApiClient& client) : client_(client) {}
  QCoro::Task<ApiResponse<std::vector<Bonus>>> fetchPublicBonuses();
  QCoro::Task<ApiResponse<Json>> fetchRule();
  QCoro::Task<ApiResponse<LegalDocument>> fetchLegal();

 private:
  ApiClient& client_;
};

class ProductApi {
 public:
  explicit ProductApi(ApiClient& client) : client_(client) {}
  QCoro::Task<ApiResponse<ProductList>> fetchProducts();

 private:
  ApiClient& client_;
};

class ServerApi {
 public:
  explicit ServerApi(ApiClient& client) : client_(client) {}
  QCoro::Task<ApiResponse<std::vector<ServerNode>>> fetchServers();

 private:
  ApiClient& client_;
};

class DeviceApi {
 public:
  explicit DeviceApi(ApiClient& client) : client_(client) {}
  QCoro::Task<ApiResponse<DeviceList>> fetchDevices();
  QCoro::Task<ApiResponse<Json>> remove(QString serial);  // data always none

 private:
  ApiClient& client_;
};

class OrderApi {
 public:
  explicit OrderApi(ApiClient& client) : client_(client) {}
  QCoro::Task<ApiResponse<std::vector<Order>>> fetchOrders();
  QCoro::Task<ApiResponse<Order>> create(QString productId, int64_t amount);
  QCoro::Task<ApiResponse<Json>> cancel(QString orderId);  // data always none

 private:
  ApiClient& client_;
};

class NoticeApi {
 public:
  explicit NoticeApi(ApiClient& client) : client_(client) {}
  QCoro::Task<ApiResponse<Json>> fetchNotices();
  QCoro::Task<ApiResponse<Json>> fetchUnreadCount();
  QCoro::Task<ApiResponse<Json>> markRead(QString noticeId);
  QCoro::Task<ApiResponse<Json>> markAllRead();
  QCoro::Task<ApiResponse<Json>> publish(QString title, QString content);

 private:
  ApiClient& client_;
};

class AffiliateApi {
 public:
  explicit AffiliateApi(ApiClient& client) : client_(client) {}
  QCoro::Task<ApiResponse<ReferralCode>> fetchReferralCode();
  QCoro::Task<ApiResponse<Downline>> fetchDownline(std::optional<int64_t> depth);

 private:
  ApiClient& client_;
};

class CommissionApi {
 public:
  explicit CommissionApi(ApiClient& client) : client_(client) {}
  QCoro::Task<ApiResponse<CommissionStats>> fetchStats();
  QCoro::Task<ApiResponse<CommissionList>> fetchHistory();

 private:
  ApiClient& client_;
};

class ReviewApi {
 public:
  explicit ReviewApi(ApiClient& client) : client_(client) {}
  QCoro::Task<ApiResponse<Rating>> fetchRating();
  QCoro::Task<ApiResponse<Rating>> submit(int64_t stars);

 private:
  ApiClient& client_;
};

class TicketApi {
 public:
  explicit TicketApi(ApiClient& client) : client_(client) {}
  QCoro::Task<ApiResponse<std::vector<SupportTicket>>> fetchTickets();
  QCoro::Task<ApiResponse<SupportTicket>> create(QString subject, QString content);
  QCoro::Task<ApiResponse<SupportTicket>> reply(int64_t ticketId, QString response);

 private:
  ApiClient& client_;
};

class WalletApi {
 public:
  explicit WalletApi(ApiClient& client) : client_(client) {}
  QCoro::Task<ApiResponse<WalletInfo>> fetchWallet();
  QCoro::Task<ApiResponse<WalletTransactions>> fetchTransactions();
  QCoro::Task<ApiResponse<Json>> withdraw(WithdrawalRequest request);

 private:
  ApiClient& client_;
};

class PaymentApi {
 public:
  explicit PaymentApi(ApiClient& client) : client_(client) {}
  // "token" is sent whenever one is given (also the empty text); "promo_code" only when it is
  // given and not empty.
  QCoro::Task<ApiResponse<Json>> createPayment(QString method, QString orderId,
                                               std::optional<QString> promoCode,
                                               std::optional<QString> token);
  QCoro::Task<ApiResponse<Order>> confirmOrder(QString orderId);
  QCoro::Task<ApiResponse<Json>> confirmPayment(int64_t paymentId);

 private:
  ApiClient& client_;
};

class PromoApi {
 public:
  explicit PromoApi(ApiClient& client) : client_(client) {}
  QCoro::Task<ApiResponse<Json>> apply(QString code);

 private:
  ApiClient& client_;
};

}  // namespace velmora::api
