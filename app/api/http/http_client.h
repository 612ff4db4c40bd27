// The platform HTTP client: libcurl's multi interface driven by the Qt event loop.
//
// One client is one connection pool. Connections are reused across requests, an idle pooled
// connection is closed after 45 s, and establishing a connection fails after 10 s with a transport
// error whose message contains "HTTP connection timed out". Redirects are never followed and TLS
// is always verified. The whole-request time-out runs on the app's (injectable) timers, so tests
// can let it expire in virtual time.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace velmora::api {

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
  QByteArray method = "GET";  // GET, POST, PUT, DELETE (sent as given)
  QString url;
  HttpHeaders headers;
  std::optional<QByteArray> body;
  // Whole-request limit (connect, send, wait, read); 0 = none.
  int64_t timeoutMs = 0;
  // Limit for establishing the connection; 0 = the client's own (10 s).
  int64_t connectTimeoutMs = 0;
  // A body that grows past this many bytes ends the request with a transport error; 0 = none.
  int64_t maxBodyBytes = 0;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;  // names as received
  QByteArray body;
  // First header of that name, compared without case; empty when absent.
  QByteArray header(const QByteArray& name) const;
};

struct HttpError {
  enum class Kind {
    Timeout,    // the request's own time-out ran out
    Transport,  // socket, DNS, TLS or protocol failure, or a connection time-out
    Closed,     // the client was destroyed while the request was pending
  };
  Kind kind = Kind::Transport;
  QString message;
};

using HttpResult = std::variant<HttpResponse, HttpError>;

// Settings for tests and the demo build: send real host names to 127.0.0.1 and trust an extra CA
// besides the system's. Production builds leave them empty.
struct HttpTestRouting {
  // "HOST:PORT:CONNECT-HOST:CONNECT-PORT", as libcurl's connect-to option takes them.
  std::vector<std::string> connectTo;
  QString extraCaFile;  // PEM file added to the system bundle
  // Trust the extra CA alone, without the system bundle: for the demo build and benchmarks,
  // whose every host is the stand-in (parsing the system bundle costs ~15 ms per connection).
  bool extraCaOnly = false;
};

class HttpClient : public QObject {
  Q_OBJECT
 public:
  explicit HttpClient(QObject* parent = nullptr);
  ~HttpClient() override;  // pending requests end with Kind::Closed

  QCoro::Task<HttpResult> send(HttpRequest request);

  // Closes without force: requests in flight finish, then the pool is released. New requests
  // after close() fail at once.
  void close();
  bool isClosed() const;
  int inFlight() const;

  // Requests handed to the transport by every client of the process so far. Tests that move
  // virtual time stop when a request goes out and wait for it to arrive before moving on.
  static quint64 transfersStarted();

  static void setTestRouting(HttpTestRouting routing);
  static const HttpTestRouting& testRouting();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace velmora::api
