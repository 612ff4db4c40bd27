// Node and server probes against the stand-in's real loopback listeners (plain TCP and TLS
// under its CA), with the probes' own time-outs run in virtual time.
#include "app/tunnel/selection/latency_probe.h"

#include <gtest/gtest.h>

#include "app/common/time/clock.h"
#include "app/tunnel/selection/node_selection.h"
#include "app/tunnel/selection/probe_connector.h"
#include "app/tunnel/selection/probe_scheduler.h"
#include "tests/app/tunnel/selection/node_fixture.h"

namespace velmora::selection {
namespace {

using common::Json;
using namespace selection::testing;
using standin::NodeMode;

// The separate flag is needed because a default value can also be a real answer: a server probe
// yields an empty optional on failure, which looks just like a probe that has not finished.
template <typename T>
struct Outcome {
  bool arrived = false;
  T value{};
};

// Starts watching a task and hands back the place its result will land. A task that is already
// finished sets the outcome before this returns; otherwise the event loop has to run first.
template <typename T>
std::shared_ptr<Outcome<T>> collect(QCoro::Task<T>&& task) {
  auto out = std::make_shared<Outcome<T>>();
  // The callback holds its own shared pointer, so a probe that ends after its test has dropped the
  // outcome still writes to live memory.
  task.then([out](T v) {
    out->arrived = true;
    out->value = std::move(v);
  });
  return out;
}

// Counts the connection attempts it is asked for.
class CountingConnector : public ProbeConnector {
 public:
  explicit CountingConnector(ProbeConnector& inner) : inner_(inner) {}
  QSslSocket* beginConnect(const QString& host, uint16_t port) override {
    // Counted before delegating, so an attempt that is later refused or times out counts too, and
    // zero means that the probe never asked for a socket.
    ++attempts;
    return inner_.beginConnect(host, port);
  }
  // Delegated unchanged, so handshakes are judged by the wrapped connector's CA and not by the
  // system store.
  QSslConfiguration tlsConfiguration() const override { return inner_.tlsConfiguration(); }
  int attempts = 0;

 private:
  // Not owned: the wrapped connector must outlive this one.
  ProbeConnector& inner_;
};

class LatencyProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.nodes().resetAll();
    time.install();
  }
  void TearDown() override { env.nodes().resetAll(); }

  // With tls false no server name is passed, which limits the probe to the TCP connect. Without an
  // abort signal a fresh one is made that nobody triggers.
  std::shared_ptr<Outcome<ProbeResult>> probe(const QString& host, bool tls,
                                              AbortSignalPtr abort = nullptr) {
    return collect(LatencyProbe::probeEndpoint(
        host, 443, abort ? abort : std::make_shared<ProbeAbortSignal>(), {"h2", "http/1.1"},
        tls ? std::optional<QString>(host) : std::nullopt, &connector));
  }
  bool arrived(const std::shared_ptr<Outcome<ProbeResult>>& out) {
    return processEventsUntil([&] { return out->arrived; });
  }
  // The probe's own time-out is running: its attempt has begun (or its handshake started).
  bool timerRunning() {
    // Virtual time has to be advanced after the timer is armed; time that passed earlier would not
    // count towards its limit.
    return processEventsUntil([&] { return time.activeTimers() > 0; });
  }

  NodeEnvironment& env = NodeEnvironment::get();
  // Built from env, so env must stay declared above it: members are initialized in declaration
  // order.
  CountingConnector connector{env.connector()};
  common::VirtualTime time;
};

TEST_F(LatencyProbeTest, TcpAndTlsAnswersAgainstRealListeners) {
  struct Case {
    const char* name;
    NodeMode mode;
    bool tls;
    bool latency;
    // Three states: empty when no handshake was tried, false when one was tried and failed, true
    // when it completed. A failed handshake keeps its TCP latency, so the untrusted certificate
    // case expects both a latency and an error.
    std::optional<bool> tlsOk;
    std::optional<QString> error;
  };
  const Case cases[] = {
      {"tcp ok", NodeMode::Normal, false, true, std::nullopt, std::nullopt},
      {"tcp refused", NodeMode::Refuse, false, false, std::nullopt, "tcp_error"},
      {"tls ok", NodeMode::Normal, true, true, true, std::nullopt},
      {"tls with an untrusted certificate", NodeMode::HandshakeFailure, true, true, false,
       "tls_error"},
      {"tls to a refusing node", NodeMode::Refuse, true, false, std::nullopt, "tcp_error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env.set(kTokyo, c.mode);
    // The node's counter keeps growing from case to case, so each case compares against its own
    // starting point and expects exactly one more connection.
    const int acceptedBefore = env.stats(kTokyo).accepted;
    auto out = probe(kTokyo, c.tls);
    ASSERT_TRUE(arrived(out));
    EXPECT_EQ(out->value.latency.has_value(), c.latency);
    EXPECT_EQ(out->value.tlsOk, c.tlsOk);
    EXPECT_EQ(out->value.error, c.error);
    if (c.latency) {
      // The listener counts on its own thread: the probe may see the connection first.
      EXPECT_TRUE(processEventsUntil([&] {
        return env.stats(kTokyo).accepted == acceptedBefore + 1;
      })) << env.stats(kTokyo).accepted;
    }
    EXPECT_TRUE(env.allClosed(kTokyo)) << "the probe closes what it opened";
  }
  // The last case left the node refusing connections, so it must be back to normal before a
  // handshake can complete.
  env.set(kTokyo, NodeMode::Normal);
  const int handshakes = env.stats(kTokyo).handshakes;
  ASSERT_TRUE(arrived(probe(kTokyo, true)));
  EXPECT_TRUE(processEventsUntil([&] { return env.stats(kTokyo).handshakes == handshakes + 1; }))
      << "the node completed the handshake too";
}

TEST_F(LatencyProbeTest, ASilentNodeTimesOutAfterThreeSecondsOfConnecting) {
  env.set(kSingapore, NodeMode::Silent);
  auto out = probe(kSingapore, true);
  ASSERT_TRUE(timerRunning());
  // Brackets the limit from both sides: at 2999 ms nothing may have arrived, and one more
  // millisecond reaches 3000 and ends the probe.
  time.advanceMillis(2999);
  drainEvents();
  EXPECT_FALSE(out->arrived);
  time.advanceMillis(1);
  ASSERT_TRUE(arrived(out));
  EXPECT_EQ(out->value, ProbeResult::failure("tcp_timeout"));
  // An absolute count, not a difference, so it relies on the node's counter standing at zero when
  // the test starts.
  EXPECT_EQ(env.stats(kSingapore).accepted, 0);
}

TEST_F(LatencyProbeTest, AHandshakeThatNeverAnswersTimesOutAfterFourSecondsWithTheTcpLatency) {
  env.set(kSingapore, NodeMode::SilentHandshake);
  // Bytes received mark the start of the handshake. A running timer would not do, since the
  // connect time-out already arms one, and advancing by 3999 ms in that phase would end in a TCP
  // time-out at 3000.
  const int64_t received = env.stats(kSingapore).bytesIn;
  auto out = probe(kSingapore, true);
  // The node has the client's hello: the handshake and its time-out have begun.
  ASSERT_TRUE(processEventsUntil([&] { return env.stats(kSingapore).bytesIn > received; }));
  time.advanceMillis(3999);
  drainEvents();
  EXPECT_FALSE(out->arrived);
  time.advanceMillis(1);
  ASSERT_TRUE(arrived(out));
  // The latency was measured when TCP connected, so it survives the failed handshake.
  EXPECT_TRUE(out->value.latency.has_value());
  EXPECT_EQ(out->value.tlsOk, false);
  EXPECT_EQ(out->value.error, "tls_timeout");
  EXPECT_TRUE(env.allClosed(kSingapore));
}

TEST_F(LatencyProbeTest, AnAbortAtEachStepAnswersAbortedAndClosesTheSockets) {
  // Before the probe begins: nothing is opened.
  auto early = std::make_shared<ProbeAbortSignal>();
  early->abort();
  auto before = probe(kTokyo, true, early);
  ASSERT_TRUE(arrived(before));
  EXPECT_EQ(before->value, ProbeResult::failure("aborted"));
  EXPECT_EQ(connector.attempts, 0);

  // While connecting to a silent node.
  env.set(kSingapore, NodeMode::Silent);
  auto connecting = std::make_shared<ProbeAbortSignal>();
  auto during = probe(kSingapore, true, connecting);
  // Waiting for the timer makes sure that the abort lands in the connecting step and not before
  // the attempt has begun.
  ASSERT_TRUE(timerRunning());
  connecting->abort();
  ASSERT_TRUE(arrived(during));
  EXPECT_EQ(during->value, ProbeResult::failure("aborted"));

  // During a handshake that is never answered: the node sees its connection closed.
  env.set(kFrankfurt, NodeMode::SilentHandshake);
  const int64_t received = env.stats(kFrankfurt).bytesIn;
  auto handshaking = std::make_shared<ProbeAbortSignal>();
  auto tls = probe(kFrankfurt, true, handshaking);
  ASSERT_TRUE(processEventsUntil([&] { return env.stats(kFrankfurt).bytesIn > received; }));
  handshaking->abort();
  ASSERT_TRUE(arrived(tls));
  EXPECT_EQ(tls->value, ProbeResult::failure("aborted"));
  EXPECT_TRUE(env.allClosed(kFrankfurt));
  EXPECT_EQ(time.activeTimers(), 0) << "no probe timer outlives its probe";
}

TEST_F(LatencyProbeTest, AnEmptyHostOrAPortBelowOneFailsWithoutTouchingTheNetwork) {
  auto empty = collect(LatencyProbe::probeEndpoint("", 443, nullptr, {}, std::nullopt, &connector));
  auto zero =
      collect(LatencyProbe::probeEndpoint(kTokyo, 0, nullptr, {}, std::nullopt, &connector));
  // Checked without running the event loop: both tasks must have finished by the time collect
  // returns. The null abort signal is accepted here as well.
  ASSERT_TRUE(empty->arrived && zero->arrived);
  EXPECT_EQ(empty->value, ProbeResult::failure("tcp_error"));
  EXPECT_EQ(zero->value, ProbeResult::failure("tcp_error"));
  EXPECT_EQ(connector.attempts, 0);
}

TEST_F(LatencyProbeTest, AHostNameThatDoesNotResolveIsATcpError) {
  // The .invalid top-level domain is reserved and never resolves, so the result does not depend on
  // the network the test runs in.
  auto out = collect(
      LatencyProbe::probeEndpoint("nowhere.invalid", 443, nullptr, {}, std::nullopt, &connector));
  ASSERT_TRUE(arrived(out));
  EXPECT_EQ(out->value, ProbeResult::failure("tcp_error"));
  EXPECT_EQ(time.activeTimers(), 0);
}

TEST_F(LatencyProbeTest, TheSystemConnectorTrustsOnlyTheSystemStore) {
  // The listener answers with a certificate of the stand-in's CA, which no system store holds.
  SystemProbeConnector system;
  const int port = env.nodes().localPort(kTokyo.toStdString());
  auto out =
      collect(LatencyProbe::probeEndpoint("127.0.0.1", port, nullptr, {"h2"}, kTokyo, &system));
  ASSERT_TRUE(processEventsUntil([&] { return out->arrived; }));
  EXPECT_EQ(out->value.error, "tls_error");
  // A latency proves that the connection itself worked, so the error comes from the handshake.
  EXPECT_TRUE(out->value.latency.has_value());
}

TEST_F(LatencyProbeTest, ServerProbesConnectToPort443OfTheZoneHost) {
  ProbeScheduler scheduler;
  // Server probes take no connector argument and use the installed one. The installation is
  // process-wide, hence the reset to null at the end.
  ProbeConnector::install(&env.connector());
  auto group = std::make_shared<ProbeCancelGroup>();
  auto ok =
      collect(LatencyProbe::submitServerProbe("japan_auto.zones.velmora.test", group, &scheduler));
  ASSERT_TRUE(processEventsUntil([&] { return ok->arrived; }));
  EXPECT_TRUE(ok->value.has_value());

  env.set(kTokyo, NodeMode::Refuse);  // the zone host's node
  auto refused =
      collect(LatencyProbe::submitServerProbe("japan_auto.zones.velmora.test", group, &scheduler));
  ASSERT_TRUE(processEventsUntil([&] { return refused->arrived; }));
  EXPECT_FALSE(refused->value.has_value());

  env.set(kSingapore, NodeMode::Silent);
  auto silent = collect(
      LatencyProbe::submitServerProbe("singapore_auto.zones.velmora.test", group, &scheduler));
  ASSERT_TRUE(timerRunning());
  // Only shows that the probe has given up by 4000 ms; the exact limit is not pinned down here.
  time.advanceMillis(4000);
  ASSERT_TRUE(processEventsUntil([&] { return silent->arrived; }));
  EXPECT_FALSE(silent->value.has_value());
  ProbeConnector::install(nullptr);
}

TEST_F(LatencyProbeTest, ANodeProbeThatAnswersAfterMoreThanTwelveSecondsIsReportedAborted) {
  ProbeConnector::install(&env.connector());
  env.set(kSingapore, NodeMode::SilentHandshake);
  // The clock may only jump once the probe is under way. If it jumped earlier, the probe's start
  // would already include the 13 seconds and the measured duration would stay below twelve.
  const int64_t received = env.stats(kSingapore).bytesIn;
  const ProbeNode node{"sg", kSingapore, 443, kSingapore, {"h2"}, 0};
  auto out = collect(NodeSelection::probeNode(node, std::make_shared<ProbeAbortSignal>()));
  ASSERT_TRUE(processEventsUntil([&] { return env.stats(kSingapore).bytesIn > received; }));
  time.setNowMicros(time.nowMicros() + 13'000'000);  // the wall clock jumps meanwhile
  time.advanceMillis(4000);                          // the handshake times out
  ASSERT_TRUE(arrived(out));
  // The same handshake time-out is reported as tls_timeout when the clock does not jump; the
  // overlong duration replaces that result.
  EXPECT_EQ(out->value, ProbeResult::failure("aborted"));
  ProbeConnector::install(nullptr);
}

TEST_F(LatencyProbeTest, AServerPassAnswersEveryServerAndACancelledPassStaysQuiet) {
  ProbeScheduler scheduler;
  ProbeConnector::install(&env.connector());
  LatencyProbe::setNodeDomain("zones.velmora.test");
  // One server for each way to a host: a valid zone, a zone with a space that fails despite its
  // address, an empty zone that falls back to the address, and neither of the two.
  const Json servers = Json::parse(R"([
      {"country": "Japan", "zone": "Japan_Auto"},
      {"country": "Japan", "zone": "United States_Auto", "addr": "lax1.nodes.velmora.test"},
      {"country": "Singapore", "zone": "", "addr": "sin1.nodes.velmora.test"},
      {"country": "Nowhere"}])");
  std::map<int, std::optional<int64_t>> answers;
  auto group = std::make_shared<ProbeCancelGroup>();
  bool done = false;
  LatencyProbe::probeServerLatencies(
      servers, group,
      [&](const Json& server, std::optional<int64_t> ms) {
        // The callback receives the server and not its position, so the index is found by
        // comparing. This works because all four entries differ.
        for (size_t i = 0; i < servers.size(); ++i)
          if (servers[i] == server) answers[int(i)] = ms;
      },
      &scheduler)
      .then([&] { done = true; });
  ASSERT_TRUE(processEventsUntil([&] { return done; }));
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_TRUE(answers[0].has_value());
  EXPECT_FALSE(answers[1].has_value()) << "a zone that is no DNS label gives no probe host";
  EXPECT_TRUE(answers[2].has_value());
  EXPECT_FALSE(answers[3].has_value());

  answers.clear();
  env.set(kTokyo, NodeMode::Silent);
  auto cancelled = std::make_shared<ProbeCancelGroup>();
  // Must be cleared again, or the wait below would end at once on the first pass's flag.
  done = false;
  LatencyProbe::probeServerLatencies(
      servers, cancelled,
      [&](const Json& server, std::optional<int64_t> ms) {
        for (size_t i = 0; i < servers.size(); ++i)
          if (servers[i] == server) answers[int(i)] = ms;
      },
      &scheduler)
      .then([&] { done = true; });
  // Cancelled before the event loop runs again, so no answer from a real socket can have been
  // delivered yet. The pass must still complete, or the wait for done would fail.
  cancelled->cancel();  // the probed servers answer after this
  ASSERT_TRUE(processEventsUntil([&] { return done; }));
  EXPECT_EQ(answers.count(0) + answers.count(2), 0u);
  EXPECT_EQ(answers.size(), 2u) << "the servers without a probe host were answered at once";
  LatencyProbe::setNodeDomain(QStringLiteral(VELMORA_NODE_DOMAIN));
  ProbeConnector::install(nullptr);
}

TEST(ServerProbeHost, ZoneUnderTheNodeDomainOnlyWhenItIsAValidLabel) {
  LatencyProbe::setNodeDomain("zones.example");
  struct Case {
    const char* server;
    const char* host;
  };
  // A valid zone is lowercased and put before the node domain. A missing or empty zone falls back
  // to the address, but an invalid one (space, slash, colon, leading hyphen) gives an empty host
  // even when an address is present.
  const Case cases[] = {
      {R"({"zone": "Japan_Auto", "addr": "a.example"})", "japan_auto.zones.example"},
      {R"({"zone": "JP", "addr": "a.example"})", "jp.zones.example"},
      {R"({"addr": "a.example"})", "a.example"},
      {R"({"zone": "", "addr": "a.example"})", "a.example"},
      {R"({"zone": "United States_Auto", "addr": "a.example"})", ""},
      {R"({"zone": "evil.example/x", "addr": "a.example"})", ""},
      {R"({"zone": "x:1", "addr": "a.example"})", ""},
      {R"({"zone": "-jp", "addr": "a.example"})", ""},
      {R"({})", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LatencyProbe::serverProbeHost(Json::parse(c.server)), c.host) << c.server;
  // The node domain is static state shared with the other tests, so the built-in value is put
  // back.
  LatencyProbe::setNodeDomain(QStringLiteral(VELMORA_NODE_DOMAIN));
}

TEST(InterleaveByCountry, FirstServersAlternateBetweenCountries) {
  const Json servers = Json::parse(R"([{"country": "A", "id": 1}, {"country": "A", "id": 2},
      {"country": "A", "id": 3}, {"country": "B", "id": 4}, {"country": "C", "id": 5},
      {"id": 6}])");
  std::vector<int> ids;
  for (const Json& s : LatencyProbe::interleaveByCountry(servers)) ids.push_back(s["id"]);
  // Taken in rounds, one server per country: 1, 4, 5 and 6 first, where the server without a
  // country forms its own group, then 2 and 3 as only A has servers left. Order within a country
  // is kept.
  EXPECT_EQ(ids, (std::vector<int>{1, 4, 5, 6, 2, 3}));
  const Json one = Json::parse(R"([{"country": "A", "id": 1}, {"country": "A", "id": 2}])");
  EXPECT_EQ(LatencyProbe::interleaveByCountry(one), one);
}

}  // namespace
}  // namespace velmora::selection
