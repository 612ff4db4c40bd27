// The operator stand-in seen through the client's own transport: real HTTPS to 127.0.0.1, the
// real host names routed there, TLS checked against the stand-in's CA.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "app/api/http/http_client.h"
#include "tests/support/event_loop.h"
#include "tools/operator-standin/hosts.h"
#include "tools/operator-standin/route_sets.h"
#include "tools/operator-standin/signing_key.h"
#include "tools/operator-standin/standin.h"

namespace velmora::standin {
namespace {

using api::HttpClient;
using api::HttpError;
using api::HttpRequest;
using api::HttpResponse;
using api::HttpResult;
using velmora::testing::processEventsUntil;
using PlainJson = nlohmann::json;

// The result arrives through `out`, so callers drop the returned task and watch the optional
// instead. The request is taken by value and lives in the coroutine across the wait; `client` and
// `out` are only borrowed and must outlive it.
QCoro::Task<> sendInto(HttpClient& client, HttpRequest req, std::optional<HttpResult>* out) {
  QCoro::Task<HttpResult> pending = client.send(req);
  *out = co_await pending;
}

// A request in flight; it must stay alive until `out` is set.
struct Call {
  std::optional<HttpResult> out;
  bool done() const { return out.has_value(); }
};

// The path must bring its own leading slash.
QString url(std::string_view host, std::string_view path) {
  return QString::fromStdString("https://" + std::string(host) + std::string(path));
}

std::optional<PlainJson> parse(const QByteArray& body) {
  // The last argument turns exceptions off: bad or empty input gives a discarded value, which
  // becomes nullopt here. That lets a test assert that a body is not JSON.
  PlainJson j = PlainJson::parse(body.constData(), body.constData() + body.size(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

// The routing is static and so shared by the clients of the process. Call this after start(): with
// port 0 there is no port to route to before then.
void route(const OperatorStandin& standin, const std::string& caFile) {
  HttpClient::setTestRouting({standin.connectTo(), QString::fromStdString(caFile)});
}

class StandinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir();
    standin_ = new OperatorStandin({dir_->path().toStdString() + "/state", 0});
    standin_->start();
    route(*standin_, standin_->caPath());
  }
  static void TearDownTestSuite() {
    HttpClient::setTestRouting({});
    delete standin_;
    delete dir_;
  }
  void SetUp() override {
    standin_->reset();
    client_ = std::make_unique<HttpClient>();
  }
  void TearDown() override {
    // A test that stopped at a failed assertion may leave a request held; it is let go while the
    // client still exists.
    standin_->releaseHeld();
    client_.reset();
  }

  // The optional sits on the heap, so the address given to the coroutine stays valid when
  // ownership passes to the caller.
  std::unique_ptr<Call> start(HttpRequest req) {
    auto call = std::make_unique<Call>();
    sendInto(*client_, std::move(req), &call->out);
    return call;
  }
  // Turns the asynchronous call into a blocking one by running the event loop until the answer is
  // in. On a timeout the test is marked failed and gets a Closed error, so its later checks have a
  // value to look at.
  HttpResult send(HttpRequest req) {
    auto call = start(std::move(req));
    EXPECT_TRUE(processEventsUntil([&] { return call->done(); }));
    return call->out.value_or(HttpError{HttpError::Kind::Closed, "test gave up"});
  }
  HttpResult get(std::string_view host, std::string_view path, api::HttpHeaders headers = {}) {
    return send({"GET", url(host, path), std::move(headers), {}, 0});
  }
  HttpResult post(std::string_view host, std::string_view path, const std::string& body,
                  api::HttpHeaders headers = {}) {
    return send({"POST", url(host, path), std::move(headers), QByteArray::fromStdString(body), 0});
  }

  // An error is recorded as a failure and an empty response stands in for it, so a chain such as
  // `ok(r).status` fails without crashing. The reference points into `r`: it holds for a temporary
  // only until the end of the full expression.
  static const HttpResponse& ok(const HttpResult& r) {
    if (auto e = std::get_if<HttpError>(&r)) ADD_FAILURE() << e->message.toStdString();
    static const HttpResponse none;
    auto p = std::get_if<HttpResponse>(&r);
    return p ? *p : none;
  }
  // A body that does not parse fails the test and yields a null value.
  static PlainJson json(const HttpResult& r) {
    auto j = parse(ok(r).body);
    if (!j) ADD_FAILURE() << "not JSON: " << ok(r).body.toStdString();
    return j.value_or(PlainJson());
  }
  static api::HttpHeaders bearer(const std::string& token) {
    return {{"Authorization", QByteArray::fromStdString("Bearer " + token)}};
  }

  static inline QTemporaryDir* dir_ = nullptr;
  static inline OperatorStandin* standin_ = nullptr;
  std::unique_ptr<HttpClient> client_;
};

// Every line of a pool must be a seed: base64 of a DNS label naming an API host we serve.
void expectSeedPool(const QByteArray& body) {
  const std::string text = body.toStdString();
  std::istringstream lines(text);
  std::string line;
  int seeds = 0;
  while (std::getline(lines, line)) {
    std::string label;
    // An assertion in a helper leaves only the helper; the calling test goes on with its next
    // source.
    ASSERT_TRUE(base64Decode(line, &label)) << line;
    EXPECT_TRUE(std::regex_match(label, std::regex("^[A-Za-z0-9-]{1,63}$"))) << label;
    HostRole role;
    EXPECT_TRUE(roleOf(seedHost(label), &role)) << label;
    ++seeds;
  }
  // An empty body would pass the loop without a single check; the count catches that and a cut-off
  // pool.
  EXPECT_EQ(seeds, static_cast<int>(std::size(kPoolSeeds)));
}

TEST_F(StandinTest, EveryDiscoverySourceAnswersAsTheClientReadsIt) {
  struct Source {
    std::string name;
    std::string host;
    std::string path;
  };
  const std::string raw = "/" + std::string(kCodeHostOrg) + "/" + std::string(kCodeHostRepo);
  std::vector<Source> pools = {
      {"raw file", std::string(kCodeHostRawHost), raw + "/master/api/endpoint.txt"},
      {"raw file, refs/heads", std::string(kCodeHostRawHost),
       raw + "/refs/heads/master/api/endpoint.txt"},
      {"CDN", std::string(kCdnMirrorHost), "/gh/tarnwickvaultline/assets@master/api/endpoint.txt"},
  };
  // A mirror takes the complete URL of the raw file as its path, after one slash.
  for (std::string_view m : kMirrorHosts)
    pools.push_back({"mirror " + std::string(m), std::string(m), "/" + rawPoolUrl()});
  for (const Source& s : pools) {
    SCOPED_TRACE(s.name);
    const HttpResult r = get(s.host, s.path);
    EXPECT_EQ(ok(r).status, 200);
    expectSeedPool(ok(r).body);
  }

  // The short link is not followed: its "location" names the raw file, which holds the pool.
  const HttpResult link = get(kShortLinkHost, kShortLinkPath);
  EXPECT_EQ(ok(link).status, 301);
  const QByteArray location = ok(link).header("location");
  EXPECT_EQ(location.toStdString(), defaultShortLinkLocation());
  // The client hands back the redirect as it is, so the test makes the second request itself from
  // the header's value.
  const HttpResult followed = send({"GET", QString::fromUtf8(location), {}, {}, 0});
  EXPECT_EQ(ok(followed).status, 200);
  expectSeedPool(ok(followed).body);

  // The trace is key=value lines with the location, data centre and caller address.
  const HttpResult trace = get(kCdnTraceHost, kCdnTracePath);
  EXPECT_EQ(ok(trace).status, 200);
  const std::string t = ok(trace).body.toStdString();
  // The newlines on both sides pin a whole line: "ip=" inside a longer key, or a longer value,
  // does not match.
  for (const char* line : {"\nip=203.0.113.24\n", "\nloc=DE\n", "\ncolo=FRA\n"})
    EXPECT_NE(t.find(line), std::string::npos) << line;

  // Unknown files are missing everywhere, and a mirror only fronts the raw host.
  EXPECT_EQ(ok(get(kCodeHostRawHost, raw + "/master/api/other.txt")).status, 404);
  // A mirror asked for a foreign host refuses with 403, which sets it apart from the 404 of a
  // missing file.
  EXPECT_EQ(ok(get(kMirrorHosts[0], "/https://elsewhere.velmora.test/x/y/z/w")).status, 403);
}

TEST_F(StandinTest, DiscoveryContentCanBeChanged) {
  // An empty location switches the link off: the answer is 404 with no header, not a redirect to
  // nowhere.
  standin_->discovery().setShortLinkLocation("");
  EXPECT_EQ(ok(get(kShortLinkHost, kShortLinkPath)).status, 404);
  EXPECT_TRUE(ok(get(kShortLinkHost, kShortLinkPath)).header("location").isEmpty());

  // The text is served exactly as given, even when it is no pool. This step reads it through the
  // CDN and the next one through a mirror, which shows that both draw on the same content.
  standin_->discovery().setSeedPool("# not a pool\n");
  EXPECT_EQ(ok(get(kCdnMirrorHost, "/gh/tarnwickvaultline/assets@master/api/endpoint.txt")).body,
            "# not a pool\n");
  standin_->discovery().setSeedPool(std::nullopt);
  EXPECT_EQ(ok(get(kMirrorHosts[2], "/" + rawPoolUrl())).status, 404);

  standin_->discovery().setTraceBody("ip=198.51.100.7\n");
  EXPECT_EQ(ok(get(kCdnTraceHost, kCdnTracePath)).body, "ip=198.51.100.7\n");
}

TEST_F(StandinTest, EveryApiHostServesTheKeyDocument) {
  int apiHosts = 0;
  for (const HostInfo& h : allHosts()) {
    if (h.role != HostRole::Api && h.role != HostRole::RetiredApi) continue;
    SCOPED_TRACE(h.name);
    const HttpResult r = get(h.name, "/v1/ed25519.pub");
    // A retired host still answers over TLS, but with 404 for the key, so a client has to reject
    // it by status and not by a failed connection.
    if (h.role == HostRole::RetiredApi) {
      EXPECT_EQ(ok(r).status, 404);
      continue;
    }
    ++apiHosts;
    EXPECT_EQ(ok(r).status, 200);
    const PlainJson doc = json(r);
    // What the client's key-document test accepts.
    EXPECT_EQ(doc["code"], 0);
    EXPECT_TRUE(doc.contains("message") && !doc["message"].is_null());
    ASSERT_TRUE(doc["data"].is_object());
    // Compared with the key in use by this process, so a well-formed document with some other key
    // fails.
    EXPECT_EQ(doc["data"]["key"], standin_->signingKey().publicKeyBase64());
    EXPECT_EQ(doc["data"]["id"], standin_->signingKey().keyId());
  }
  // The default host, four pool hosts but the retired one, and three fallbacks.
  EXPECT_EQ(apiHosts, 1 + 3 + 3);
}

// A large server list names each node address many times: the stand-in still serves (its
// certificate names each address once) and the client's handshake still fits.
TEST(StandinLargeListTest, FiveThousandServersOnSharedNodesAreServed) {
  QTemporaryDir dir;
  OperatorStandin standin({dir.path().toStdString() + "/state", 0});
  // The list is replaced before start(), so that the certificate and listeners are made for the
  // large list.
  standin.model().change([](OperatorState& st) {
    // A copy, because clearing the list would otherwise take away the nodes to build from.
    const std::vector<ServerNode> seeded = st.servers;
    st.servers.clear();
    for (int i = 0; i < 5000; ++i) {
      // The modulo walks the seeded nodes again and again, so addresses repeat while ids (100000
      // to 104999) and city names stay distinct.
      ServerNode n = seeded[static_cast<size_t>(i) % seeded.size()];
      n.id = 100000 + i;
      n.city = n.city + " " + std::to_string(i);
      st.servers.push_back(std::move(n));
    }
  });
  standin.start();
  route(standin, standin.caPath());
  HttpClient client;
  std::optional<HttpResult> out;
  sendInto(client, {"GET", url(kApiHost, "/v1/ed25519.pub"), {}, {}, 0}, &out);
  EXPECT_TRUE(processEventsUntil([&] { return out.has_value(); }));
  HttpClient::setTestRouting({});
  ASSERT_TRUE(out.has_value());
  const auto* response = std::get_if<HttpResponse>(&*out);
  // The message is built only when the check fails; std::get would throw if `out` held a response.
  ASSERT_NE(response, nullptr) << std::get<HttpError>(*out).message.toStdString();
  EXPECT_EQ(response->status, 200);
}

TEST_F(StandinTest, BootstrapAnswersEachSectionAsItsOwnRouteAndIsSigned) {
  // The session is opened in the model directly, so this test does not depend on a login route.
  const std::string token = standin_->model().openSession(10001);
  PlainJson asked = PlainJson::array();
  for (const BootstrapSection& s : kBootstrapSections) asked.push_back(s.name);
  const HttpResult r =
      post(kApiHost, "/v1/bootstrap",
           PlainJson{{"sections", asked}, {"product", PlainJson::object()}}.dump(), bearer(token));
  ASSERT_EQ(ok(r).status, 200);
  const PlainJson answer = json(r);
  EXPECT_EQ(answer["code"], 0);
  const PlainJson& sections = answer["data"]["sections"];
  // Each section is compared with what its own route answers to the same token, so the two ways to
  // the same data cannot drift apart.
  for (const BootstrapSection& s : kBootstrapSections) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(sections.contains(s.name));
    EXPECT_EQ(sections[s.name]["status"], 200);
    const std::string path = std::string("/v1") + s.path;
    // The section table names the method. Among the POST routes, only product is sent an empty
    // JSON object; the others get no body.
    const HttpResult own =
        std::string(s.method) == "GET"
            ? get(kApiHost, path, bearer(token))
            : post(kApiHost, path, std::string(s.name) == "product" ? "{}" : "", bearer(token));
    // Both sides are parsed first, so spacing and the order of keys do not matter here; the
    // signature below is what covers the exact bytes.
    EXPECT_EQ(sections[s.name]["body"], json(own));
  }
  // A glance at the data itself: the member's servers, products and unread notices.
  EXPECT_GE(sections["server"]["body"]["data"]["servers"].size(), 10u);
  EXPECT_EQ(sections["product"]["body"]["data"]["products"].size(), 4u);
  EXPECT_EQ(sections["notices_unread"]["body"]["data"]["unread_count"], 3);
  EXPECT_EQ(sections["member"]["body"]["data"]["status"], "active");

  // The signature covers the exact body and verifies with the key the API serves.
  const std::string served = json(get(kApiHost, "/v1/ed25519.pub"))["data"]["key"];
  const std::string signature = ok(r).header(kSignatureHeader).toStdString();
  const std::string body = ok(r).body.toStdString();
  EXPECT_EQ(ok(r).header(kKeyIdHeader).toStdString(), standin_->signingKey().keyId());
  EXPECT_TRUE(SigningKey::verify(served, body, signature));
  std::string tampered = body;
  // In `"code":0` the digit is at offset 7, so exactly one byte changes and the body becomes
  // `"code":1`, still valid JSON. The search needs the body written without spaces.
  tampered[tampered.find("\"code\":0") + 7] = '1';
  EXPECT_FALSE(SigningKey::verify(served, tampered, signature));
}

TEST_F(StandinTest, BootstrapWithoutTokenAndWithAFailingSection) {
  // The fault is set on the server route, not on bootstrap, and still shows in that one section:
  // sections pass through the same fault rules as the routes.
  standin_->faults().set({"", "GET", "/v1/public/server", statusFault(500)});
  const HttpResult r = post(kApiHost, "/v1/bootstrap",
                            R"({"sections":["user","member","product","server"],"product":{}})");
  const PlainJson sections = json(r)["data"]["sections"];
  // Without a token the private sections are refused one by one, while the public ones and the
  // answer as a whole still come through.
  EXPECT_EQ(sections["user"]["status"], 401);
  EXPECT_EQ(sections["member"]["status"], 401);
  EXPECT_EQ(sections["product"]["status"], 200);
  EXPECT_EQ(sections["server"]["status"], 500);
  EXPECT_FALSE(sections.contains("ed25519_pub"));  // not asked

  EXPECT_EQ(ok(post(kApiHost, "/v1/bootstrap", "not json")).status, 400);
}

// The switches, one at a time, on one route; each goes off again.
TEST_F(StandinTest, FaultsSwitchOnAndOff) {
  const std::string path = "/v1/public/server";
  // The check that a fault is really gone: status and body must both be the route's own again.
  auto normal = [&] {
    const HttpResult r = get(kApiHost, path);
    EXPECT_EQ(ok(r).status, 200);
    EXPECT_EQ(json(r)["code"], 0);
  };
  struct Case {
    const char* name;
    Fault fault;
    std::function<void(const HttpResult&)> expect;
  };
  // Each case pairs a fault with what the client must see. The first four still give a response,
  // changed in status, body or both; only the drop ends as an error with no response.
  const Case cases[] = {
      {"status", statusFault(503),
       [](const HttpResult& r) {
         EXPECT_EQ(ok(r).status, 503);
         EXPECT_EQ(json(r)["code"], 0);  // the body stays the route's
       }},
      {"non-JSON body", bodyFault(Fault::Body::NonJson),
       [](const HttpResult& r) {
         EXPECT_EQ(ok(r).status, 200);
         EXPECT_FALSE(parse(ok(r).body));
       }},
      {"JSON array body", bodyFault(Fault::Body::JsonArray),
       [](const HttpResult& r) {
         auto j = parse(ok(r).body);
         ASSERT_TRUE(j);
         EXPECT_TRUE(j->is_array());
       }},
      {"status and text", textFault(404, "gone"),
       [](const HttpResult& r) {
         EXPECT_EQ(ok(r).status, 404);
         EXPECT_EQ(ok(r).body, "gone");
       }},
      {"drop", dropFault(),
       [](const HttpResult& r) {
         auto* e = std::get_if<HttpError>(&r);
         ASSERT_NE(e, nullptr);
         // A dropped connection has to reach the caller as a transport error, not as a response
         // with an odd status.
         EXPECT_EQ(e->kind, HttpError::Kind::Transport);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin_->faults().set({std::string(kApiHost), "GET", path, c.fault});
    // Asked twice, since a fault without a limit must not wear off after its first use.
    c.expect(get(kApiHost, path));
    c.expect(get(kApiHost, path));                                // stays on
    EXPECT_EQ(ok(get(kApiHost, "/v1/ed25519.pub")).status, 200);  // other routes unaffected
    standin_->faults().clear();
    normal();
  }

  // A counted fault goes off by itself.
  standin_->faults().set({"", "", path, limited(statusFault(502), 2)});
  EXPECT_EQ(ok(get(kApiHost, path)).status, 502);
  EXPECT_EQ(ok(get(kApiHost, path)).status, 502);
  normal();
  EXPECT_TRUE(standin_->faults().rules().empty());
}

TEST_F(StandinTest, DelayedAndHeldRequestsAnswerLater) {
  for (const Fault& f : {delayFault(1000), holdFault()}) {
    SCOPED_TRACE(f.hold ? "hold" : "delay");
    // Both rounds share one test and so one reset; without this, front() in the second round would
    // be the first round's request.
    standin_->requests().clear();
    standin_->faults().set({"", "", "/v1/public/server", f});
    // Uses start() and not send(), which would wait for the very answer that is being kept back.
    auto call = start({"GET", url(kApiHost, "/v1/public/server"), {}, {}, 0});
    ASSERT_TRUE(processEventsUntil([&] { return !standin_->requests().entries().empty(); }));
    // Arrived, not answered: while the server still shows it pending, nothing can have reached
    // the client (no events ran since).
    EXPECT_EQ(standin_->requests().entries().front().outcome, "pending");
    EXPECT_FALSE(call->done());
    if (f.hold) {
      // The request is logged before it counts as held, so this second wait is needed before
      // releasing; otherwise releaseHeld() could find nothing.
      ASSERT_TRUE(processEventsUntil([&] { return standin_->heldCount() == 1; }));
      // Gives a wrongly sent answer the chance to arrive, so that the next check means something.
      velmora::testing::drainEvents();
      EXPECT_FALSE(call->done());
      EXPECT_EQ(standin_->releaseHeld(), 1);
    }
    ASSERT_TRUE(processEventsUntil([&] { return call->done(); }));
    EXPECT_EQ(ok(*call->out).status, 200);
    // The log entry made on arrival is updated in place: "pending" becomes "answered".
    EXPECT_EQ(standin_->requests().entries().front().outcome, "answered");
    standin_->faults().clear();
  }
}

TEST_F(StandinTest, RefusedHostClosesNewAndOpenConnections) {
  const std::string host = seedHost("north");
  // This first answer matters: it leaves an open connection, which the refusal must close as well.
  EXPECT_EQ(ok(get(host, "/v1/ed25519.pub")).status, 200);  // a pooled connection now exists
  standin_->faults().setRefused(host, true);
  for (int i = 0; i < 2; ++i) {  // on the pooled link, then on a fresh one
    const HttpResult r = get(host, "/v1/ed25519.pub");
    auto* e = std::get_if<HttpError>(&r);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, HttpError::Kind::Transport);
    // A timeout has the same kind as a closed connection, so only the message shows that the
    // refusal came at once.
    EXPECT_FALSE(e->message.contains("HTTP connection timed out"));
  }
  bool sawRefusal = false;
  // One refused entry is enough; the loop does not ask which of the two attempts left it.
  for (const LoggedRequest& e : standin_->requests().entries(host))
    sawRefusal = sawRefusal || e.outcome == "refused";
  EXPECT_TRUE(sawRefusal);
  EXPECT_EQ(ok(get(kApiHost, "/v1/ed25519.pub")).status, 200);  // other hosts still answer

  // Shows that the refusal can be lifted, and that the client recovers with a new connection.
  standin_->faults().setRefused(host, false);
  EXPECT_EQ(ok(get(host, "/v1/ed25519.pub")).status, 200);
}

TEST_F(StandinTest, RequestLogRecordsWhatWasSent) {
  const HttpResult r = send({"POST",
                             url(kApiHost, "/v1/public/product?lang=de"),
                             {{"X-Room-Id", "room-1"}, {"Content-Type", "application/json"}},
                             QByteArray("{}"),
                             0});
  EXPECT_EQ(ok(r).status, 200);
  // The path is matched without its query, which the entry keeps in a field of its own.
  const auto entries = standin_->requests().entries(std::string(kApiHost), "/v1/public/product");
  ASSERT_EQ(entries.size(), 1u);
  const LoggedRequest& e = entries.front();
  EXPECT_EQ(e.method, "POST");
  EXPECT_EQ(e.query, "lang=de");
  EXPECT_EQ(e.body, "{}");
  EXPECT_EQ(e.status, 200);
  EXPECT_EQ(e.outcome, "answered");
  // Matches the name exactly, including case, and gives an empty string for a header that is not
  // there; the REMOTE_ADDR check rests on that.
  auto header = [&](const std::string& name) {
    for (const auto& [k, v] : e.headers)
      if (k == name) return v;
    return std::string();
  };
  EXPECT_EQ(header("X-Room-Id"), "room-1");
  EXPECT_EQ(header("Host"), std::string(kApiHost));
  EXPECT_EQ(header("REMOTE_ADDR"), "");  // only what the client sent

  // The same entry through the control host; the control call itself is not logged.
  const PlainJson listed =
      json(get(kControlHost, "/_control/requests?host=api.velmora.test&path=/v1/public/*"));
  // The `*` in the path stands for the rest of it, so the product route is found by its prefix.
  ASSERT_EQ(listed["requests"].size(), 1u);
  EXPECT_EQ(listed["requests"][0]["body"], "{}");
  EXPECT_EQ(listed["requests"][0]["query"], "lang=de");
  // Still one entry although the control host has been called since.
  EXPECT_EQ(standin_->requests().entries().size(), 1u);
}

TEST_F(StandinTest, ControlHostDrivesTheSwitches) {
  // The method is given as "get" and must still match a GET request.
  const PlainJson set = json(post(
      kControlHost, "/_control/faults",
      R"({"host":"api.velmora.test","method":"get","path":"/v1/member","status":418,"body":"json_array"})"));
  EXPECT_EQ(set["rules"].size(), 1u);
  // Sent without a token: the fault's 418 wins over the 401 the route gives once the fault is
  // deleted.
  const HttpResult faulted = get(kApiHost, "/v1/member");
  EXPECT_EQ(ok(faulted).status, 418);
  EXPECT_TRUE(json(faulted).is_array());

  // An unknown body kind is turned down instead of being stored as a fault that does nothing.
  EXPECT_EQ(ok(post(kControlHost, "/_control/faults", R"({"body":"sideways"})")).status, 400);
  EXPECT_EQ(ok(send({"DELETE", url(kControlHost, "/_control/faults"), {}, {}, 0})).status, 200);
  EXPECT_EQ(ok(get(kApiHost, "/v1/member")).status, 401);  // the route again: no token

  // A session for a script, then the user's own data.
  const PlainJson session =
      json(post(kControlHost, "/_control/sessions", R"({"email":"demo@velmora.test"})"));
  const std::string token = session["token"];
  const PlainJson member = json(get(kApiHost, "/v1/member", bearer(token)));
  EXPECT_EQ(member["data"]["status"], "active");
  EXPECT_GT(member["data"]["usage"]["cap_bytes"].get<int64_t>(), 0);

  // Refusal and discovery content.
  EXPECT_EQ(ok(send({"PUT",
                     url(kControlHost, "/_control/refused"),
                     {},
                     QByteArray(R"({"host":"trace.velmora.test","refused":true})"),
                     0}))
                .status,
            200);
  // A refused host gives no response at all, so the result holds the error alternative.
  EXPECT_TRUE(std::holds_alternative<HttpError>(get(kCdnTraceHost, kCdnTracePath)));
  EXPECT_EQ(ok(send({"PUT",
                     url(kControlHost, "/_control/discovery"),
                     {},
                     QByteArray(R"({"short_link_location":"https://elsewhere.velmora.test/p"})"),
                     0}))
                .status,
            200);
  EXPECT_EQ(ok(get(kShortLinkHost, kShortLinkPath)).header("location"),
            "https://elsewhere.velmora.test/p");
  // The port in the state is the one really bound, as the suite asked for port 0.
  EXPECT_EQ(json(get(kControlHost, "/_control/state"))["port"], standin_->port());
}

TEST_F(StandinTest, NodeListenersAreNamedInTheDescriptionAndSwitchedByTheControlHost) {
  // Every server address has a listener, every zone that is a DNS label a zone host on it.
  const PlainJson state = json(get(kControlHost, "/_control/state"));
  const auto entries = state["probe_connect_to"].get<std::vector<std::string>>();
  auto routed = [&](const std::string& host) {
    return std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
      return e.rfind(host + ":443:127.0.0.1:", 0) == 0;
    });
  };
  EXPECT_TRUE(routed("tyo1.nodes.velmora.test"));
  EXPECT_TRUE(routed("japan_auto.zones.velmora.test"));
  // A space cannot stand in a DNS label, so this zone gets no host, while the underscore in the
  // zone above is accepted.
  EXPECT_FALSE(routed("united states_auto.zones.velmora.test"));

  const PlainJson set = json(send({"PUT",
                                   url(kControlHost, "/_control/nodes"),
                                   {},
                                   QByteArray(R"({"host":"tyo1.nodes.velmora.test",
                                                  "mode":"silent_handshake","delay_ms":40})"),
                                   0}));
  const auto& nodes = set["nodes"];
  const auto tokyo = std::find_if(nodes.begin(), nodes.end(), [](const PlainJson& n) {
    return n["host"] == "tyo1.nodes.velmora.test";
  });
  // Stops here if the node is missing, because the next lines dereference the iterator.
  ASSERT_NE(tokyo, nodes.end());
  EXPECT_EQ((*tokyo)["mode"], "silent_handshake");
  EXPECT_EQ((*tokyo)["delay_ms"], 40);
  // The same switch read from inside the process: the control host changed the real behaviour, not
  // just its own listing.
  EXPECT_EQ(standin_->nodes().behaviour("tyo1.nodes.velmora.test").mode,
            standin::NodeMode::SilentHandshake);
  // The two mistakes are told apart: a known node with an unknown mode is 400, an unknown node
  // 404.
  EXPECT_EQ(ok(send({"PUT",
                     url(kControlHost, "/_control/nodes"),
                     {},
                     QByteArray(R"({"host":"tyo1.nodes.velmora.test","mode":"sideways"})"),
                     0}))
                .status,
            400);
  EXPECT_EQ(ok(send({"PUT",
                     url(kControlHost, "/_control/nodes"),
                     {},
                     QByteArray(R"({"host":"nowhere.velmora.test"})"),
                     0}))
                .status,
            404);
  // Deleting names no node and puts the changed one back to normal.
  EXPECT_EQ(ok(send({"DELETE", url(kControlHost, "/_control/nodes"), {}, {}, 0})).status, 200);
  EXPECT_EQ(standin_->nodes().behaviour("tyo1.nodes.velmora.test").mode, standin::NodeMode::Normal);
}

TEST_F(StandinTest, UnknownHostsAndRoutes) {
  EXPECT_EQ(ok(get(kApiHost, "/v1/no-such-route")).status, 404);
  // The error body repeats the status as its `code`.
  EXPECT_EQ(json(get(kApiHost, "/v1/no-such-route"))["code"], 404);
  // The route exists but takes POST, hence 405 and not 404.
  EXPECT_EQ(ok(get(kApiHost, "/v1/bootstrap")).status, 405);
  EXPECT_EQ(ok(get(kShortLinkHost, "/other")).status, 404);
}

// The program: one line on standard output, standin.json for scripts, a clean stop on SIGTERM,
// and the key, data and sessions kept in the state folder across runs.
TEST(StandinProgramTest, RunsStopsAndKeepsItsStateAcrossRuns) {
  // The folder, key and token live outside the loop: the second run starts a new process on what
  // the first one left.
  QTemporaryDir dir;
  const QString state = dir.path() + "/state";
  std::string publicKey;
  std::string token;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    QProcess proc;
    proc.start(VELMORA_STANDIN_EXE, {"--port", "0", "--state-dir", state});
    ASSERT_TRUE(proc.waitForStarted());
    ASSERT_TRUE(proc.waitForReadyRead(20000));
    // The line is the signal that the program is ready. The test reads standin.json right after
    // it, so the file must be complete before the line is printed.
    const std::string line = proc.readLine().trimmed().toStdString();
    std::smatch m;
    // The whole line must match, and the group captures the port the system chose.
    ASSERT_TRUE(std::regex_match(line, m, std::regex("listening on 127\\.0\\.0\\.1:(\\d+)")))
        << line;
    const int port = std::stoi(m[1]);

    std::ifstream in(state.toStdString() + "/standin.json");
    const PlainJson described = PlainJson::parse(in);
    EXPECT_EQ(described["port"], port);
    const std::string ca = described["ca"];
    ASSERT_TRUE(std::filesystem::exists(ca));
    // The CA is new on every start; the client caches a CA bundle by its file name.
    const std::string caCopy = dir.path().toStdString() + "/ca-" + std::to_string(run) + ".pem";
    std::filesystem::copy_file(ca, caCopy);
    std::vector<std::string> connectTo;
    for (const auto& e : described["connect_to"]) connectTo.push_back(e);
    HttpClient::setTestRouting({connectTo, QString::fromStdString(caCopy)});

    HttpClient client;
    // The fixture's helpers are not available here. A failed or unreadable answer becomes a null
    // value, which the comparisons below then reject.
    auto fetch = [&](const std::string& path, api::HttpHeaders headers = {}) {
      std::optional<HttpResult> out;
      sendInto(client, {"GET", url(kApiHost, path), std::move(headers), {}, 0}, &out);
      EXPECT_TRUE(processEventsUntil([&] { return out.has_value(); }));
      auto* res = out ? std::get_if<HttpResponse>(&*out) : nullptr;
      return res ? parse(res->body).value_or(PlainJson()) : PlainJson();
    };
    const std::string key = fetch("/v1/ed25519.pub")["data"]["key"];
    // The description names the key in two places, and both must agree with the one served over
    // HTTPS.
    EXPECT_EQ(key, described["public_key"]["key"]);
    EXPECT_EQ(key, described["ed25519_public_key"]);
    if (run == 0) {
      publicKey = key;
      std::optional<HttpResult> out;
      sendInto(client,
               {"POST",
                url(kControlHost, "/_control/sessions"),
                {},
                QByteArray(R"({"email":"demo@velmora.test"})"),
                0},
               &out);
      ASSERT_TRUE(processEventsUntil([&] { return out.has_value(); }));
      token = parse(std::get<HttpResponse>(*out).body).value()["token"];
    } else {
      // The second process must load the stored key; a newly made one would differ.
      EXPECT_EQ(key, publicKey);
    }
    // A session opened in the first run still holds in the second.
    const api::HttpHeaders auth = {{"Authorization", QByteArray::fromStdString("Bearer " + token)}};
    EXPECT_EQ(fetch("/v1/member", auth)["data"]["status"], "active");

    // terminate() sends SIGTERM. A process that dies of the signal is reported as CrashExit, so
    // NormalExit with code 0 proves that the program caught it and shut down by itself.
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);
    // Nothing but the one line reaches standard output (no tokens, no request lines).
    EXPECT_TRUE(proc.readAllStandardOutput().trimmed().isEmpty());
  }
  // Later tests in this process must not be routed to the stopped program.
  HttpClient::setTestRouting({});
}

}  // namespace
}  // namespace velmora::standin
