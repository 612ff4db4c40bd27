/*
 * Runs HttpClient against small HTTPS servers living on threads of the same process, and checks
 * TLS trust, bodies, redirects, connection reuse, time-outs and shutdown. Test routing leads
 * api.velmora.test to a server's local port and names the CA file to trust, so requests keep their
 * real URLs and certificate checks. That routing belongs to the whole process, so a test sets it
 * before its first request. Most requests go through run(), which turns the event loop until the
 * result is there; tests that time out, close or destroy a client start the coroutine themselves
 * to act while it is pending.
 */
#include "app/api/http/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>

#include "app/common/time/clock.h"
#include "tests/support/event_loop.h"
#include "tools/testca/test_ca.h"

namespace velmora::api {
namespace {

using velmora::testing::processEventsUntil;

// A small HTTPS server on 127.0.0.1 with certificates from a CA made for the test.
class TlsServer {
 public:
  explicit TlsServer(const testca::Certificates& certs) {
    dir_.setAutoRemove(true);
    // The server reads its certificate and key from files when it is constructed, so they are
    // written first.
    testca::writeCertificates(certs, dir_.path().toStdString());
    const std::string d = dir_.path().toStdString();
    server_ = std::make_unique<httplib::SSLServer>((d + "/server.pem").c_str(),
                                                   (d + "/server.key").c_str());
    server_->Get("/json", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("{\"code\":0,\"agent\":\"" + req.get_header_value("X-Test") + "\"}",
                      "application/json");
      res.set_header("X-Answer", "42");
    });
    server_->Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "https://elsewhere.example/next");
    });
    // Sends back method and body in one text, such as POST:{"a":1}, so a single comparison shows
    // that both arrived.
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      res.status = 201;
      res.set_content(req.method + ":" + req.body, "text/plain");
    };
    server_->Post("/echo", echo);
    server_->Put("/echo", echo);
    server_->Delete("/echo", echo);
    // Answers with the client's own port. Two requests see the same number when they share one
    // connection.
    server_->Get("/port", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::to_string(req.remote_port), "text/plain");
    });
    // Holds the request for at most 500 x 10 ms = 5 s, or until the server is being destroyed.
    server_->Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
      for (int i = 0; i < 500 && !release_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("late", "text/plain");
    });
    // Bound before the thread starts, so the port is known here and no fixed number is needed. The
    // constructor returns only once the server is running, so a test can connect at once.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TlsServer() {
    // Set before stopping, because a /hang handler still in its loop would otherwise hold up the
    // end of the thread.
    release_ = true;
    server_->stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  // Written by the test's thread and read by a server thread, hence atomic.
  std::atomic<bool> release_{false};
};

class HttpClientTest : public ::testing::Test {
 protected:
  // One CA and one certificate serve the whole suite. The certificate names the host used in the
  // URLs, since the client checks it against that name and not against 127.0.0.1.
  static void SetUpTestSuite() {
    trusted_ = new testca::Certificates(testca::makeCertificates({"api.velmora.test"}));
    caDir_ = new QTemporaryDir();
    testca::writeCertificates(*trusted_, caDir_->path().toStdString());
  }
  static void TearDownTestSuite() {
    delete trusted_;
    delete caDir_;
    // The routing is static and would otherwise stay in force for later suites, pointing to a CA
    // file that has just been removed.
    HttpClient::setTestRouting({});
  }
  // Leads port 443 of the host to the given local port and adds the suite's CA. To be called after
  // the server is up, because its port is chosen only then.
  void route(int port) {
    HttpClient::setTestRouting(
        {{"api.velmora.test:443:127.0.0.1:" + std::to_string(port)}, caDir_->path() + "/ca.pem"});
  }

  // Sends one request and processes events until it ends. If the wait gives up, the expectation
  // fails and a Closed error is returned, so the caller still has a result to look at.
  HttpResult run(HttpClient& client, HttpRequest req) {
    std::optional<HttpResult> out;
    auto task = [&]() -> QCoro::Task<> { out = co_await client.send(std::move(req)); };
    task();
    EXPECT_TRUE(processEventsUntil([&] { return out.has_value(); }));
    return out.value_or(HttpError{HttpError::Kind::Closed, "test gave up"});
  }

  static inline testca::Certificates* trusted_ = nullptr;
  static inline QTemporaryDir* caDir_ = nullptr;
};

// Returns a reference into the given result, which therefore has to outlive it. An error is
// recorded as a test failure and an empty response stands in, so the checks that follow do not
// crash.
const HttpResponse& ok(const HttpResult& r) {
  if (auto e = std::get_if<HttpError>(&r)) ADD_FAILURE() << e->message.toStdString();
  static HttpResponse empty;
  auto p = std::get_if<HttpResponse>(&r);
  return p ? *p : empty;
}

TEST_F(HttpClientTest, SendsToTheRealHostNameOverVerifiedTls) {
  TlsServer server(*trusted_);
  route(server.port());
  HttpClient client;
  auto r = run(client, {"GET", "https://api.velmora.test/json", {{"X-Test", "yes"}}, {}, 0});
  const HttpResponse& res = ok(r);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, R"({"code":0,"agent":"yes"})");
  // The server wrote X-Answer; looking it up in lower case shows that header names are matched
  // without regard to case.
  EXPECT_EQ(res.header("x-answer"), "42");
  EXPECT_EQ(res.header("Content-Type"), "application/json");
}

TEST_F(HttpClientTest, WritesCarryTheirBodies) {
  TlsServer server(*trusted_);
  route(server.port());
  HttpClient client;
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    auto r = run(client, {method, "https://api.velmora.test/echo", {}, QByteArray("{\"a\":1}"), 0});
    EXPECT_EQ(ok(r).status, 201) << method;
    EXPECT_EQ(ok(r).body, QByteArray(method) + ":{\"a\":1}") << method;
  }
  // A write without a body still tells the server there is none to wait for.
  for (const char* method : {"POST", "PUT"}) {
    // The 10 s limit turns a server that keeps waiting for a body into a time-out error instead of
    // a test that hangs.
    auto r = run(client, {method, "https://api.velmora.test/echo", {}, std::nullopt, 10'000});
    EXPECT_EQ(ok(r).status, 201) << method;
    EXPECT_EQ(ok(r).body, QByteArray(method) + ":") << method;
  }
}

TEST_F(HttpClientTest, RedirectsAreNotFollowed) {
  TlsServer server(*trusted_);
  route(server.port());
  HttpClient client;
  // The caller gets the 302 and its Location as they came; a client that followed it would leave
  // the routed host.
  auto r = run(client, {"GET", "https://api.velmora.test/redirect", {}, {}, 0});
  EXPECT_EQ(ok(r).status, 302);
  EXPECT_EQ(ok(r).header("location"), "https://elsewhere.example/next");
}

TEST_F(HttpClientTest, ConnectionsArePooled) {
  TlsServer server(*trusted_);
  route(server.port());
  HttpClient client;
  auto first = run(client, {"GET", "https://api.velmora.test/port", {}, {}, 0});
  auto second = run(client, {"GET", "https://api.velmora.test/port", {}, {}, 0});
  EXPECT_EQ(ok(first).body, ok(second).body);
}

TEST_F(HttpClientTest, CertificateOfAnotherCaIsRefused) {
  // The host name is right and only the issuing CA differs, so the refusal must come from the
  // trust check and not from the name.
  TlsServer server(testca::makeCertificates({"api.velmora.test"}, "Someone Else"));
  route(server.port());
  HttpClient client;
  auto r = run(client, {"GET", "https://api.velmora.test/json", {}, {}, 0});
  auto* e = std::get_if<HttpError>(&r);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, HttpError::Kind::Transport);
  EXPECT_TRUE(e->message.contains("certificate", Qt::CaseInsensitive)) << e->message.toStdString();
}

// The trust store made from the extra CA is kept between connections; a stand-in that restarts
// writes a new CA under the same name, and from then on only the new one is trusted.
TEST_F(HttpClientTest, ACaRewrittenUnderTheSameNameReplacesTheOldOne) {
  const testca::Certificates first = testca::makeCertificates({"api.velmora.test"}, "First CA");
  const testca::Certificates second = testca::makeCertificates({"api.velmora.test"}, "Second CA");
  QTemporaryDir caDir;
  const QString caFile = caDir.path() + "/ca.pem";
  // Rewrites the CA file in place and moves its time ahead by the given seconds: 0 for the first
  // version, 5 for the second, so the two stamps cannot be equal.
  auto trust = [&](const testca::Certificates& certs, int secondsAhead) {
    testca::writeCertificates(certs, caDir.path().toStdString());
    // The file's time tells the versions apart even when both are written within one tick.
    QFile file(caFile);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(secondsAhead),
                                 QFileDevice::FileModificationTime));
  };
  struct Case {
    const testca::Certificates* server;
    bool accepted;
  };
  trust(first, 0);
  // Both servers run through both phases with unchanged certificates; only the trusted file
  // changes between them.
  TlsServer firstServer(first);
  TlsServer secondServer(second);
  const auto expect = [&](std::initializer_list<Case> cases, const char* phase) {
    for (const Case& c : cases) {
      const int port = c.server == &first ? firstServer.port() : secondServer.port();
      HttpClient::setTestRouting(
          {{"api.velmora.test:443:127.0.0.1:" + std::to_string(port)}, caFile});
      // A new client for each case has no pooled connection from an earlier one, so the
      // certificate is checked again under the present CA file.
      HttpClient client;
      // Two connections each: the second is made with the kept store.
      for (const auto& [method, path, status] :
           {std::tuple{"GET", "/json", 200}, std::tuple{"POST", "/echo", 201}}) {
        auto r = run(client, {method, QString("https://api.velmora.test") + path, {}, {}, 0});
        if (c.accepted) {
          EXPECT_EQ(ok(r).status, status) << phase << " " << method;
        } else {
          EXPECT_TRUE(std::holds_alternative<HttpError>(r)) << phase << " " << method;
        }
      }
    }
  };
  expect({{&first, true}, {&second, false}}, "before");
  // From here the roles are swapped: the server accepted before must be refused. A store kept from
  // the old file would still let it in.
  trust(second, 5);
  expect({{&first, false}, {&second, true}}, "after");
}

TEST_F(HttpClientTest, RefusedConnectionIsATransportError) {
  // Taken from a server that has already gone, so the port is valid but nothing listens there any
  // more.
  int freePort;
  {
    TlsServer gone(*trusted_);
    freePort = gone.port();
  }
  route(freePort);
  HttpClient client;
  auto r = run(client, {"GET", "https://api.velmora.test/json", {}, {}, 0});
  auto* e = std::get_if<HttpError>(&r);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, HttpError::Kind::Transport);
  // A refusal must not read like a time-out, although both come back as an HttpError.
  EXPECT_FALSE(e->message.contains("HTTP connection timed out"));
}

TEST_F(HttpClientTest, TheRequestTimeOutRunsInInjectedTime) {
  TlsServer server(*trusted_);
  route(server.port());
  common::VirtualTime time;
  // Installed before the client exists, so the request's 30 s run on the virtual clock. The server
  // would hold /hang for 5 real seconds at most; the test gets to the limit without waiting.
  time.install();
  HttpClient client;
  std::optional<HttpResult> out;
  HttpRequest hang{"GET", "https://api.velmora.test/hang", {}, {}, 30'000};
  auto task = [&]() -> QCoro::Task<> { out = co_await client.send(hang); };
  task();
  velmora::testing::drainEvents();
  EXPECT_FALSE(out.has_value());
  time.advanceMillis(30'000);
  ASSERT_TRUE(processEventsUntil([&] { return out.has_value(); }));
  auto* e = std::get_if<HttpError>(&*out);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, HttpError::Kind::Timeout);
  // A request that timed out is also taken off the client's count, not just reported.
  EXPECT_EQ(client.inFlight(), 0);
}

TEST_F(HttpClientTest, CloseLetsRequestsInFlightFinish) {
  TlsServer server(*trusted_);
  route(server.port());
  HttpClient client;
  std::optional<HttpResult> out;
  HttpRequest json{"GET", "https://api.velmora.test/json", {}, {}, 0};
  auto task = [&]() -> QCoro::Task<> { out = co_await client.send(json); };
  task();
  // Closing while the request is under way lets it end normally with 200. Only a request sent
  // afterwards is turned away with an error.
  client.close();
  EXPECT_TRUE(client.isClosed());
  ASSERT_TRUE(processEventsUntil([&] { return out.has_value(); }));
  EXPECT_EQ(ok(*out).status, 200);
  auto after = run(client, {"GET", "https://api.velmora.test/json", {}, {}, 0});
  EXPECT_TRUE(std::holds_alternative<HttpError>(after));
}

TEST_F(HttpClientTest, DestroyingTheClientEndsPendingRequests) {
  TlsServer server(*trusted_);
  route(server.port());
  std::optional<HttpResult> out;
  auto client = std::make_unique<HttpClient>();
  HttpRequest hang{"GET", "https://api.velmora.test/hang", {}, {}, 0};
  // The closure must outlive the coroutine it starts.
  auto task = [&]() -> QCoro::Task<> { out = co_await client->send(hang); };
  task();
  velmora::testing::drainEvents();
  // The coroutine is still waiting for /hang here. Destroying the client has to resume it with a
  // Closed error, or whoever awaits send() would wait forever.
  client.reset();
  ASSERT_TRUE(processEventsUntil([&] { return out.has_value(); }));
  // std::get throws if the result were a response, so a late answer from the server could not pass
  // for a closed request.
  EXPECT_EQ(std::get<HttpError>(*out).kind, HttpError::Kind::Closed);
}

}  // namespace
}  // namespace velmora::api
