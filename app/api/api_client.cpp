/*
 * Carries an API call from token check to envelope as a loop of attempts. send() keeps the state
 * that outlives an attempt and calls sendAttempt() until an envelope comes back. An attempt either
 * joins a shared start-up response or prepares and sends its own request; then planRepeat()
 * chooses a repeat, or transportFailure() or readAnswer() makes the envelope. Joined and own
 * bodies both pass through buildEnvelope(), so hooks, parser and the unauthorized callback treat
 * them alike. Calls share the token, the start-up window and the network manager's failure record.
 * A base URL must be known before a request can be prepared.
 */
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
// planRepeat() and transportFailure() search error messages for this text, so it must stay in step
// with the wording the HTTP client uses.
const QString kConnectTimeoutText = QStringLiteral("HTTP connection timed out");

ApiResponse<Json> localEnvelope(qint64 code, const QString& message) {
  ApiResponse<Json> r;
  r.code = code;
  r.message = message;
  return r;
}

// Names match without regard to case, and a match is overwritten in place: setting "content-type"
// over "Content-Type" leaves one entry, with the new spelling.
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
  // Part 0 is the media type, so parameters start at 1. For `text/html; charset="utf-8"` this
  // leaves text/html and utf-8; if charset is repeated, the last one wins.
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray p = parts[i].trimmed();
    if (p.toLower().startsWith("charset=")) {
      charset = p.mid(8).trimmed();
      // The size test keeps a lone quote character from counting as both the opening and the
      // closing one.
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
  // Stateless makes a sequence cut off at the end of the body an error, instead of holding it back
  // for a next call.
  QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(response.body);
  if (decoder.hasError()) throw FormatException(QStringLiteral("Invalid character data"));
  return text;
}

// Turns the JSON library's exception into FormatException, so readAnswer() handles bad characters
// and bad JSON in one catch.
Json parseJsonText(const QString& text) {
  try {
    return common::parseJson(text.toStdString());
  } catch (const Json::exception& e) {
    throw FormatException(QString::fromUtf8(e.what()));
  }
}

// Stricter than readEnvelopeCode(), which reads a missing or null code as 0: here such a body does
// not count as successful, so readAnswer() does not keep it joinable.
bool bodyCodeIsZero(const Json& body) {
  auto it = body.find("code");
  return it != body.end() && it->is_number_integer() && it->get<qint64>() == 0;
}

QString pathWithoutQuery(const QString& path) {
  const qsizetype q = path.indexOf(QLatin1Char('?'));
  return q < 0 ? path : path.left(q);
}
}  // namespace

// The window gets getters, not values, so it sees the token and base URL of the moment. token_ is
// declared after window_ and is constructed later, so the getters must not be called during
// construction.
ApiClient::ApiClient(NetworkManager& network)
    : network_(network),
      window_([this] { return token_; }, [this] { return network_.apiBaseUrl(); }) {}

ApiClient::~ApiClient() = default;

// The object is never deleted, so references to it stay valid during static destruction at exit.
ApiClient& ApiClient::instance() {
  static auto* client = new ApiClient(NetworkManager::instance());
  return *client;
}

// Compares the path without its query. PUT "/ticket/5" matches by prefix, while the other paths
// must be equal: POST "/order?x=1" matches, POST "/order/7" does not. planRepeat() relies on this
// list, so a new write that must not run twice has to be added here.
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
  // Compared before the assignment, so setting the same token again keeps the responses. During
  // the clearing the window's getter still returns the old token.
  if (token != token_) window_.clearUserScopedResponses();
  token_ = std::move(token);
}

// Takes a copy: a later change of the setting reaches the X-Room-Id header only after another
// call.
void ApiClient::applyRoomId() { roomId_ = network_.settings().roomId; }

QString ApiClient::baseUrl() const {
  if (!network_.apiBaseUrl())
    throw StateError(QStringLiteral(
        "Velmora client not initialized. Call initialize() first and ensure it completes "
        "successfully."));
  return *network_.apiBaseUrl();
}

bool ApiClient::hasEndpoint() const { return network_.apiBaseUrl().has_value(); }
// A recorded failure asks for discovery even while a base URL is still known.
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

// Discovery starts only once initialization has finished; prepareDiscovery() stops after that
// first step.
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

ApiResponse<Json> ApiClient::buildEnvelope(const Json& body, const DataSink& parse,
                                           const QString& method, const QString& path,
                                           const RequestOptions& options) {
  ApiResponse<Json> envelope;
  envelope.code = readEnvelopeCode(body);
  envelope.message = readEnvelopeMessage(body);
  auto it = body.find("data");
  if (it != body.end() && !it->is_null()) envelope.data = *it;
  // Hooks run in list order, each on the result of the one before, so a hook can change the code
  // or data that the parser and the 401 test below then see.
  for (const auto& hook : hooks_) envelope = hook(std::move(envelope));
  // The pointer leads into the local envelope and holds only during this call. The sink is called
  // for absent data too, with null, and what it throws leaves this method before the 401 test.
  if (parse) parse(envelope.data ? &*envelope.data : nullptr);
  // A server's 401 triggers the callback for POST "/member" only; other requests just return the
  // envelope. A missing local token is reported in sendAttempt() instead.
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

// One request across its attempts. The caller's options stay as given; what changes from one
// attempt to the next lives here.
struct ApiClient::Attempt {
  int number = 0;  // 0 for the first, one more for each repeat after a back-off
  // Stays set through later back-offs, so a request gets at most one quick repeat.
  bool quickRetryDone = false;
  std::optional<int64_t> limitMs;  // this attempt's own limit: what the quick retry has left
  SharedEntry sharedEntry;         // the caller's, or the one an attempt created
  // Fixed by the first attempt that gets this far.
  std::optional<int64_t> timeoutMs;
  // Counts repeats after a back-off only. With 3, a request can go out four times, plus one quick
  // repeat.
  int retries = kDefaultRetries;
};

// What one attempt sends, once headers and transformers have had their say.
struct ApiClient::Prepared {
  QString url;
  RequestHeaders headers;
  std::optional<Json> body;
};

// A joined start-up response: its envelope, or none (with whether the wait ran out).
struct ApiClient::Joined {
  std::optional<ApiResponse<Json>> envelope;
  // Cuts the back-off repeats of a fast start-up request from one to none.
  bool timedOut = false;
};

QCoro::Task<ApiResponse<Json>> ApiClient::send(QString path, DataSink parse, QString method,
                                               RequestOptions options) {
  // Lives as long as this coroutine, so time spent joining or backing off counts as pending too.
  common::ScopedCount busy(pending_);
  Attempt attempt;
  attempt.sharedEntry = options.sharedEntry;
  for (;;) {
    // Path, parser and method are copied because a repeat needs them again. The two pointers lead
    // into this coroutine's frame, which outlives the attempt because it is awaited here.
    auto trying = sendAttempt(path, parse, method, &options, &attempt);
    std::optional<ApiResponse<Json>> answer = co_await trying;
    if (answer) co_return std::move(*answer);
  }
}

QCoro::Task<std::optional<ApiResponse<Json>>> ApiClient::sendAttempt(QString path, DataSink parse,
                                                                     QString method,
                                                                     const RequestOptions* o,
                                                                     Attempt* attempt) {
  // A request that needs the token sends nothing without one.
  if (o->requiresAuth && !token_) {
    window_.releaseSharedResponse(attempt->sharedEntry);
    if (!o->internal && unauthorized_) unauthorized_();
    co_return localEnvelope(local::kAuthRequired, local::kAuthRequiredText);
  }

  // Shared start-up keys wait at the gate and join; other requests count as writes.
  const std::optional<QString> key = StartupWindow::cacheKeyFor(method, path, o->body);
  bool joinFailed = false;
  if (!key) {
    // Runs before the request goes out, and again on each attempt, for any request without a key,
    // GET included.
    if (!o->internal) window_.invalidateAfterWrite(method);
  } else if (!attempt->sharedEntry) {
    auto joining = joinShared(*key, parse, method, path, o);
    Joined joined = co_await joining;
    if (joined.envelope) co_return std::move(joined.envelope);
    joinFailed = joined.timedOut;
  }

  // URL, headers and transformers (a missing base URL and a failed transformer are raised to
  // the caller).
  Prepared prepared;
  try {
    prepared = prepare(method, path, *o);
  } catch (...) {
    window_.releaseSharedResponse(attempt->sharedEntry);
    throw;
  }

  // The first request of a key inside the window (or an internal one) owns a new entry.
  if (key && !attempt->sharedEntry && (window_.isOpen() || o->internal) &&
      !window_.findSharedResponse(*key))
    attempt->sharedEntry = window_.create(*key, token_);

  // Time limit and retries, fixed by the first attempt.
  if (!attempt->timeoutMs) {
    // Explicit options win. Otherwise a fast start-up request gets 8 s and one back-off repeat, or
    // none if its join ran out or the key already failed on this endpoint; other requests get 30 s
    // and three.
    const bool fast = o->fastStartup && key.has_value();
    attempt->timeoutMs = o->timeoutMs.value_or(fast ? kFastStartupTimeoutMs : kDefaultTimeoutMs);
    if (o->maxRetries)
      attempt->retries = *o->maxRetries;
    else if (fast)
      attempt->retries = (joinFailed || window_.failedOnCurrentEndpoint(*key)) ? 0 : 1;
  }
  const int64_t limit = attempt->limitMs.value_or(*attempt->timeoutMs);

  // Send the request through the shared HTTP client (only the four methods the API knows).
  auto holder = sharedHttpClient();
  const int64_t startedMs = common::TimeSource::clock().monotonicMillis();
  const QString upper = method.toUpper();
  // Tested on the upper-case form, so "get" is accepted. "PATCH" gives code 500 with "Unexpected
  // error: Exception: Unsupported HTTP method: PATCH".
  if (upper != QLatin1String("GET") && upper != QLatin1String("POST") &&
      upper != QLatin1String("PUT") && upper != QLatin1String("DELETE")) {
    window_.releaseSharedResponse(attempt->sharedEntry);
    const PlainException error(QStringLiteral("Unsupported HTTP method: ") + method);
    auto r = localEnvelope(local::kBadResponse, local::kUnexpectedPrefix + textOf(error));
    logFailure(method, path, r);
    co_return r;
  }
  HttpRequest request;
  request.method = upper.toLatin1();
  request.url = prepared.url;
  for (const auto& h : prepared.headers)
    request.headers.emplace_back(h.first.toUtf8(), h.second.toUtf8());
  // A GET sends no body, although its body took part in choosing the shared key above.
  if (upper != QLatin1String("GET") && prepared.body)
    request.body = QByteArray::fromStdString(prepared.body->dump());
  request.timeoutMs = limit;
  auto sending = holder->send(std::move(request));
  HttpResult result = co_await sending;

  if (const auto* error = std::get_if<HttpError>(&result)) {
    // Measured on the monotonic clock, so a change of system time does not distort it. With a
    // 30,000 ms limit and a failure after 50 ms, the quick repeat gets 29,950 ms.
    const int64_t left = limit - (common::TimeSource::clock().monotonicMillis() - startedMs);
    switch (planRepeat(*error, method, path, *o, *attempt, left)) {
      case Repeat::Quick:
        // A connection refused at once may be a dead pooled connection: a new client, at once,
        // within what is left of this attempt's time.
        dropPooledHttpClient(holder);
        attempt->quickRetryDone = true;
        attempt->limitMs = left;
        co_return std::nullopt;
      case Repeat::AfterBackOff: {
        // The wait grows by 2000 each time: 2000, 4000, 6000 for the three default repeats. A
        // shared entry stays held meanwhile.
        auto waiting = common::delay((attempt->number + 1) * 2000);
        co_await waiting;
        attempt->number += 1;
        // After a back-off the attempt has the full time limit again, not the rest left for a
        // quick repeat.
        attempt->limitMs.reset();
        co_return std::nullopt;
      }
      case Repeat::No:
        break;
    }
    co_return transportFailure(*error, method, path, *o, *attempt);
  }
  co_return readAnswer(std::get<HttpResponse>(result), parse, method, path, *o,
                       attempt->sharedEntry);
}

QCoro::Task<ApiClient::Joined> ApiClient::joinShared(QString key, DataSink parse, QString method,
                                                     QString path, const RequestOptions* o) {
  Joined out;
  if (!o->internal) {
    auto gate = window_.awaitStartupGate();
    co_await gate;
  }
  // Looked up only after the gate, since the entry may have been added during that wait.
  SharedEntry entry = window_.findSharedResponse(key);
  if (!entry) co_return out;
  auto waiting = entry->waitFor(window_.joinTimeoutMs());
  const std::optional<Json> joined = co_await waiting;
  if (!joined) {
    out.timedOut = true;
    co_return out;
  }
  try {
    out.envelope = buildEnvelope(*joined, parse, method, path, *o);
  } catch (const std::exception&) {
    // A shared body this caller cannot read is dropped and no envelope is set, so sendAttempt()
    // sends a request of its own. timedOut stays false, which leaves its retries uncut.
    window_.removeIfStored(entry);
  }
  co_return out;
}

ApiClient::Prepared ApiClient::prepare(const QString& method, const QString& path,
                                       const RequestOptions& o) const {
  Prepared out;
  out.url = baseUrl() + path;
  // A later entry replaces an earlier one of the same name.
  RequestHeaders& headers = out.headers;
  setHeader(headers, QStringLiteral("Content-Type"), QStringLiteral("application/json"));
  setHeader(headers, QStringLiteral("Accept"), QStringLiteral("application/json"));
  // Caller headers can replace the two content headers, but the token, room, platform and route
  // headers set below replace the caller's.
  for (const auto& h : o.headers) setHeader(headers, h.first, h.second);
  // sendToken sends the token if there is one and otherwise lets the request go out without it.
  if ((o.requiresAuth || o.sendToken) && token_)
    setHeader(headers, QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token_);
  if (roomId_) setHeader(headers, QStringLiteral("X-Room-Id"), *roomId_);
  setHeader(headers, QStringLiteral("X-Platform"), QStringLiteral("windows"));
  setHeader(headers, QStringLiteral("X-Route-Mode"),
            routeModeGlobal_ ? QStringLiteral("global") : QStringLiteral("smart"));
  out.body = o.body;
  // Each transformer gets the previous one's output and may replace the body and the whole header
  // list. prepare() runs on every attempt and starts from the caller's options, so changes do not
  // pile up, but a transformer must stand being run again.
  for (const auto& transform : transformers_) {
    TransformedRequest t = transform(method, path, out.body, out.headers);
    out.body = std::move(t.body);
    out.headers = std::move(t.headers);
  }
  return out;
}

ApiClient::Repeat ApiClient::planRepeat(const HttpError& error, const QString& method,
                                        const QString& path, const RequestOptions& o,
                                        const Attempt& attempt, int64_t leftMs) {
  // A repeated order, payment, withdrawal, ticket, claim or notice could take effect twice.
  const bool mayRepeat = o.retry && !isNonRepeatableWrite(method, path);
  if (!mayRepeat) return Repeat::No;
  const bool timedOut = error.kind == HttpError::Kind::Timeout;
  const bool connectTimeout = error.message.contains(kConnectTimeoutText);
  // Quick repeats are for early failures other than timeouts, on the first attempt only. They do
  // not count against the retries, so even maxRetries 0 allows one. If the quick repeat fails too,
  // quickRetryDone leads on to the back-off test.
  if (!timedOut && attempt.number == 0 && !attempt.quickRetryDone && !connectTimeout &&
      leftMs >= kQuickRetryMinimumMs)
    return Repeat::Quick;
  if (attempt.number < attempt.retries) return Repeat::AfterBackOff;
  return Repeat::No;
}

ApiResponse<Json> ApiClient::transportFailure(const HttpError& error, const QString& method,
                                              const QString& path, const RequestOptions& o,
                                              const Attempt& attempt) {
  window_.releaseSharedResponse(attempt.sharedEntry);
  // Leaves out the quick repeat: after three back-offs the text says 4 attempts.
  const QString attempts =
      QStringLiteral("Request timeout after %1 attempts").arg(attempt.number + 1);
  ApiResponse<Json> r;
  if (error.kind == HttpError::Kind::Timeout) {
    if (o.recordFailures)
      network_.recordFailure(DiscoveryFailureReason::serverUnreachable, attempts);
    r = localEnvelope(local::kTimeout, local::kTimeoutText);
  } else {
    if (o.recordFailures) {
      // A connect timeout that arrives as another error kind is recorded as an unreachable server,
      // yet its envelope keeps the network error code -1, not 408.
      if (error.message.contains(kConnectTimeoutText))
        network_.recordFailure(DiscoveryFailureReason::serverUnreachable, attempts);
      else
        network_.recordFailure(DiscoveryFailureReason::noNetwork, error.message);
    }
    r = localEnvelope(local::kNetworkError, local::kNetworkErrorPrefix + error.message);
  }
  logFailure(method, path, r);
  return r;
}

ApiResponse<Json> ApiClient::readAnswer(const HttpResponse& response, const DataSink& parse,
                                        const QString& method, const QString& path,
                                        const RequestOptions& o, const SharedEntry& entry) {
  // The answer: any status; the body must be a JSON object.
  if (o.capture) {
    o.capture->status = response.status;
    o.capture->rawBody = response.body;
    o.capture->headers = response.headers;
  }
  auto failed = [&](ApiResponse<Json> failure) {
    window_.releaseSharedResponse(entry);
    logFailure(method, path, failure);
    return failure;
  };
  Json answer;
  try {
    answer = parseJsonText(decodeBody(response));
  } catch (const FormatException&) {
    return failed(localEnvelope(local::kBadResponse, local::kBadFormatText));
  }
  if (!answer.is_object())
    return failed(localEnvelope(
        local::kBadResponse, local::kUnexpectedPrefix + textOf(TypeError(QStringLiteral(
                                                            "the answer is not a JSON object")))));
  if (o.capture) o.capture->body = answer;

  // Joiners get this body whatever its code; only successful bodies stay joinable.
  if (entry) {
    // Done before this caller's parser runs, so an exception there cannot keep the body from the
    // joiners, who parse it themselves.
    StartupWindow::completeShared(entry, answer);
    if (!bodyCodeIsZero(answer)) window_.removeIfStored(entry);
  }

  // Read the envelope (code, message, data) out of the body.
  try {
    return buildEnvelope(answer, parse, method, path, o);
  } catch (const FormatException&) {
    return failed(localEnvelope(local::kBadResponse, local::kBadFormatText));
  } catch (const std::exception& e) {
    return failed(localEnvelope(local::kBadResponse, local::kUnexpectedPrefix + textOf(e)));
  }
}

// The key is method, blank, path: "POST /public/product" splits into "POST" and "/public/product".
// The envelope is dropped; other requests get the body through the shared entry.
QCoro::Task<> ApiClient::fireShared(QString key) {
  const qsizetype blank = key.indexOf(QLatin1Char(' '));
  const QString method = key.left(blank);
  const QString path = key.mid(blank + 1);
  RequestOptions o;
  if (key == QLatin1String("POST /public/product")) o.body = Json::object();
  o.requiresAuth = StartupWindow::isUserScoped(key);
  // Skips the start-up gate and the unauthorized callback, and lets sendAttempt() create an entry
  // even when the window is closed.
  o.internal = true;
  o.timeoutMs = 8'000;
  o.maxRetries = 0;
  // A failed background request leaves no discovery failure behind.
  o.recordFailures = false;
  auto sending = requestJson(path, method, std::move(o));
  co_await sending;
}

void ApiClient::fireMissingShared(const QStringList& keys, const std::optional<QString>& token) {
  for (const QString& key : keys) {
    // User-scoped keys are skipped when there is no token or it is no longer the one the caller
    // passed, so nothing is fetched for a session that has changed.
    if (StartupWindow::isUserScoped(key) && (!token_ || token_ != token)) continue;
    if (window_.findSharedResponse(key)) continue;
    common::spawn(fireShared(key), QStringLiteral("[ApiClient] shared start-up request"));
  }
}

}  // namespace velmora::api
