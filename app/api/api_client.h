// The single object through which every call to the operator's HTTP API passes: it owns the
// session token and the fixed headers, takes the base URL from the network manager, shares the
// start-up requests, sends on the pooled HTTP client, retries with back-off, and turns every
// outcome into an `ApiResponse`.
#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/api/api_response.h"
#include "app/api/api_settings.h"
#include "app/api/discovery_types.h"
#include "app/api/network_manager.h"
#include "app/api/startup_window.h"

namespace velmora::api {

using RequestHeaders = QList<QPair<QString, QString>>;

// What a caller may ask to receive besides the envelope; both stay empty without an HTTP answer.
struct RawResponseCapture {
  std::optional<int> status;
  std::optional<Json> body;
  QByteArray rawBody;   // the body's bytes as they arrived
  HttpHeaders headers;  // the answer's headers
};

// What the caller asks of one request (the client keeps the state of its attempts apart).
struct RequestOptions {
  bool requiresAuth = false;
  std::optional<Json> body;
  RequestHeaders headers;  // added after the two content headers
  bool sendToken = false;
  bool fastStartup = false;
  std::optional<int64_t> timeoutMs;
  bool retry = true;
  std::optional<int> maxRetries;
  bool internal = false;
  SharedEntry sharedEntry;
  std::shared_ptr<RawResponseCapture> capture;
  bool recordFailures = true;
};

struct TransformedRequest {
  std::optional<Json> body;
  RequestHeaders headers;
};
using RequestTransformer = std::function<TransformedRequest(
    const QString& method, const QString& path, const std::optional<Json>& body,
    const RequestHeaders& headers)>;
// Sees the envelope with the answer's raw data, before the data is read.
using ResponseHook = std::function<ApiResponse<Json>(ApiResponse<Json>)>;

struct BootstrapResult {
  bool keyVerified = false;
};

class ApiClient {
 public:
  explicit ApiClient(NetworkManager& network);
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  static ApiClient& instance();

  // The request function. `parse` reads the answer's "data" (not called when it is absent or
  // null); without one the data is taken as it is. Throws only when no base URL is known (a
  // StateError) and when a transformer fails; every other failure is an envelope.
  template <typename T>
  QCoro::Task<ApiResponse<T>> request(QString path, std::function<T(const Json&)> parse,
                                      QString method = QStringLiteral("GET"),
                                      RequestOptions options = {});
  QCoro::Task<ApiResponse<Json>> requestJson(QString path, QString method = QStringLiteral("GET"),
                                             RequestOptions options = {});

  // A change of token (also to or from none) forgets the user-scoped shared responses.
  void setToken(std::optional<QString> token);
  const std::optional<QString>& token() const { return token_; }
  void applyRoomId();
  const std::optional<QString>& roomId() const { return roomId_; }
  void setRouteModeGlobal(bool global) { routeModeGlobal_ = global; }
  bool routeModeGlobal() const { return routeModeGlobal_; }
  void setUnauthorizedCallback(std::function<void()> callback) {
    unauthorized_ = std::move(callback);
  }

  QString baseUrl() const;  // throws StateError when there is none
  bool hasEndpoint() const;
  bool needsDiscovery() const;
  std::optional<DiscoveryFailure> discoveryFailure() const;
  bool isDiscovering() const;
  void clearDiscoveryFailure();
  QCoro::Task<> prepareDiscovery();
  QCoro::Task<> ensureReady();
  QCoro::Task<> discoverEndpoint(DiscoveryProbe probe);

  // The preferences the API service keeps its keys in (the network manager's store).
  common::KeyValueStore* preferences() const { return network_.preferences(); }
  NetworkManager& network() { return network_; }

  // The start-up window and its shared responses.
  StartupWindow& startupWindow() { return window_; }
  void openStartupWindow() { window_.openStartupWindow(); }
  void releaseStartupWaiters() { window_.releaseStartupWaiters(); }
  void closeStartupWindow() { window_.closeStartupWindow(); }
  // Starts, without waiting, the ordinary request of each key that has no fresh shared response.
  void fireMissingShared(const QStringList& keys, const std::optional<QString>& token);

  // One POST "/bootstrap" in place of the seven start-up requests; never throws.
  QCoro::Task<BootstrapResult> bootstrap(bool keyCheck);
  QSet<QString>& bootstrapFailedBases() { return bootstrapFailedBases_; }

  QList<RequestTransformer>& transformers() { return transformers_; }
  QList<ResponseHook>& responseHooks() { return hooks_; }

  // Requests not yet answered (including background ones).
  int pendingRequests() const { return pending_; }

  // Writes whose repeat could create a second record or move money again; never retried.
  static bool isNonRepeatableWrite(const QString& method, const QString& path);

 private:
  // Parses the data (null pointer: absent) into the typed result of one call; may throw.
  using DataSink = std::function<void(const Json* data)>;
  struct Attempt;
  struct Prepared;
  struct Joined;
  enum class Repeat { No, Quick, AfterBackOff };

  // The steps of one request: attempts until one gives an envelope; in each, the token check,
  // joining a shared start-up response, the request itself, then a repeat or the answer read.
  QCoro::Task<ApiResponse<Json>> send(QString path, DataSink parse, QString method,
                                      RequestOptions options);
  // None: try again (the attempt says how).
  QCoro::Task<std::optional<ApiResponse<Json>>> sendAttempt(QString path, DataSink parse,
                                                            QString method,
                                                            const RequestOptions* options,
                                                            Attempt* attempt);
  QCoro::Task<Joined> joinShared(QString key, DataSink parse, QString method, QString path,
                                 const RequestOptions* options);
  Prepared prepare(const QString& method, const QString& path, const RequestOptions& options) const;
  static Repeat planRepeat(const HttpError& error, const QString& method, const QString& path,
                           const RequestOptions& options, const Attempt& attempt, int64_t leftMs);
  ApiResponse<Json> transportFailure(const HttpError& error, const QString& method,
                                     const QString& path, const RequestOptions& options,
                                     const Attempt& attempt);
  ApiResponse<Json> readAnswer(const HttpResponse& response, const DataSink& parse,
                               const QString& method, const QString& path,
                               const RequestOptions& options, const SharedEntry& entry);
  ApiResponse<Json> buildEnvelope(const Json& body, const DataSink& parse, const QString& method,
                                  const QString& path, const RequestOptions& options);
  QCoro::Task<> fireShared(QString key);
  void logFailure(const QString& method, const QString& path, const ApiResponse<Json>& r) const;

  NetworkManager& network_;
  StartupWindow window_;
  std::optional<QString> token_;
  std::optional<QString> roomId_;
  bool routeModeGlobal_ = false;
  std::function<void()> unauthorized_;
  QList<RequestTransformer> transformers_;
  QList<ResponseHook> hooks_;
  QSet<QString> bootstrapFailedBases_;
  int pending_ = 0;
};

template <typename T>
QCoro::Task<ApiResponse<T>> ApiClient::request(QString path, std::function<T(const Json&)> parse,
                                               QString method, RequestOptions options) {
  auto holder = std::make_shared<std::optional<T>>();
  DataSink sink = [holder, parse = std::move(parse)](const Json* data) {
    holder->reset();
    if (!data) return;
    if (parse)
      holder->emplace(parse(*data));
    else if constexpr (std::is_same_v<T, Json>)
      holder->emplace(*data);
    else
      throw TypeError(QStringLiteral("no reader for the answer's data"));
  };
  auto sending = send(std::move(path), std::move(sink), std::move(method), std::move(options));
  ApiResponse<Json> raw = co_await sending;
  ApiResponse<T> out;
  out.code = raw.code;
  out.message = raw.message;
  if (raw.data) out.data = std::move(*holder);
  co_return out;
}

}  // namespace velmora::api
