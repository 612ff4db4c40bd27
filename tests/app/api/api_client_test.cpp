// The request pipeline against the operator stand-in: headers, the token rule, answers of any
// status, bodies that are not JSON objects, character sets, time-outs, the quick retry and the
// back-off, the writes that are never repeated, and what reaches the log.
#include <QRegularExpression>

#include "app/api/demo_routing.h"
#include "tests/app/api/standin_fixture.h"
#include "tools/testca/test_ca.h"

namespace velmora::api::testing {
namespace {

constexpr std::string_view kApi = si::kApiHost;

// Fixture whose client has a configured endpoint. The endpoint is restored after the base set-up
// has run; NoBaseUrlIsRaisedToTheCaller shows what a request does when neither step was taken.
class ClientTest : public ApiStandinTest {
 protected:
  ApiSettings settings() override {
    ApiSettings s = standinSettings();
    s.configuredEndpoint = QStringLiteral("https://api.velmora.test");
    return s;
  }
  void SetUp() override {
    ApiStandinTest::SetUp();
    network->restoreEndpoint();
  }

  ApiResponse<Json> call(const QString& path, const QString& method = "GET",
                         RequestOptions o = {}) {
    return run(client->requestJson(path, method, std::move(o)));
  }

  // Header names are compared without regard to case, and the first match wins. The marker for a
  // missing header keeps it distinct from one sent with an empty value.
  static std::string header(const si::LoggedRequest& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
      if (QString::fromStdString(k).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
        return v;
    return "<absent>";
  }
  int refusals() {
    int n = 0;
    for (const auto& r : logged(kApi))
      if (r.outcome == "refused") ++n;
    return n;
  }
};

TEST_F(ClientTest, EveryRequestCarriesTheClientHeaders) {
  client->setToken(QStringLiteral("tok-1"));
  client->applyRoomId();
  // Either flag alone is enough to attach the token. The last case has a token set but asks for
  // none, so the header must be missing.
  struct Case {
    bool requiresAuth, sendToken, global;
    std::string authorization, routeMode;
  } cases[] = {
      {true, false, false, "Bearer tok-1", "smart"},
      {false, true, true, "Bearer tok-1", "global"},
      {false, false, false, "<absent>", "smart"},
  };
  for (const auto& c : cases) {
    // The log is emptied for each case, so the size check below counts this request alone.
    standin().requests().clear();
    client->setRouteModeGlobal(c.global);
    RequestOptions o;
    o.requiresAuth = c.requiresAuth;
    o.sendToken = c.sendToken;
    // The lower-case name tests that an extra header replaces a default one even when the spelling
    // differs in case.
    o.headers = {{"X-Extra", "1"}, {"accept", "text/plain"}};
    call("/public/server?page=1", "GET", o);
    auto seen = logged(kApi, "/v1/public/server");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].query, "page=1");
    EXPECT_EQ(header(seen[0], "Authorization"), c.authorization);
    EXPECT_EQ(header(seen[0], "X-Route-Mode"), c.routeMode);
    EXPECT_EQ(header(seen[0], "X-Platform"), "windows");
    EXPECT_EQ(header(seen[0], "X-Room-Id"), "ZGVtby1yb29tLWlkLWZvci10aGUtc3RhbmQtaW4hISE=");
    EXPECT_EQ(header(seen[0], "Content-Type"), "application/json");
    EXPECT_EQ(header(seen[0], "Accept"), "text/plain");  // the extra header replaced it
    EXPECT_EQ(header(seen[0], "X-Extra"), "1");
  }
}

// A request that requires a token is answered with 401 by the client itself, without contacting
// the service. The callback counter runs across both calls, so staying at 1 shows that an internal
// request does not report the missing token.
TEST_F(ClientTest, WithoutATokenNothingIsSent) {
  int callbacks = 0;
  client->setUnauthorizedCallback([&] { ++callbacks; });
  RequestOptions o;
  o.requiresAuth = true;
  auto r = call("/member", "GET", o);
  EXPECT_EQ(r.code, 401);
  EXPECT_EQ(r.message, "Authentication required");
  EXPECT_EQ(callbacks, 1);
  o.internal = true;
  call("/member", "GET", o);
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(count(kApi), 0);
}

TEST_F(ClientTest, AnswersAreReadWhateverTheirStatus) {
  // The code in the envelope wins over the HTTP status, so a 500 carrying code 7 yields 7, while
  // an unreadable body yields 500 even under status 502. The byte 0xE9 is a letter in Latin-1 but
  // incomplete in UTF-8, so the same body tells the character set rules apart.
  struct Case {
    const char* name;
    si::Fault fault;
    qint64 code;
    QString message;  // exact, or the prefix when it ends in "*"
  } cases[] = {
      {"status 500 with an envelope",
       si::textFault(500, R"({"code":7,"message":"boom"})", "application/json"), 7, "boom"},
      {"not JSON", si::bodyFault(si::Fault::Body::NonJson, 502), 500,
       "Invalid response format from server"},
      {"JSON array", si::bodyFault(si::Fault::Body::JsonArray), 500, "Unexpected error: *"},
      {"empty body", si::bodyFault(si::Fault::Body::Empty), 500,
       "Invalid response format from server"},
      {"named Latin-1",
       si::textFault(200, "{\"code\":0,\"message\":\"caf\xe9\"}",
                     "application/json; charset=ISO-8859-1"),
       0, QStringLiteral("caf\u00e9")},
      {"text without a set reads Latin-1",
       si::textFault(200, "{\"code\":0,\"message\":\"caf\xe9\"}", "text/plain"), 0,
       QStringLiteral("caf\u00e9")},
      {"unknown set reads Latin-1",
       si::textFault(200, "{\"code\":0,\"message\":\"caf\xe9\"}",
                     "application/json; charset=x-none"),
       0, QStringLiteral("caf\u00e9")},
      {"JSON without a set reads UTF-8",
       si::textFault(200, "{\"code\":0,\"message\":\"caf\xc3\xa9\"}", "application/json"), 0,
       QStringLiteral("caf\u00e9")},
      {"JSON with bad UTF-8",
       si::textFault(200, "{\"code\":0,\"message\":\"caf\xe9\"}", "application/json"), 500,
       "Invalid response format from server"},
      {"code that is not an integer", si::textFault(200, R"({"code":"0"})", "application/json"),
       500, "Unexpected error: *"},
      // Far deeper than any real answer: refused before it is read, never followed.
      {"nested ten thousand levels",
       si::textFault(
           200, "{\"code\":0,\"data\":" + std::string(10000, '[') + std::string(10000, ']') + "}",
           "application/json"),
       500, "Invalid response format from server"},
      {"a number out of range", si::textFault(200, R"({"code":1e400})", "application/json"), 500,
       "Invalid response format from server"},
  };
  for (const auto& c : cases) {
    // Clears the previous case's fault and count, since each case uses the same path.
    standin().reset();
    fault(std::string(kApi), "GET", "/v1/probe", c.fault);
    auto r = call("/probe");
    EXPECT_EQ(r.code, c.code) << c.name;
    // The star is cut off before comparing, which leaves the wording that follows the prefix free
    // to vary.
    if (c.message.endsWith('*'))
      EXPECT_TRUE(r.message.startsWith(c.message.chopped(1)))
          << c.name << ": " << r.message.toStdString();
    else
      EXPECT_EQ(r.message, c.message) << c.name;
    // An answer that arrived is final, however malformed; retries are for attempts that got no
    // answer.
    EXPECT_EQ(count(kApi, "/v1/probe"), 1) << c.name << ": no retry";
  }
}

// A format failure in the parser gives the same message as an unreadable body, while other
// exceptions keep their own text. Both parsers throw without looking at the data, which has to be
// present for them to be called at all.
TEST_F(ClientTest, ParserFailuresAndDataAbsence) {
  fault(std::string(kApi), "GET", "/v1/probe",
        si::textFault(200, R"({"code":0,"data":{"when":"not a date"}})", "application/json"));
  auto formatFailure = run(client->request<int>(
      "/probe", [](const Json&) -> int { throw FormatException("bad date"); }));
  EXPECT_EQ(formatFailure.code, 500);
  EXPECT_EQ(formatFailure.message, "Invalid response format from server");
  auto otherFailure = run(client->request<int>(
      "/probe", [](const Json&) -> int { throw std::runtime_error("wrong shape"); }));
  EXPECT_EQ(otherFailure.message, "Unexpected error: wrong shape");

  standin().reset();
  fault(std::string(kApi), "GET", "/v1/probe",
        si::textFault(200, R"({"code":0,"data":null})", "application/json"));
  // Null data counts as absent: the parser is skipped and the answer still succeeds with code 0,
  // so callers must check the data separately from the code.
  bool parsed = false;
  auto none = run(client->request<int>("/probe", [&](const Json&) {
    parsed = true;
    return 1;
  }));
  EXPECT_EQ(none.code, 0);
  EXPECT_FALSE(none.data);
  EXPECT_FALSE(parsed);
}

TEST_F(ClientTest, UnsupportedMethodAndBodies) {
  auto patch = call("/probe", "PATCH");
  EXPECT_EQ(patch.code, 500);
  // The start and the end are tested apart, leaving room for wording between them. The count of
  // zero shows that the method is rejected before anything is sent.
  EXPECT_TRUE(patch.message.startsWith("Unexpected error: "));
  EXPECT_TRUE(patch.message.endsWith("Unsupported HTTP method: PATCH"));
  EXPECT_EQ(count(kApi), 0);

  RequestOptions o;
  o.body = Json{{"serial", "a b"}, {"n", 1}};
  // The method is given in lower case and must go out in upper case.
  call("/device/1", "delete", o);
  auto seen = logged(kApi, "/v1/device/1");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "DELETE");
  // Keys are expected in the order they were inserted, serial before n, so the serialiser must not
  // sort them.
  EXPECT_EQ(seen[0].body, R"({"serial":"a b","n":1})");
  call("/public/server");
  EXPECT_EQ(logged(kApi, "/v1/public/server").at(0).body, "");
}

TEST_F(ClientTest, NoBaseUrlIsRaisedToTheCaller) {
  auto s = standinSettings();
  NetworkManager empty(s);
  ApiClient bare(empty);
  // Started by hand instead of through call, because the failure arrives as an error on the
  // pending operation and not as a response with a code.
  auto& p = start(bare.requestJson("/public/server"));
  ASSERT_TRUE(processEventsUntil([&] { return p.done(); }));
  ASSERT_TRUE(p.error);
  EXPECT_NE(p.error->find("Velmora client not initialized"), std::string::npos);
}

// Four attempts of 30 seconds with waits of 2, 4 and 6 seconds between them make 132 seconds of
// virtual time. The final count of four also shows that a time-out gets no quick retry, unlike a
// refused connection.
TEST_F(ClientTest, ATimeOutOnEveryAttemptBacksOffTwoFourSixSeconds) {
  useVirtualTime();
  fault(std::string(kApi), "GET", "/v1/probe", si::holdFault());
  auto& p = start(client->requestJson("/probe"));
  ASSERT_TRUE(waitForHeld(1));
  time->advanceMillis(30'000);  // the first attempt runs out of time
  for (int wait : {2000, 4000, 6000}) {
    // Lets the client handle the time-out and begin its wait before the clock moves; otherwise the
    // steps below would not measure the back-off from its start.
    drainEvents();
    const int before = count(kApi, "/v1/probe");
    // Stops one millisecond short, then idles in real time so that an attempt made too early has a
    // chance to show up in the count.
    time->advanceMillis(wait - 1);
    idleFor(150);
    EXPECT_EQ(count(kApi, "/v1/probe"), before) << "no attempt before " << wait << " ms";
    time->advanceMillis(1);
    ASSERT_TRUE(waitForCount(kApi, "/v1/probe", before + 1)) << "attempt after " << wait;
    // Times out the attempt just made, which starts the next, longer wait.
    time->advanceMillis(30'000);
  }
  ASSERT_TRUE(processEventsUntil([&] { return p.done(); }));
  EXPECT_EQ(p.value->code, 408);
  EXPECT_EQ(p.value->message, "Request timeout");
  EXPECT_EQ(count(kApi, "/v1/probe"), 4);
  ASSERT_TRUE(network->lastFailure());
  EXPECT_EQ(network->lastFailure()->reason, DiscoveryFailureReason::serverUnreachable);
  EXPECT_EQ(network->lastFailure()->detail, "Request timeout after 4 attempts");
}

// The first attempt and the quick retry both happen without the clock moving, giving two refusals;
// the three back-offs bring the total to five.
TEST_F(ClientTest, ARefusedConnectionIsRetriedAtOnceOnAFreshClientThenBacksOff) {
  useVirtualTime();
  // Kept from before the failure, so that the replaced client can still be compared and asked
  // whether it was retired.
  auto first = sharedHttpClient();
  refuse(kApi);
  auto& p = start(client->requestJson("/probe"));
  // The client has taken the failure once nothing is in flight on the pooled client.
  auto failed = [&](int n) { return refusals() == n && sharedHttpClient()->inFlight() == 0; };
  ASSERT_TRUE(processEventsUntil([&] { return failed(2); }));
  idleFor(150);
  EXPECT_EQ(refusals(), 2) << "the quick retry happens once";
  EXPECT_NE(sharedHttpClient(), first) << "the pooled client was replaced";
  EXPECT_TRUE(first->isRetired());
  // The back-off attempts that follow must leave this client in place.
  const auto second = sharedHttpClient();
  for (int wait : {2000, 4000, 6000}) {
    const int before = refusals();
    time->advanceMillis(wait - 1);
    idleFor(100);
    EXPECT_EQ(refusals(), before);
    time->advanceMillis(1);
    ASSERT_TRUE(processEventsUntil([&] { return failed(before + 1); })) << wait;
  }
  ASSERT_TRUE(processEventsUntil([&] { return p.done(); }));
  EXPECT_EQ(p.value->code, -1);
  EXPECT_TRUE(p.value->message.startsWith("Network error: "));
  EXPECT_EQ(sharedHttpClient(), second) << "only the first failure drops the pool";
  ASSERT_TRUE(network->lastFailure());
  EXPECT_EQ(network->lastFailure()->reason, DiscoveryFailureReason::noNetwork);
  // The prefix, with its trailing space, is 15 characters long, so the recorded detail is the bare
  // cause.
  EXPECT_EQ(network->lastFailure()->detail, p.value->message.mid(15));
}

TEST_F(ClientTest, WritesThatWouldTakeEffectTwiceAreNeverRepeated) {
  useVirtualTime();
  client->setToken(QString::fromStdString(tokenFor()));
  refuse(kApi);
  // Both method and path decide: PUT on the wallet is sent once but POST on it is repeated, and
  // reading orders is repeated while creating one is not. The ticket rule also covers paths below
  // it, such as /ticket/12.
  struct Case {
    const char* method;
    const char* path;
    bool repeated;
  } cases[] = {
      {"POST", "/order", false},         {"POST", "/payment", false},  {"PUT", "/wallet", false},
      {"POST", "/ticket", false},        {"PUT", "/ticket/12", false}, {"POST", "/bonus", false},
      {"POST", "/admin/notices", false}, {"POST", "/device", true},    {"GET", "/order", true},
      {"POST", "/wallet", true},
  };
  for (const auto& c : cases) {
    standin().requests().clear();
    RequestOptions o;
    o.requiresAuth = true;
    o.body = Json{{"x", 1}};
    auto& p = start(client->requestJson(c.path, c.method, o));
    if (!c.repeated) {
      ASSERT_TRUE(processEventsUntil([&] { return p.done(); })) << c.path;
      EXPECT_EQ(p.value->code, -1) << c.path;
      // One refusal means that neither the quick retry nor a back-off attempt took place.
      EXPECT_EQ(refusals(), 1) << c.method << " " << c.path;
    } else {
      // The quick retry, then one attempt after each back-off; time moves only once the
      // attempt before has been refused.
      auto refused = [&](int n) { return refusals() == n && sharedHttpClient()->inFlight() == 0; };
      ASSERT_TRUE(processEventsUntil([&] { return refused(2); })) << c.path;
      EXPECT_FALSE(p.done());
      for (int wait : {2000, 4000, 6000}) {
        const int before = refusals();
        time->advanceMillis(wait);
        ASSERT_TRUE(processEventsUntil([&] { return refused(before + 1); })) << c.path;
      }
      ASSERT_TRUE(processEventsUntil([&] { return p.done(); })) << c.path;
      // First attempt, quick retry and three back-off attempts.
      EXPECT_EQ(refusals(), 5) << c.path;
    }
  }
  standin().reset();
  standin().requests().clear();
  fault(std::string(kApi), "POST", "/v1/order", si::holdFault());
  RequestOptions o;
  o.requiresAuth = true;
  auto& order = start(client->requestJson("/order", "POST", o));
  ASSERT_TRUE(waitForHeld(1));
  time->advanceMillis(30'000);
  ASSERT_TRUE(processEventsUntil([&] { return order.done(); }));
  EXPECT_EQ(order.value->code, 408);
  // Ten seconds is well past the first wait of two, so a scheduled repeat would have been sent by
  // now.
  time->advanceMillis(10'000);
  idleFor(150);
  EXPECT_EQ(count(kApi, "/v1/order"), 1);

  // A connection that closes without an answer after it was reused is one that libcurl sends a
  // request again on, by itself: a write the service took before the line went down would be
  // made twice. Writes go on a connection of their own.
  standin().reset();
  auto& warm = start(client->requestJson("/order", "GET", o));  // leaves a pooled connection
  ASSERT_TRUE(processEventsUntil([&] { return warm.done(); }));
  standin().requests().clear();
  fault(std::string(kApi), "POST", "/v1/order", si::dropFault());
  auto& lost = start(client->requestJson("/order", "POST", o));
  ASSERT_TRUE(processEventsUntil([&] { return lost.done(); }));
  EXPECT_EQ(lost.value->code, -1);
  idleFor(150);
  // The log was cleared after the warm-up request, so a count of one covers the client's own
  // retries as well as a resend by libcurl.
  EXPECT_EQ(count(kApi, "/v1/order"), 1);
}

// Both methods get the same 401 from the service, so the method alone explains the difference in
// the callback. This is narrower than the missing-token case, where a GET also calls it. An
// internal POST stays silent too.
TEST_F(ClientTest, OnlyPostMemberAnsweringUnauthorisedCallsTheCallback) {
  int callbacks = 0;
  client->setUnauthorizedCallback([&] { ++callbacks; });
  client->setToken(QStringLiteral("not-a-session"));
  for (const char* method : {"GET", "POST"})
    fault(std::string(kApi), method, "/v1/member",
          si::textFault(401, R"({"code":401,"message":"Unauthorized"})", "application/json"));
  RequestOptions o;
  o.requiresAuth = true;
  auto get = call("/member", "GET", o);
  EXPECT_EQ(get.code, 401);
  EXPECT_EQ(callbacks, 0);
  auto post = call("/member", "POST", o);
  EXPECT_EQ(post.code, 401);
  EXPECT_EQ(callbacks, 1);
  o.internal = true;
  call("/member", "POST", o);
  EXPECT_EQ(callbacks, 1);
}

TEST_F(ClientTest, ACertificateFromAnotherCaIsRefused) {
  // The certificate names the same host but has a different issuer, so the host name cannot be the
  // reason for the refusal.
  QTemporaryDir other;
  testca::writeCertificates(testca::makeCertificates({"api.velmora.test"}, "Someone Else"),
                            other.path().toStdString());
  routeToStandin(other.path() + "/ca.pem");
  auto r = call("/public/server");
  EXPECT_EQ(r.code, -1);
  EXPECT_TRUE(r.message.contains("certificate", Qt::CaseInsensitive)) << r.message.toStdString();
  EXPECT_FALSE(run(network->verifyEndpoint(QStringLiteral("https://api.velmora.test/v1"))));
  // Going back to the default routing must make the same endpoint verify, which ties the failure
  // above to the CA file.
  routeToStandin();
  EXPECT_TRUE(run(network->verifyEndpoint(QStringLiteral("https://api.velmora.test/v1"))));
}

// Everything written to the log while signing in, on success and on failure.
QStringList* gCaptured = nullptr;
// Qt takes a plain function as message handler, so the destination list has to come from a global.
// While that pointer is null, messages are dropped.
void capture(QtMsgType, const QMessageLogContext& ctx, const QString& message) {
  if (gCaptured) gCaptured->append(QString::fromUtf8(ctx.category) + ": " + message);
}

TEST_F(ClientTest, TokensPasswordsAndSignInAnswersNeverReachTheLog) {
  QStringList lines;
  gCaptured = &lines;
  auto previous = qInstallMessageHandler(capture);
  useVirtualTime();
  client->setToken(QStringLiteral("tok-SECRET-1"));
  RequestOptions o;
  o.sendToken = true;
  o.body = Json{{"email", "demo@velmora.test"}, {"password", "pw-SECRET-2"}};
  // One attempt for each answer keeps the sequence short and avoids waiting through back-offs.
  o.maxRetries = 0;
  // The answers cover success, a refusal that still carries a token, an unreadable body and a
  // time-out, since each may be logged differently.
  const si::Fault answers[] = {
      si::textFault(200, R"({"code":0,"message":"ok","data":{"token":"resp-SECRET-3"}})",
                    "application/json"),
      si::textFault(401, R"({"code":401,"message":"bad","data":{"token":"resp-SECRET-3"}})",
                    "application/json"),
      si::bodyFault(si::Fault::Body::NonJson, 500),
      si::holdFault(),
  };
  for (const auto& f : answers) {
    standin().reset();
    fault(std::string(kApi), "POST", "/v1/auth/login", f);
    auto& p = start(client->requestJson("/auth/login", "POST", o));
    if (f.hold) {
      // Time moves only once the request is held.
      ASSERT_TRUE(waitForHeld(1));
      // The limit of 40 seconds leaves room for the 30-second time-out.
      ASSERT_TRUE(advanceUntil([&] { return p.done(); }, 40'000));
    } else {
      ASSERT_TRUE(processEventsUntil([&] { return p.done(); }));
    }
  }
  network->log("a discovery line");
  // The earlier handler goes back before the pointer is cleared, and both happen while the local
  // list still exists.
  qInstallMessageHandler(previous);
  gCaptured = nullptr;
  // The network manager keeps lines of its own, so they are searched together with what went
  // through Qt.
  const QStringList everything = lines + network->logLines();
  // Guards the search below, which an empty log would pass without proving anything.
  EXPECT_FALSE(everything.filter("failed with code").isEmpty()) << "failures are logged";
  // The token, the password and the token in the answers all contain SECRET, so one search covers
  // the three; the other two words catch a logged header.
  for (const char* secret : {"SECRET", "Authorization", "Bearer"})
    EXPECT_TRUE(everything.filter(secret).isEmpty()) << everything.join('\n').toStdString();
}

}  // namespace
}  // namespace velmora::api::testing

namespace velmora::api::testing {
namespace {

TEST(DemoStandInTest, TheStandInsDescriptionNamesItsPortCaAndKey) {
  si::OperatorStandin& s = sharedStandin();
  const QString folder = QString::fromStdString(s.stateDir());
  auto described = readDemoStandIn(folder);
  ASSERT_TRUE(described);
  EXPECT_EQ(described->port, s.port());
  EXPECT_EQ(described->caFile, QString::fromStdString(s.caPath()));
  EXPECT_EQ(described->publicKey, QString::fromStdString(s.signingKey().publicKeyBase64()));
  QTemporaryDir empty;
  EXPECT_FALSE(readDemoStandIn(empty.path()));
}

}  // namespace
}  // namespace velmora::api::testing
