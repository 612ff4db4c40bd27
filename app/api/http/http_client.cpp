#include "app/api/http/http_client.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QTimer>
#include <atomic>
#include <mutex>

#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"
#include "app/common/time/clock.h"

namespace velmora::api {
namespace {

std::atomic<quint64> gTransfersStarted{0};

constexpr long kConnectTimeoutMs = 10'000;
constexpr long kIdleConnectionSeconds = 45;

HttpTestRouting& routing() {
  static HttpTestRouting r;
  return r;
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The system bundle plus the routing's extra CA (or that CA alone), written once per bundle to a
// private file that libcurl is pointed at: libcurl keeps the store it makes from a CA file
// between connections (and makes a new one for a new file), whereas a bundle handed over in
// memory was parsed again for every new connection (each write opens one), a pause of tens of
// milliseconds on the thread that drives the window.
struct RoutedTrust {
  std::mutex lock;
  QString builtFor;
  QByteArray bundle;
  // Every file written stays until the process ends, so that no later bundle gets a name that
  // libcurl still knows a store for.
  std::vector<std::unique_ptr<QTemporaryFile>> files;
  QByteArray path;  // empty when the file could not be written
};

bool hasDefaultCaFile() {
  static const bool has = [] {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info != nullptr && info->age >= CURLVERSION_SEVENTH && info->cainfo != nullptr &&
           *info->cainfo != '\0';
  }();
  return has;
}

RoutedTrust& routedTrust() {
  static RoutedTrust trust;
  return trust;
}

// Brings the bundle and its file up to date with the routing; the caller holds the lock.
void refreshRoutedTrust(RoutedTrust& trust) {
  // A stand-in that restarts writes a new CA under the same name: the file's time counts too.
  const QString extra = routing().extraCaFile;
  const QFileInfo info(extra);
  const bool only = routing().extraCaOnly;
  const QString key = extra + u'@' + QString::number(info.lastModified().toMSecsSinceEpoch()) +
                      u'/' + QString::number(info.size()) + (only ? u'!' : u'+');
  if (trust.builtFor == key) return;
  trust.bundle.clear();
  for (const QString& path : {QStringLiteral("/etc/ssl/certs/ca-certificates.crt"), extra}) {
    if (only && path != extra) continue;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) trust.bundle += f.readAll() + "\n";
  }
  // A new name for every bundle, readable and writable by this user only.
  auto file =
      std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/velmora-trust-XXXXXX"));
  if (file->open() && file->write(trust.bundle) == trust.bundle.size() && file->flush()) {
    trust.path = QFile::encodeName(file->fileName());
    trust.files.push_back(std::move(file));
  } else {
    trust.path.clear();
  }
  trust.builtFor = key;
}

}  // namespace

QByteArray HttpResponse::header(const QByteArray& name) const {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

struct HttpClient::Impl {
  struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_slist* connectTo = nullptr;  // libcurl reads it for the whole transfer
    QByteArray body;
    HttpResponse response;
    int64_t maxBodyBytes = 0;
    char errbuf[CURL_ERROR_SIZE] = {};
    common::Completer<HttpResult> done;
    std::unique_ptr<common::Timer> timeout;
  };
  struct SocketWatch {
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
  };

  HttpClient* q;
  CURLM* multi = nullptr;
  QTimer curlTimer;
  std::map<curl_socket_t, SocketWatch> sockets;
  std::map<CURL*, std::unique_ptr<Transfer>> transfers;
  bool closing = false;

  explicit Impl(HttpClient* owner) : q(owner) {
    globalInit();
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::onSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::onTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    curlTimer.setSingleShot(true);
    QObject::connect(&curlTimer, &QTimer::timeout, q, [this] { action(CURL_SOCKET_TIMEOUT, 0); });
  }

  ~Impl() {
    while (!transfers.empty())
      finish(transfers.begin()->first, HttpError{HttpError::Kind::Closed, "HTTP client closed"});
    releasePool();
  }

  void releasePool() {
    if (!multi) return;
    curl_multi_cleanup(multi);
    multi = nullptr;
    curlTimer.stop();
    retireAllSockets();
  }

  void retireAllSockets() {
    for (auto& [fd, w] : sockets) retire(w);
    sockets.clear();
  }

  static void retire(SocketWatch& w) {
    // A notifier may be the one whose signal is running right now: let Qt delete it later.
    for (auto* n : {w.read.release(), w.write.release()}) {
      if (!n) continue;
      n->setEnabled(false);
      n->deleteLater();
    }
  }

  static int onSocket(CURL*, curl_socket_t fd, int what, void* userp, void*) {
    auto* d = static_cast<Impl*>(userp);
    if (what == CURL_POLL_REMOVE) {
      auto it = d->sockets.find(fd);
      if (it != d->sockets.end()) {
        retire(it->second);
        d->sockets.erase(it);
      }
      return 0;
    }
    auto& w = d->sockets[fd];
    auto ensure = [d, fd](std::unique_ptr<QSocketNotifier>& n, QSocketNotifier::Type type,
                          int flag) {
      if (!n) {
        n = std::make_unique<QSocketNotifier>(fd, type);
        QObject::connect(n.get(), &QSocketNotifier::activated, d->q,
                         [d, fd, flag] { d->action(fd, flag); });
      }
    };
    ensure(w.read, QSocketNotifier::Read, CURL_CSELECT_IN);
    ensure(w.write, QSocketNotifier::Write, CURL_CSELECT_OUT);
    w.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    w.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    return 0;
  }

  static int onTimer(CURLM*, long timeoutMs, void* userp) {
    auto* d = static_cast<Impl*>(userp);
    if (timeoutMs < 0)
      d->curlTimer.stop();
    else
      d->curlTimer.start(static_cast<int>(timeoutMs));
    return 0;
  }

  void action(curl_socket_t fd, int flags) {
    if (!multi) return;
    int running = 0;
    curl_multi_socket_action(multi, fd, flags, &running);
    collectFinished();
  }

  void collectFinished() {
    int left = 0;
    while (multi) {
      CURLMsg* msg = curl_multi_info_read(multi, &left);
      if (!msg) break;
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      const CURLcode code = msg->data.result;
      auto it = transfers.find(easy);
      if (it == transfers.end()) continue;
      Transfer& t = *it->second;
      if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        t.response.status = static_cast<int>(status);
        finish(easy, std::move(t.response));
      } else {
        finish(easy, HttpError{HttpError::Kind::Transport, describe(code, t.errbuf)});
      }
    }
  }

  static QString describe(CURLcode code, const char* errbuf) {
    const QString detail = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(code));
    // The whole-request limit is ours, so a time-out reported by libcurl is the connect limit.
    if (code == CURLE_OPERATION_TIMEDOUT)
      return QStringLiteral("HTTP connection timed out (%1)").arg(detail);
    return detail;
  }

  void finish(CURL* easy, HttpResult result) {
    auto it = transfers.find(easy);
    if (it == transfers.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers.erase(it);
    if (multi) curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(t->headers);
    curl_slist_free_all(t->connectTo);
    if (t->timeout) {
      // This may run inside the timer's own signal.
      t->timeout->stop();
      t->timeout.release()->deleteLater();
    }
    // Waiters resume from the event loop, never from inside libcurl's call stack (nor from the
    // client's destructor), so the application object carries the completion.
    common::postToMainThread([done = t->done, result = std::move(result)]() mutable {
      done.complete(std::move(result));
    });
    if (closing && transfers.empty()) {
      // Leave libcurl's call stack before releasing the pool.
      common::postToMainThread(
          [this] {
            if (closing && transfers.empty()) releasePool();
          },
          q);
    }
  }

  static size_t onBody(char* data, size_t size, size_t n, void* userp) {
    auto* t = static_cast<Transfer*>(userp);
    if (t->maxBodyBytes > 0 &&
        t->response.body.size() + static_cast<int64_t>(size * n) > t->maxBodyBytes) {
      return 0;  // libcurl ends the transfer with a write error
    }
    t->response.body.append(data, static_cast<qsizetype>(size * n));
    return size * n;
  }

  static size_t onHeader(char* data, size_t size, size_t n, void* userp) {
    auto* t = static_cast<Transfer*>(userp);
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * n)).trimmed();
    if (line.startsWith("HTTP/")) {
      t->response.headers.clear();  // a new response (after an interim one)
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
      t->response.headers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return size * n;
  }

  common::SharedFuture<HttpResult> start(HttpRequest req) {
    auto t = std::make_unique<Transfer>();
    auto future = t->done.future();
    CURL* easy = curl_easy_init();
    t->easy = easy;
    const QByteArray url = req.url.toUtf8();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The CA file alone where libcurl has one (it may be built with a CA folder too, holding the
    // same certificates): libcurl keeps the store it makes from a file between connections, but
    // with a folder it reads the whole bundle again for each new one, on the window's thread.
    if (hasDefaultCaFile()) curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(
        easy, CURLOPT_CONNECTTIMEOUT_MS,
        req.connectTimeoutMs > 0 ? static_cast<long>(req.connectTimeoutMs) : kConnectTimeoutMs);
    t->maxBodyBytes = req.maxBodyBytes;
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, kIdleConnectionSeconds);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errbuf);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());

    const HttpTestRouting& r = routing();
    for (const auto& entry : r.connectTo)
      t->connectTo = curl_slist_append(t->connectTo, entry.c_str());
    if (t->connectTo) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, t->connectTo);
    if (!r.extraCaFile.isEmpty()) {
      RoutedTrust& trust = routedTrust();
      std::lock_guard<std::mutex> held(trust.lock);
      refreshRoutedTrust(trust);
      if (!trust.path.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, trust.path.constData());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
      } else {
        // No file could be written: the bundle itself, parsed per connection.
        curl_blob blob{const_cast<char*>(trust.bundle.constData()),
                       static_cast<size_t>(trust.bundle.size()), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
      }
    }

    const QByteArray method = req.method.toUpper();
    // libcurl sends a request again, by itself, when a pooled connection it reused closes
    // without an answer; the service may have acted on the first copy. A write therefore goes
    // on a connection of its own, where a lost answer is reported instead of repeated.
    if (method != "GET" && method != "HEAD") curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    if (method == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else if (method != "GET") {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.constData());
    }
    if (req.body) {
      t->body = *req.body;
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
      curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, t->body.constData());
    } else if (method == "POST" || method == "PUT") {
      // An empty body still says so (Content-Length: 0); servers wait for a PUT's body otherwise.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
      curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, "");
    }
    bool hasExpect = false;
    for (const auto& [k, v] : req.headers) {
      t->headers = curl_slist_append(t->headers, (k + ": " + v).constData());
      hasExpect = hasExpect || k.compare("Expect", Qt::CaseInsensitive) == 0;
    }
    // No "Expect: 100-continue" round trip for our small bodies.
    if (!hasExpect) t->headers = curl_slist_append(t->headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);

    if (req.timeoutMs > 0) {
      t->timeout = common::TimeSource::timers().createTimer();
      t->timeout->setSingleShot(true);
      QObject::connect(t->timeout.get(), &common::Timer::timeout, q, [this, easy] {
        finish(easy, HttpError{HttpError::Kind::Timeout, QStringLiteral("Request timed out")});
      });
      t->timeout->start(req.timeoutMs);
    }

    transfers.emplace(easy, std::move(t));
    curl_multi_add_handle(multi, easy);
    ++gTransfersStarted;
    return future;
  }
};

HttpClient::HttpClient(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResult> HttpClient::send(HttpRequest request) {
  if (d->closing || !d->multi)
    co_return HttpError{HttpError::Kind::Transport, QStringLiteral("HTTP client is closed")};
  auto future = d->start(std::move(request));
  co_return co_await future.wait();
}

quint64 HttpClient::transfersStarted() { return gTransfersStarted.load(); }

void HttpClient::close() {
  if (d->closing) return;
  d->closing = true;
  if (d->transfers.empty()) d->releasePool();
}

bool HttpClient::isClosed() const { return d->closing; }
int HttpClient::inFlight() const { return static_cast<int>(d->transfers.size()); }

void HttpClient::setTestRouting(HttpTestRouting r) { routing() = std::move(r); }
const HttpTestRouting& HttpClient::testRouting() { return routing(); }

}  // namespace velmora::api
