// The bootstrap request against the operator stand-in: the sections asked, the answers stored as
// shared responses, the fallback to single requests, the key check, the 24-hour memory of an
// endpoint without the route, and the signed answer when the operator's key is pinned.
#include "tests/app/api/standin_fixture.h"

namespace velmora::api::testing {
namespace {

constexpr std::string_view kApi = si::kApiHost;
const QString kBase = QStringLiteral("https://api.velmora.test/v1");

class BootstrapTest : public ApiStandinTest {
 public:
  // trustedKey is copied from pinnedKey at the moment of the call, so a derived fixture has to
  // fill pinnedKey before SetUp() of this class runs.
  ApiSettings settings() override {
    ApiSettings s = standinSettings();
    s.configuredEndpoint = kBase;
    s.trustedKey = pinnedKey;
    return s;
  }
  void SetUp() override {
    ApiStandinTest::SetUp();
    network->restoreEndpoint();
  }
  BootstrapResult boot(bool keyCheck) { return run(client->bootstrap(keyCheck)); }
  // Parses the latest bootstrap POST in the log. With none logged it gives a null Json, so a
  // comparison fails instead of reading back() of an empty list.
  Json askedBody() {
    auto posts = logged(kApi, "/v1/bootstrap");
    return posts.empty() ? Json() : Json::parse(posts.back().body);
  }
  // Counts since the log was last cleared, so a test that expects no further request compares with
  // the old number, not with 0.
  int sent(const std::string& path) { return count(kApi, "/v1" + path); }
  // Looks into the startup window without sending anything. Keys are the method, a space and the
  // path without /v1, such as "GET /public/server".
  bool stored(const char* key) {
    return client->startupWindow().findSharedResponse(key) != nullptr;
  }
  // Compares only the end of a log line, from the "] " before the text, so whatever prefix the log
  // puts in front does not matter but anything after the text does.
  bool logLine(const QString& line) {
    for (const QString& l : network->logLines())
      if (l.endsWith("] " + line)) return true;
    return false;
  }

  QString pinnedKey;
};

TEST_F(BootstrapTest, TheSectionsAskedFollowTheTokenAndTheKeyCheck) {
  boot(false);
  EXPECT_EQ(askedBody().dump(), R"({"sections":["product","server"],"product":{}})");
  client->setToken(QString::fromStdString(tokenFor()));
  standin().requests().clear();
  boot(true);
  // The dump is compared as text, so the order of the sections counts too. Token and key check
  // together put five sections ahead of the two public ones.
  EXPECT_EQ(askedBody()["sections"].dump(),
            R"(["ed25519_pub","user","member","bonus","notices_unread","product","server"])");
}

TEST_F(BootstrapTest, AnsweredSectionsAnswerTheStartupRequests) {
  client->setToken(QString::fromStdString(tokenFor()));
  EXPECT_TRUE(boot(true).keyVerified);
  for (const SharedKey& k : bootstrapSectionNames()) EXPECT_TRUE(stored(k.key)) << k.key;
  RequestOptions auth;
  auth.requiresAuth = true;
  auto member = run(client->requestJson("/member", "GET", auth));
  auto servers = run(client->requestJson("/public/server"));
  EXPECT_EQ(member.code, 0);
  EXPECT_TRUE(member.data && member.data->contains("usage"));
  EXPECT_TRUE(servers.data && servers.data->contains("servers"));
  // Counts every request to the host, so a key document or a single startup request sent besides
  // the POST would show up here as well.
  EXPECT_EQ(count(kApi), 1) << "only the bootstrap went out";
}

TEST_F(BootstrapTest, ASectionThatFailedIsFetchedOnItsOwn) {
  // The fault works once. The failed section in the bootstrap answer has to use it up, because the
  // single request that follows is expected to succeed and be stored.
  fault(std::string(kApi), "GET", "/v1/public/server", si::limited(si::statusFault(500), 1));
  EXPECT_TRUE(boot(false).keyVerified);
  EXPECT_TRUE(stored("POST /public/product"));
  ASSERT_TRUE(waitForCount(kApi, "/v1/public/server", 1));
  // boot() can return while the single requests are still running; their answers are checked only
  // when none is pending.
  ASSERT_TRUE(processEventsUntil([&] { return client->pendingRequests() == 0; }));
  EXPECT_TRUE(stored("GET /public/server")) << "the single request became the shared answer";
  run(client->requestJson("/public/server"));
  EXPECT_EQ(sent("/public/server"), 1);
}

TEST_F(BootstrapTest, AMissingRouteIsRememberedForADay) {
  // Virtual time stands still between the moment the memory is written and the reading of the
  // clock below, so the expiry can be compared to the millisecond.
  useVirtualTime();
  fault(std::string(kApi), "POST", "/v1/bootstrap", si::statusFault(404));
  EXPECT_TRUE(boot(false).keyVerified);
  ASSERT_TRUE(processEventsUntil([&] { return client->pendingRequests() == 0; }));
  EXPECT_EQ(sent("/public/product"), 1);
  EXPECT_EQ(sent("/public/server"), 1);
  const qint64 now = common::TimeSource::clock().nowMillis();
  auto memory = network->loadBootstrapUnsupported();
  // The stored value is the time the memory ends, not the time it was made: now plus 24 x
  // 3,600,000 ms.
  EXPECT_EQ(memory[kBase], now + 86'400'000);
  EXPECT_TRUE(logLine("[Bootstrap] " + kBase + " has no bootstrap route - remembered for 24 h"));

  // After 23 of the 24 hours the memory still holds. The count stays at 1 because it includes the
  // first POST, the one that got the 404.
  time->advanceMillis(23 * 3'600'000LL);
  boot(false);
  EXPECT_EQ(sent("/bootstrap"), 1) << "the next start skips the POST";
  ASSERT_TRUE(processEventsUntil([&] { return client->pendingRequests() == 0; }));
  // 23 h + 2 h = 25 h, one hour past the end. Expiry is judged when the memory is read, and the
  // stored entry is left in place.
  time->advanceMillis(2 * 3'600'000LL);
  EXPECT_FALSE(network->isBootstrapUnsupported(kBase)) << "expired";
  EXPECT_TRUE(store->containsKey(prefs::kBootstrapUnsupported)) << "kept until the next remember";
  boot(false);
  EXPECT_EQ(sent("/bootstrap"), 2);
}

TEST_F(BootstrapTest, AMemoryImplausiblyFarAheadIsDropped) {
  const qint64 now = common::TimeSource::clock().nowMillis();
  // A memory is written for 24 h at most, so one that ends 25 h ahead cannot come from the present
  // clock. Loading still returns it and filters only the text entry, hence size 1; the bootstrap
  // is what drops it, and then asks the endpoint again.
  Json memory = {{kBase.toStdString(), now + 25 * 3'600'000LL}, {"https://x/v1", "junk"}};
  store->setString(prefs::kBootstrapUnsupported, QString::fromStdString(memory.dump()));
  EXPECT_EQ(network->loadBootstrapUnsupported().size(), 1u) << "non-integer entries are dropped";
  boot(false);
  EXPECT_TRUE(logLine(
      "[Bootstrap] Dropping a \"no bootstrap\" memory that ends implausibly far in the future"));
  EXPECT_EQ(sent("/bootstrap"), 1);
  // The entry may still be in the store when boot() returns, so its removal is waited for.
  ASSERT_TRUE(
      processEventsUntil([&] { return !store->containsKey(prefs::kBootstrapUnsupported); }));
  // Valid JSON that is not an object reads as an empty memory instead of failing.
  store->setString(prefs::kBootstrapUnsupported, "[1,2]");
  EXPECT_TRUE(network->loadBootstrapUnsupported().empty());
}

TEST_F(BootstrapTest, ADeadBootstrapFallsBackToTheKeyDocumentWithFourSeconds) {
  useVirtualTime();
  client->setToken(QString::fromStdString(tokenFor()));
  fault(std::string(kApi), "POST", "/v1/bootstrap", si::holdFault());
  // Started without waiting for the end, because the test has to move the clock while the POST is
  // open. waitForHeld() makes sure the POST has arrived before the 8 s pass.
  auto& first = start(client->bootstrap(true));
  ASSERT_TRUE(waitForHeld(1));
  time->advanceMillis(8'000);  // the POST gets no answer
  ASSERT_TRUE(processEventsUntil([&] { return first.done(); }));
  EXPECT_TRUE(first.value->keyVerified);
  // The client keeps the dead endpoint in this set, which is why the second bootstrap below sends
  // no POST.
  EXPECT_TRUE(client->bootstrapFailedBases().contains(kBase));
  ASSERT_TRUE(processEventsUntil([&] { return client->pendingRequests() == 0; }));
  // The seven sections the POST asked for go out as seven single requests, each exactly once.
  for (const char* path : {"/user", "/member", "/bonus", "/notices/unread-count", "/public/product",
                           "/public/server", "/ed25519.pub"})
    EXPECT_EQ(sent(path), 1) << path;

  // Within this process the dead endpoint is not asked again (so nothing was dead in this call:
  // the key document gets its 8 s); when it fails, everything is cleared and the check fails.
  client->startupWindow().clearAllResponses();
  // The shared responses of the first round are gone by now, so they cannot answer the second, and
  // with the key document held the check has nothing to verify.
  fault(std::string(kApi), "GET", "/v1/ed25519.pub", si::holdFault());
  auto& second = start(client->bootstrap(true));
  // Held requests add up: the POST of the first round is still the first, the key document is the
  // second.
  ASSERT_TRUE(waitForHeld(2));
  // One millisecond short of 8,000 the check must still be waiting. The idle time lets an end that
  // came too early show itself before the last millisecond is added.
  time->advanceMillis(7'999);
  idleFor(100);
  EXPECT_FALSE(second.done());
  time->advanceMillis(1);
  ASSERT_TRUE(processEventsUntil([&] { return second.done(); }));
  EXPECT_FALSE(second.value->keyVerified);
  EXPECT_EQ(sent("/bootstrap"), 1);
  EXPECT_EQ(client->startupWindow().size(), 0);
}

TEST_F(BootstrapTest, TheMissingRouteIsRememberedOnlyWhenTheKeyVerifies) {
  // 405 counts as a missing route just as 404 does. The memory also needs a verified key, so the
  // 503 on the key document keeps it from being written.
  fault(std::string(kApi), "POST", "/v1/bootstrap", si::statusFault(405));
  fault(std::string(kApi), "GET", "/v1/ed25519.pub", si::statusFault(503));
  EXPECT_FALSE(boot(true).keyVerified);
  EXPECT_FALSE(store->containsKey(prefs::kBootstrapUnsupported));
  // Only the key fault is lifted. The POST still gets its 405, and this time the memory is stored.
  standin().faults().remove(std::string(kApi), "GET", "/v1/ed25519.pub");
  EXPECT_TRUE(boot(true).keyVerified);
  EXPECT_TRUE(network->isBootstrapUnsupported(kBase));
}

TEST_F(BootstrapTest, ATokenChangeWhileThePostIsOnItsWayDropsTheUserSections) {
  client->setToken(QString::fromStdString(tokenFor()));
  fault(std::string(kApi), "POST", "/v1/bootstrap", si::delayFault(300));
  auto& b = start(client->bootstrap(false));
  // Once the POST is in the log, its body and token are settled; the 300 ms delay leaves room to
  // change the token before the answer arrives.
  ASSERT_TRUE(waitForCount(kApi, "/v1/bootstrap", 1));
  client->setToken(QString::fromStdString(tokenFor("admin@velmora.test")));
  ASSERT_TRUE(processEventsUntil([&] { return b.done(); }));
  for (const char* key : {"POST /user", "GET /member", "GET /bonus", "GET /notices/unread-count"})
    EXPECT_FALSE(stored(key)) << key;
  // The public sections do not depend on the token, so they are kept from the same answer.
  EXPECT_TRUE(stored("POST /public/product"));
  EXPECT_TRUE(stored("GET /public/server"));
  ASSERT_TRUE(processEventsUntil([&] { return client->pendingRequests() == 0; }));
  EXPECT_EQ(sent("/member"), 0) << "not fired under a token the bootstrap did not see";
}

TEST_F(BootstrapTest, WithoutABaseUrlNothingIsSent) {
  // These settings name no endpoint, so the bootstrap ends with a failed key check instead of
  // building a request.
  NetworkManager empty(standinSettings());
  ApiClient bare(empty);
  EXPECT_FALSE(run(bare.bootstrap(true)).keyVerified);
  EXPECT_EQ(count(kApi), 0);
}

class PinnedKeyTest : public BootstrapTest {
 public:
  void SetUp() override {
    pinnedKey = QString::fromStdString(standin().signingKey().publicKeyBase64());
    BootstrapTest::SetUp();
  }
};

TEST_F(PinnedKeyTest, OnlyASignedAnswerStandsInForTheStartupRequests) {
  EXPECT_TRUE(boot(true).keyVerified);
  EXPECT_TRUE(stored("GET /public/server"));
  EXPECT_EQ(sent("/ed25519.pub"), 0) << "the signed section carried the key";

  // The same shape of answer, but not the bytes the operator signed.
  client->startupWindow().clearAllResponses();
  standin().requests().clear();
  // Well-formed and successful in every status, so only the signature can give it away. Its server
  // list is empty, which the last check uses to tell it from the real one.
  const std::string forged =
      R"({"code":0,"message":"ok","data":{"sections":{"server":{"status":200,"body":{"code":0,"data":{"servers":[]}}}}}})";
  fault(std::string(kApi), "POST", "/v1/bootstrap", si::textFault(200, forged, "application/json"));
  EXPECT_TRUE(boot(true).keyVerified) << "the key document itself still verifies";
  EXPECT_TRUE(logLine("[Bootstrap] Answer signature did not verify - ignoring it"));
  EXPECT_EQ(sent("/ed25519.pub"), 1);
  ASSERT_TRUE(processEventsUntil([&] { return client->pendingRequests() == 0; }));
  EXPECT_EQ(sent("/public/server"), 1) << "fetched on its own instead";
  auto servers = run(client->requestJson("/public/server"));
  // A list with entries can only come from the single request, not from the forged answer.
  EXPECT_FALSE(servers.data->at("servers").empty());
}

TEST_F(PinnedKeyTest, AnotherKeyFailsTheCheck) {
  ApiSettings s = network->settings();
  s.trustedKey = QString(43, 'B') + "=";
  network->setSettings(s);
  EXPECT_FALSE(boot(true).keyVerified);
  EXPECT_FALSE(run(network->verifyEndpoint(kBase)));
  // A failed key check leaves no shared responses behind, so later requests cannot be answered
  // from an endpoint that did not verify.
  EXPECT_EQ(client->startupWindow().size(), 0);
}

}  // namespace
}  // namespace velmora::api::testing
