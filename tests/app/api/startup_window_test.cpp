// The start-up window: which requests share, how long a shared answer lasts, what a write or a
// new token forgets, the gate, and the failure memory of fast start-up requests.
#include "tests/app/api/standin_fixture.h"

namespace velmora::api::testing {
namespace {

constexpr std::string_view kApi = si::kApiHost;

// The key joins the upper-cased method and the path, so "post" gives "POST /user" while "GET
// /user" has none. An empty object counts as no body; {"page": 2} or a query string rules sharing
// out.
TEST(StartupKeysTest, OnlySevenRequestsWithoutABodyShare) {
  struct Case {
    const char* method;
    const char* path;
    std::optional<Json> body;
    std::optional<QString> key;
  } cases[] = {
      {"GET", "/member", std::nullopt, QStringLiteral("GET /member")},
      {"post", "/user", std::nullopt, QStringLiteral("POST /user")},
      {"POST", "/public/product", Json::object(), QStringLiteral("POST /public/product")},
      {"GET", "/ed25519.pub", std::nullopt, QStringLiteral("GET /ed25519.pub")},
      {"GET", "/member?x=1", std::nullopt, std::nullopt},
      {"GET", "/user", std::nullopt, std::nullopt},
      {"POST", "/public/product", Json{{"page", 2}}, std::nullopt},
      {"POST", "/device", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StartupWindow::cacheKeyFor(c.method, c.path, c.body), c.key) << c.path;
}

class WindowTest : public ApiStandinTest {
 protected:
  ApiSettings settings() override {
    ApiSettings s = standinSettings();
    s.configuredEndpoint = QStringLiteral("https://api.velmora.test");
    return s;
  }
  // The base set-up creates the network manager, through the settings() override above, so the
  // configured endpoint can be restored only after it.
  void SetUp() override {
    ApiStandinTest::SetUp();
    network->restoreEndpoint();
  }
  // Opening alone would leave keyed requests waiting at the gate, so the waiters are released in
  // the same step.
  void openWindow() {
    client->openStartupWindow();
    client->releaseStartupWaiters();
  }
  RequestOptions auth(bool fast = false) {
    RequestOptions o;
    o.requiresAuth = true;
    o.fastStartup = fast;
    return o;
  }
};

TEST_F(WindowTest, EqualRequestsInTheWindowShareOneAnswer) {
  openWindow();
  // The delay keeps the first request unanswered while the other two start, so they join it in
  // flight.
  fault(std::string(kApi), "GET", "/v1/public/server", si::delayFault(200));
  auto& a = start(client->requestJson("/public/server"));
  auto& b = start(client->requestJson("/public/server"));
  auto& c = start(client->requestJson("/public/server"));
  ASSERT_TRUE(processEventsUntil([&] { return a.done() && b.done() && c.done(); }));
  EXPECT_EQ(count(kApi, "/v1/public/server"), 1);
  for (auto* p : {&a, &b, &c}) {
    ASSERT_TRUE(p->value->data);
    EXPECT_EQ(*p->value->data, *a.value->data);
  }
  EXPECT_FALSE(a.value->data->at("servers").empty());
}

TEST_F(WindowTest, ASharedAnswerLastsThirtySecondsAndOnlyForItsToken) {
  useVirtualTime();
  client->setToken(QString::fromStdString(tokenFor()));
  openWindow();
  run(client->requestJson("/member", "GET", auth()));
  time->advanceMillis(29'000);
  run(client->requestJson("/member", "GET", auth()));
  EXPECT_EQ(count(kApi, "/v1/member"), 1) << "29 s later it joins";
  // 29 s plus 2 s makes 31 s since the first request. That it sends again shows that joining at 29
  // s did not extend the answer's life.
  time->advanceMillis(2'000);
  run(client->requestJson("/member", "GET", auth()));
  EXPECT_EQ(count(kApi, "/v1/member"), 2) << "31 s after the first it sends again";

  client->setToken(client->token());  // the same token forgets nothing
  // No time has passed since the last answer, so a new request here could only come from setting
  // the token.
  run(client->requestJson("/member", "GET", auth()));
  EXPECT_EQ(count(kApi, "/v1/member"), 2);
  client->setToken(QString::fromStdString(tokenFor("admin@velmora.test")));
  run(client->requestJson("/member", "GET", auth()));
  EXPECT_EQ(count(kApi, "/v1/member"), 3) << "another token sends again";
}

TEST_F(WindowTest, AWriteClosesTheWindowAndForgetsOnlyTheUsersAnswers) {
  client->setToken(QString::fromStdString(tokenFor()));
  openWindow();
  RequestOptions product;
  // The product request shares its answer only with an empty body, so the empty object keeps its
  // key.
  product.body = Json::object();
  run(client->requestJson("/member", "GET", auth()));
  run(client->requestJson("/public/server"));
  run(client->requestJson("/public/product", "POST", product));
  run(client->requestJson("/ed25519.pub"));
  auto& w = client->startupWindow();
  // Read before the write, because the check below needs the earlier value to show that it rose.
  const int generation = w.userScopeGeneration();
  ASSERT_TRUE(w.contains("GET /member"));
  // The login stands for any write here; it carries no credentials and its answer is not looked
  // at.
  run(client->requestJson("/auth/login", "POST"));
  EXPECT_FALSE(w.isOpen());
  EXPECT_FALSE(w.contains("GET /member"));
  EXPECT_GT(w.userScopeGeneration(), generation);
  for (const char* key : {"GET /public/server", "POST /public/product", "GET /ed25519.pub"})
    EXPECT_TRUE(w.contains(key)) << key;
  // Closed: public answers are still joined, but no new entries are made.
  run(client->requestJson("/public/server"));
  EXPECT_EQ(count(kApi, "/v1/public/server"), 1);
  // One request from the open window plus these two make 3: with the window closed, the second
  // does not join the first.
  run(client->requestJson("/member", "GET", auth()));
  run(client->requestJson("/member", "GET", auth()));
  EXPECT_EQ(count(kApi, "/v1/member"), 3);
}

TEST_F(WindowTest, KeyedRequestsWaitAtTheGateUntilReleaseOrTheDeadline) {
  useVirtualTime();
  client->openStartupWindow();
  auto& held = start(client->requestJson("/public/server"));
  // Real time passes while the virtual clock stands still, so the gate's deadline cannot be what
  // lets the request through.
  idleFor(200);
  EXPECT_EQ(count(kApi), 0);
  run(client->requestJson("/public/rule"));  // not a shared key: no wait
  client->releaseStartupWaiters();
  ASSERT_TRUE(processEventsUntil([&] { return held.done(); }));
  EXPECT_EQ(count(kApi, "/v1/public/server"), 1);

  client->openStartupWindow();
  auto& late = start(client->requestJson("/public/server"));
  // 59,999 ms and then 1 ms reach the 60,000 ms deadline exactly. This time nobody releases the
  // waiters, so the deadline alone sends the request.
  time->advanceMillis(59'999);
  idleFor(200);
  EXPECT_FALSE(late.done());
  time->advanceMillis(1);
  ASSERT_TRUE(processEventsUntil([&] { return late.done(); }));
  EXPECT_EQ(count(kApi, "/v1/public/server"), 2);
}

TEST_F(WindowTest, AFastStartupRequestThatFailedOnThisEndpointIsTriedOnce) {
  useVirtualTime();
  client->setToken(QString::fromStdString(tokenFor()));
  openWindow();
  fault(std::string(kApi), "GET", "/v1/member", si::holdFault());
  // First failure on E: 8 s, one retry after 2 s, 8 s again. Time moves only while every
  // request sent is held at the stand-in.
  auto& first = start(client->requestJson("/member", "GET", auth(true)));
  ASSERT_TRUE(waitForCount(kApi, "/v1/member", 1));
  // The retry is due 8 s + 2 s = 10 s after the first attempt, within the 12 s allowed; the second
  // attempt's 8 s then fit into the 9 s below.
  ASSERT_TRUE(advanceUntilSent(12'000)) << "the retry";
  ASSERT_TRUE(waitForCount(kApi, "/v1/member", 2));
  ASSERT_TRUE(advanceUntil([&] { return first.done(); }, 9'000));
  EXPECT_EQ(first.value->code, 408);
  EXPECT_EQ(count(kApi, "/v1/member"), 2);
  // Again on E: no retry.
  standin().requests().clear();
  auto& second = start(client->requestJson("/member", "GET", auth(true)));
  ASSERT_TRUE(waitForCount(kApi, "/v1/member", 1));
  // The 20 s would leave room for 8 + 2 + 8 = 18 s, so a retry could still be sent and counted if
  // one were made.
  ASSERT_TRUE(advanceUntil([&] { return second.done(); }, 20'000));
  idleFor(100);
  EXPECT_EQ(count(kApi, "/v1/member"), 1);
  // On another endpoint it gets its retry back.
  standin().requests().clear();
  fault(seedHost("north").toStdString(), "GET", "/v1/member", si::holdFault());
  // The failure is remembered per endpoint, so the move to another one gives the same request a
  // fresh start.
  run(network->saveEndpoint("bm9ydGg=", seedUrl("north")));
  const std::string north = seedHost("north").toStdString();
  auto& third = start(client->requestJson("/member", "GET", auth(true)));
  ASSERT_TRUE(waitForCount(north, "/v1/member", 1));
  ASSERT_TRUE(advanceUntilSent(12'000)) << "the retry on the other endpoint";
  ASSERT_TRUE(waitForCount(north, "/v1/member", 2));
  ASSERT_TRUE(advanceUntil([&] { return third.done(); }, 9'000));
  EXPECT_EQ(count(north, "/v1/member"), 2);
}

TEST_F(WindowTest, AJoinerThatWaitedEighteenSecondsSendsItsOwnWithoutRetry) {
  useVirtualTime();
  client->setToken(QString::fromStdString(tokenFor()));
  openWindow();
  // One hold is enough: it stops the owner's request, while the joiner's own request gets a normal
  // answer.
  fault(std::string(kApi), "GET", "/v1/member", si::limited(si::holdFault(), 1));
  RequestOptions slow = auth();
  // The owner's timeout must be longer than the joiner's 18 s wait, or the joiner would receive
  // the owner's failure instead.
  slow.timeoutMs = 60'000;
  auto& owner = start(client->requestJson("/member", "GET", slow));
  ASSERT_TRUE(waitForHeld(1));
  auto& joiner = start(client->requestJson("/member", "GET", auth(true)));
  // 17,999 ms and then 1 ms mark the 18 s limit; until then the count stays at 1 because the
  // joiner is still waiting for the owner.
  time->advanceMillis(17'999);
  idleFor(150);
  EXPECT_EQ(count(kApi, "/v1/member"), 1);
  time->advanceMillis(1);
  ASSERT_TRUE(processEventsUntil([&] { return joiner.done(); }));
  EXPECT_EQ(joiner.value->code, 0);
  EXPECT_EQ(count(kApi, "/v1/member"), 2);
  // The owner is still held when the test ends; the base teardown releases it and waits for it to
  // finish.
  EXPECT_FALSE(owner.done());
}

}  // namespace
}  // namespace velmora::api::testing
