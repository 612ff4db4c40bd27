#include "app/api/api_client.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QUrl>

#include "app/api/shared_http_client.h"
#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"
#include "app/common/json/json_parse.h"
#include "app/common/time/clock.h"

Q_LOGGING_CATEGORY(lcApiClient, "ApiClient")

namespace velmora::api {

namespace {
constexpr int64_t kDefaultTimeoutMs = 30'000;
constexpr int64_t kFastStartupTimeoutMs = 8'000;
constexpr int kDefaultRetries = 3;
constexpr int64_t kQuickRetryMinimumMs = 2'000;
const QString kConnectTimeoutText = QStringLiteral("HTTP connection timed out");

struct Busy {
  explicit Busy(int& n) : n_(n) { ++n_; }
  ~Busy() { --n_; }
  int& n_;
};

ApiResponse<Json> localEnvelope(qint64 code, const QString& message) {
  ApiResponse<Json> r;
  r.code = code;
  r.message = message;
  return r;
}

void setHeader(RequestHeaders& headers, const QString& name, const QString& value) {
  for (auto& h : headers) {
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
      h = {name, value};
      return;
    }
  }
  headers.append({name, value});
}

// The body's text by the character set its content type names: UTF-8 for JSON that names none,
// Latin-1 for an unknown set or another type that names none.
QString decodeBody(const HttpResponse& response) {
  const QByteArray contentType = response.header("content-type").trimmed();
  QByteArray mediaType = contentType;
  QByteArray charset;
  const QList<QByteArray> parts = contentType.split(';');
  if (!parts.isEmpty()) mediaType = parts.first().trimmed().toLower();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray p = parts[i].trimmed();
    if (p.toLower().startsWith("charset=")) {
      charset = p.mid(8).trimmed();
      if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
        charset = charset.mid(1, charset.size() - 2);
    }
  }
  std::optional<QStringConverter::Encoding> encoding;
  if (charset.isEmpty()) {
    encoding = mediaType == "application/json" ? QStringConverter::Utf8 : QStringConverter::Latin1;
  } else {
    encoding = QStringConverter::encodingForName(charset.constData());
    if (!encoding) encoding = QStringConverter::Latin1;
  }
  QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(response.body);
  if (decoder.hasError()) throw FormatException(QStringLiteral("Invalid character data"));
  return text;
}

Json parseJsonText(const QString& text) {
  try {
    return common::parseJson(text.toStdString());
  } catch (const Json::exception& e) {
    throw FormatException(QString::fromUtf8(e.what()));
  }
}

bool bodyCodeIsZero(const Json& body) {
  auto it = body.find("code");
  return it != body.end() && it->is_number_integer() && it->get<qint64>() == 0;
}

QString pathWithoutQuery(const QString& path) {
  const qsizetype q = path.indexOf(QLatin1Char('?'));
  return q < 0 ? path : path.left(q);
}
}  // namespace

ApiClient::ApiClient(NetworkManager& network)
    : network_(network),
      window_([this] { return token_; }, [this] { return network_.apiBaseUrl(); }) {}

ApiClient::~ApiClient() = default;

ApiClient& ApiClient::instance() {
  static auto* client = new ApiClient(NetworkManager::instance());
  return *client;
}

bool ApiClient::isNonRepeatableWrite(const QString& method, const QString& path) {
  const QString m = method.toUpper();
  const QString p = pathWithoutQuery(path);
  if (m == QLatin1String("POST"))
    return p == QLatin1String("/order") || p == QLatin1String("/payment") ||
           p == QLatin1String("/ticket") || p == QLatin1String("/bonus") ||
           p == QLatin1String("/admin/notices");
  if (m == QLatin1String("PUT"))
    return p == QLatin1String("/wallet") || p.startsWith(QLatin1String("/ticket/"));
  return false;
}

void ApiClient::setToken(std::optional<QString> token) {
  if (token != token_) window_.clearUserScopedResponses();
  token_ = std::move(token);
}

void ApiClient::applyRoomId() { roomId_ = network_.settings().roomId; }

QString ApiClient::baseUrl() const {
  if (!network_.apiBaseUrl())
    throw StateError(QStringLiteral(
        "Velmora client not initialized. Call initialize() first and ensure it completes "
        "successfully."));
  return *network_.apiBaseUrl();
}

bool ApiClient::hasEndpoint() const { return network_.apiBaseUrl().has_value(); }
bool ApiClient::needsDiscovery() const {
  return network_.hasFailed() || !network_.apiBaseUrl().has_value();
}
std::optional<DiscoveryFailure> ApiClient::discoveryFailure() const {
  return network_.lastFailure();
}
bool ApiClient::isDiscovering() const { return network_.isDiscovering(); }
void ApiClient::clearDiscoveryFailure() { network_.clearFailure(); }

QCoro::Task<> ApiClient::prepareDiscovery() {
  auto initializing = network_.initialize();
  co_await initializing;
}

QCoro::Task<> ApiClient::ensureReady() {
  auto initializing = network_.initialize();
  co_await initializing;
  auto discovering = network_.discover();
  co_await discovering;
}

QCoro::Task<> ApiClient::discoverEndpoint(DiscoveryProbe probe) {
  auto discovering = network_.discover(std::move(probe));
  co_await discovering;
}

QCoro::Task<ApiResponse<Json>> ApiClient::requestJson(QString path, QString method,
                                                      RequestOptions options) {
  auto sending = request<Json>(std::move(path), nullptr, std::move(method), std::move(options));
  co_return co_await sending;
}

RequestOptions ApiClient::repeatOptions(const RequestOptions& o, int64_t timeoutMs,
                                        int retries) const {
  RequestOptions next;
  next.requiresAuth = o.requiresAuth;
  next.body = o.body;
  next.headers = o.headers;
  next.sendToken = o.sendToken;
  next.timeoutMs = timeoutMs;
  next.retry = o.retry;
  next.maxRetries = retries;
  next.quickRetryDone = o.quickRetryDone;
  next.attempt = o.attempt;
  next.internal = o.internal;
  next.sharedEntry = o.sharedEntry;
  next.capture = o.capture;
  next.recordFailures = o.recordFailures;
  return next;
}

ApiResponse<Json> ApiClient::buildEnvelope(const Json& body, const DataSink& parse,
                                           const QString& method, const QString& path,
                                           const RequestOptions& options) {
  ApiResponse<Json> envelope;
  envelope.code = readEnvelopeCode(body);
  envelope.message = readEnvelopeMessage(body);
  auto it = body.find("data");
  if (it != body.end() && !it->is_null()) envelope.data = *it;
  for (const auto& hook : hooks_) envelope = hook(std::move(envelope));
  if (parse) parse(envelope.data ? &*envelope.data : nullptr);
  if (envelope.code == 401 && !options.internal && method == QLatin1String("POST") &&
      path == QLatin1String("/member") && unauthorized_)
    unauthorized_();
  return envelope;
}

void ApiClient::logFailure(const QString& method, const QString& path,
                           const ApiResponse<Json>& r) const {
  // Method, path without its query, and the code only: never headers, bodies or answer data.
  qCDebug(lcApiClient).noquote() << "[ApiClient]" << method.toUpper() << pathWithoutQuery(path)
                                 << "failed with code" << r.code;
}

QCoro::Task<ApiResponse<Json>> ApiClient::send(QString path, DataSink parse, QString method,
                                               RequestOptions o) {
  Busy busy(pending_);

  // 1. A request that needs the token sends nothing without one.
  if (o.requiresAuth && !token_) {
    window_.releaseSharedResponse(o.sharedEntry);
    if (!o.internal && unauthorized_) unauthorized_();
    co_return localEnvelope(local::kAuthRequired, local::kAuthRequiredText);
  }

  // 2, 3. Shared start-up keys wait at the gate and join; other requests count as writes.
  const std::optional<QString> key = StartupWindow::cacheKeyFor(method, path, o.body);
  bool joinFailed = false;
  if (!key) {
    if (!o.internal) window_.invalidateAfterWrite(method);
  } else if (!o.sharedEntry) {
    if (!o.internal) {
      auto gate = window_.awaitStartupGate();
      co_await gate;
    }
    if (SharedEntry entry = window_.findSharedResponse(*key)) {
      auto waiting = entry->waitFor(window_.joinTimeoutMs());
      const std::optional<Json> joined = co_await waiting;
      if (joined) {
        std::optional<ApiResponse<Json>> built;
        try {
          built = buildEnvelope(*joined, parse, method, path, o);
        } catch (const std::exception&) {
          window_.removeIfStored(entry);
        }
        if (built) co_return std::move(*built);
      } else {
        joinFailed = true;
      }
    }
  }

  // 4. URL (a missing base URL is raised to the caller).
  QString base;
  try {
    base = baseUrl();
  } catch (...) {
    window_.releaseSharedResponse(o.sharedEntry);
    throw;
  }
  const QString url = base + path;

  // 5. Headers; a later entry replaces an earlier one of the same name.
  RequestHeaders headers;
  setHeader(headers, QStringLiteral("Content-Type"), QStringLiteral("application/json"));
  setHeader(headers, QStringLiteral("Accept"), QStringLiteral("application/json"));
  for (const auto& h : o.headers) setHeader(headers, h.first, h.second);
  if ((o.requiresAuth || o.sendToken) && token_)
    setHeader(headers, QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token_);
  if (roomId_) setHeader(headers, QStringLiteral("X-Room-Id"), *roomId_);
  setHeader(headers, QStringLiteral("X-Platform"), QStringLiteral("windows"));
  setHeader(headers, QStringLiteral("X-Route-Mode"),
            routeModeGlobal_ ? QStringLiteral("global") : QStringLiteral("smart"));

  // 6. Transformers (a failure is raised to the caller).
  std::optional<Json> body = o.body;
  try {
    for (const auto& transform : transformers_) {
      TransformedRequest t = transform(method, path, body, headers);
      body = std::move(t.body);
      headers = std::move(t.headers);
    }
  } catch (...) {
    window_.releaseSharedResponse(o.sharedEntry);
    throw;
  }

  // 7. The first request of a key inside the window (or an internal one) owns a new entry.
  if (key && !o.sharedEntry && (window_.isOpen() || o.internal) &&
      !window_.findSharedResponse(*key))
    o.sharedEntry = window_.create(*key, token_);

  // 8. Limits.
  const bool fast = o.fastStartup && key.has_value();
  const int64_t timeout = o.timeoutMs.value_or(fast ? kFastStartupTimeoutMs : kDefaultTimeoutMs);
  const int64_t attemptTimeout = o.attemptTimeoutMs.value_or(timeout);
  int retries = kDefaultRetries;
  if (o.maxRetries)
    retries = *o.maxRetries;
  else if (fast)
    retries = (joinFailed || window_.failedOnCurrentEndpoint(*key)) ? 0 : 1;
  // A repeated order, payment, withdrawal, ticket, claim or notice could take effect twice.
  const bool mayRepeat = o.retry && !isNonRepeatableWrite(method, path);

  // 9, 10. Send.
  auto holder = sharedHttpClient();
  const int64_t startedMs = common::TimeSource::clock().monotonicMillis();
  const QString upper = method.toUpper();
  if (upper != QLatin1String("GET") && upper != QLatin1String("POST") &&
      upper != QLatin1String("PUT") && upper != QLatin1String("DELETE")) {
    window_.releaseSharedResponse(o.sharedEntry);
    const PlainException error(QStringLiteral("Unsupported HTTP method: ") + method);
    auto r = localEnvelope(local::kBadResponse, local::kUnexpectedPrefix + textOf(error));
    logFailure(method, path, r);
    co_return r;
  }
  HttpRequest request;
  request.method = upper.toLatin1();
  request.url = url;
  for (const auto& h : headers) request.headers.emplace_back(h.first.toUtf8(), h.second.toUtf8());
  if (upper != QLatin1String("GET") && body) request.body = QByteArray::fromStdString(body->dump());
  request.timeoutMs = attemptTimeout;
  auto sending = holder->send(std::move(request));
  HttpResult result = co_await sending;

  if (const auto* error = std::get_if<HttpError>(&result)) {
    const bool timedOut = error->kind == HttpError::Kind::Timeout;
    const QString message = error->message;
    const bool connectTimeout = message.contains(kConnectTimeoutText);
    // The quick retry: a connection refused at once may be a dead pooled connection.
    if (!timedOut && o.attempt == 0 && mayRepeat && !o.quickRetryDone && !connectTimeout) {
      const int64_t left =
          attemptTimeout - (common::TimeSource::clock().monotonicMillis() - startedMs);
      if (left >= kQuickRetryMinimumMs) {
        dropPooledHttpClient(holder);
        RequestOptions next = repeatOptions(o, timeout, retries);
        next.quickRetryDone = true;
        next.attemptTimeoutMs = left;
        auto again = send(path, parse, method, std::move(next));
        co_return co_await again;
      }
    }
    if (mayRepeat && o.attempt < retries) {
      auto waiting = common::delay((o.attempt + 1) * 2000);
      co_await waiting;
      RequestOptions next = repeatOptions(o, timeout, retries);
      next.attempt = o.attempt + 1;
      auto again = send(path, parse, method, std::move(next));
      co_return co_await again;
    }
    window_.releaseSharedResponse(o.sharedEntry);
    const QString attempts = QStringLiteral("Request timeout after %1 attempts").arg(o.attempt + 1);
    ApiResponse<Json> r;
    if (timedOut) {
      if (o.recordFailures)
        network_.recordFailure(DiscoveryFailureReason::serverUnreachable, attempts);
      r = localEnvelope(local::kTimeout, local::kTimeoutText);
    } else {
      if (o.recordFailures) {
        if (connectTimeout)
          network_.recordFailure(DiscoveryFailureReason::serverUnreachable, attempts);
        else
          network_.recordFailure(DiscoveryFailureReason::noNetwork, message);
      }
      r = localEnvelope(local::kNetworkError, local::kNetworkErrorPrefix + message);
    }
    logFailure(method, path, r);
    co_return r;
  }

  // 11. The answer: any status; the body must be a JSON object.
  const HttpResponse& response = std::get<HttpResponse>(result);
  if (o.capture) {
    o.capture->status = response.status;
    o.capture->rawBody = response.body;
    o.capture->headers = response.headers;
  }
  std::optional<ApiResponse<Json>> failure;
  Json answer;
  try {
    answer = parseJsonText(decodeBody(response));
    if (!answer.is_object())
      failure =
          localEnvelope(local::kBadResponse,
                        local::kUnexpectedPrefix +
                            textOf(TypeError(QStringLiteral("the answer is not a JSON object"))));
  } catch (const FormatException&) {
    failure = localEnvelope(local::kBadResponse, local::kBadFormatText);
  }
  if (failure) {
    window_.releaseSharedResponse(o.sharedEntry);
    logFailure(method, path, *failure);
    co_return std::move(*failure);
  }
  if (o.capture) o.capture->body = answer;

  // 12. Joiners get this body whatever its code; only successful bodies stay joinable.
  if (o.sharedEntry) {
    StartupWindow::completeShared(o.sharedEntry, answer);
    if (!bodyCodeIsZero(answer)) window_.removeIfStored(o.sharedEntry);
  }

  // 13. The envelope.
  std::optional<ApiResponse<Json>> envelope;
  try {
    envelope = buildEnvelope(answer, parse, method, path, o);
  } catch (const FormatException&) {
    failure = localEnvelope(local::kBadResponse, local::kBadFormatText);
  } catch (const std::exception& e) {
    failure = localEnvelope(local::kBadResponse, local::kUnexpectedPrefix + textOf(e));
  }
  if (failure) {
    window_.releaseSharedResponse(o.sharedEntry);
    logFailure(method, path, *failure);
    co_return std::move(*failure);
  }
  co_return std::move(*envelope);
}

QCoro::Task<> ApiClient::fireShared(QString key) {
  const qsizetype blank = key.indexOf(QLatin1Char(' '));
  const QString method = key.left(blank);
  const QString path = key.mid(blank + 1);
  RequestOptions o;
  if (key == QLatin1String("POST /public/product")) o.body = Json::object();
  o.requiresAuth = StartupWindow::isUserScoped(key);
  o.internal = true;
  o.timeoutMs = 8'000;
  o.maxRetries = 0;
  o.recordFailures = false;
  auto sending = requestJson(path, method, std::move(o));
  co_await sending;
}

void ApiClient::fireMissingShared(const QStringList& keys, const std::optional<QString>& token) {
  for (const QString& key : keys) {
    if (StartupWindow::isUserScoped(key) && (!token_ || token_ != token)) continue;
    if (window_.findSharedResponse(key)) continue;
    common::spawn(fireShared(key), QStringLiteral("[ApiClient] shared start-up request"));
  }
}

}  // namespace velmora::api
