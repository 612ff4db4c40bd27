// The supervisor's rules in virtual time: when it probes, what it keeps, and what it forgets.
#include <gtest/gtest.h>

#include "app/common/providers/app_lifecycle.h"
#include "tests/app/tunnel/selection/selection_fixture.h"

namespace velmora::selection {
namespace {

using api::ConnectivityKind;
using namespace selection::testing;

TEST_F(SelectionTest, AttachProbesEveryNodeOnceThePreferencesAreReady) {
  selection->attach(binding());
  drainEvents();
  EXPECT_EQ(probes.total(), 0) << "the first pass waits for the store";
  ready.complete(true);
  drainEvents();
  EXPECT_EQ(probes.total(), 5);
  EXPECT_EQ(logs.matching("probing 5/5 nodes (app-open)").size(), 1);
  EXPECT_EQ(selection->freshProbeOutcomes().size(), 5u);
}

// The fake tunnel has reported nothing yet; what holds the pass back is the host's answer to the
// status query. A later notification counts for more than that answer, even though hostStatus
// still says STARTED.
TEST_F(SelectionTest, WithTheTunnelUpAtAttachNothingIsProbedUntilAStatusNotificationArrives) {
  hostStatus = "STARTED";
  attach();
  EXPECT_EQ(probes.total(), 0);
  selection->requestProbePass("config-changed");
  drainEvents();
  EXPECT_EQ(probes.total(), 0) << "the host said the tunnel is up";
  tunnel.set("STOPPED", false);
  drainEvents();
  selection->requestProbePass("config-changed");
  drainEvents();
  EXPECT_EQ(probes.total(), 5);
}

// The second trigger restarts the 1500 ms. Counted from the first one, the pass would have been
// due 500 ms after the second; at 1499 ms nothing has run, and at 1500 ms one pass probes the five
// nodes again.
TEST_F(SelectionTest, TriggersWithinTheDebounceGiveOnePassWithTheLaterReason) {
  attach();
  advance(61'000);  // every record is old enough to be probed again
  selection->scheduleProbePass("vpn-gone");
  advance(1000);
  selection->scheduleProbePass("tunnel-down");
  advance(1499);
  EXPECT_EQ(probes.total(), 5);
  advance(1);
  EXPECT_EQ(probes.total(), 10);
  EXPECT_EQ(logs.matching("(tunnel-down)").size(), 1);
  EXPECT_TRUE(logs.matching("(vpn-gone)").isEmpty());
}

TEST_F(SelectionTest, ANewConfigurationWhileAPassRunsJoinsIt) {
  connectivity.fail = false;
  attach();
  advance(61'000);
  // A pass that is still asking the host for its status.
  common::Completer<QString> host;
  // The second attach begins a pass that hangs in the status query, which keeps it in flight while
  // the configuration changes. The 61 s before it make the records old enough for this pass to
  // probe and log.
  auto b = binding();
  b.statusQuery = [host]() -> QCoro::Task<QString> { co_return co_await host.future().wait(); };
  selection->attach(b);
  drainEvents();
  EXPECT_TRUE(selection->passInFlight());
  // Would normally ask for a "config-changed" pass. The running pass hasn't got to its probes yet,
  // so no second one is needed.
  settings.setConfig(configText(6));
  drainEvents();
  host.complete("STOPPED");
  drainEvents();
  EXPECT_FALSE(selection->passInFlight());
  EXPECT_EQ(logs.matching("probing").size(), 2) << "app-open of each attach, nothing more";
  EXPECT_TRUE(logs.matching("config-changed").isEmpty());
}

// Latencies measured on one network say nothing about another, so a change of the kinds drops the
// records. The VPN kind is left out of the comparison: Wifi to Wifi with VPN is the same network,
// Wifi to Ethernet is not.
TEST_F(SelectionTest, ANetworkChangeStartsANewGenerationAndForgetsEveryRecord) {
  attach();
  connectivity.report({ConnectivityKind::Wifi});
  EXPECT_EQ(selection->generation(), 0) << "the first event only records the kinds";
  EXPECT_EQ(selection->records().size(), 5u);
  connectivity.report({ConnectivityKind::Wifi, ConnectivityKind::Vpn});
  EXPECT_EQ(selection->generation(), 0) << "the VPN kind is not a network change";

  connectivity.kinds = {ConnectivityKind::Ethernet};
  connectivity.report({ConnectivityKind::Ethernet});
  EXPECT_EQ(selection->generation(), 1);
  EXPECT_TRUE(selection->records().empty());
  // The new pass goes through the same 1500 ms debounce. It also shows that a report without the
  // VPN kind lifts the block on probing.
  advance(1500);
  EXPECT_EQ(logs.matching("probing 5/5 nodes (network-changed)").size(), 1);
}

TEST_F(SelectionTest, AVpnAppearingWhileIdleCancelsProbesAndDropsRecentRecords) {
  probes.hold(server(4));
  attach();  // s0..s3 recorded now, s4 still being probed
  connectivity.report({ConnectivityKind::Wifi});
  advance(10'000);
  // Adds a record that is younger than the others: it is made at 10 s and is 2 s old when the VPN
  // appears, while s0 is 12 s old by then. Results from the last 5 s may already have gone through
  // the VPN, so just these are dropped.
  selection->requestProbePass("connect", std::nullopt,
                              {ProbeNode{"x", "recent", 443, std::nullopt, {}, 9}});
  drainEvents();
  ASSERT_EQ(selection->records().count("recent|443|"), 1u);
  advance(2000);

  connectivity.report({ConnectivityKind::Wifi, ConnectivityKind::Vpn});
  EXPECT_TRUE(selection->vpnInPath());
  EXPECT_EQ(probes.aborted, (std::vector<QString>{server(4)}));
  EXPECT_EQ(selection->records().count("recent|443|"), 0u) << "younger than 5 s";
  EXPECT_EQ(selection->records().count("s0|443|s0"), 1u) << "older records stay";

  // With a VPN in the path no pass probes anything.
  advance(61'000);
  const int before = probes.total();
  selection->requestProbePass("config-changed");
  drainEvents();
  EXPECT_EQ(probes.total(), before);
}

// With the tunnel up, a VPN in the list is expected, so it does not put the records in doubt.
TEST_F(SelectionTest, AVpnAppearingWhileTheTunnelIsUpOnlySetsTheFlag) {
  attach();
  tunnel.set("STARTED", false);
  drainEvents();
  const auto records = selection->records().size();
  connectivity.report({ConnectivityKind::Vpn});
  EXPECT_TRUE(selection->vpnInPath());
  EXPECT_EQ(selection->records().size(), records);
}

// Two age limits apply: 60 s for ordinary passes and 450 s for a resume. At 300 s the record would
// be due for an ordinary pass, but the resume leaves it alone; at 500 s the resume probes it too.
TEST_F(SelectionTest, FreshRecordsAreNotProbedAgainButAResumeUsesTheLongerAge) {
  attach();
  advance(30'000);
  selection->requestProbePass("tunnel-down");
  drainEvents();
  EXPECT_EQ(probes.count(server(0)), 1) << "30 s is younger than 60 s";

  // On resume only records at least 450 s old are probed again.
  selection->didChangeAppLifecycleState(api::AppLifecycleState::Hidden);
  advance(270'000);  // 300 s old
  selection->didChangeAppLifecycleState(api::AppLifecycleState::Resumed);
  drainEvents();
  EXPECT_EQ(probes.count(server(0)), 1);
  selection->didChangeAppLifecycleState(api::AppLifecycleState::Paused);
  advance(200'000);  // 500 s old
  selection->didChangeAppLifecycleState(api::AppLifecycleState::Resumed);
  drainEvents();
  EXPECT_EQ(probes.count(server(0)), 2);
}

TEST_F(SelectionTest, AnswersAfterTheTunnelLeftIdleAndAbortedAnswersAreNotRecorded) {
  probes.hold(server(1));
  probes.hold(server(2));
  attach();
  // An aborted probe says nothing about the node. Recording it as a failure would move the node
  // last in the next plan.
  probes.release(server(2), ProbeResult::failure("aborted"));
  EXPECT_EQ(selection->records().count("s2|443|s2"), 0u);

  // The group is cancelled when the tunnel starts; the late answer is dropped.
  tunnel.set("STOPPED", true);
  drainEvents();
  probes.release(server(1), okMs(5));
  EXPECT_EQ(selection->records().count("s1|443|s1"), 0u);
  EXPECT_EQ(selection->probesInFlight(), 0);
}

// The twin has the same server, port and name as n1 and so the same key: three outbounds, two
// probes, "2/2" in the log.
TEST_F(SelectionTest, AFailedHandshakeIsAFailureAndOneEndpointIsProbedOnce) {
  Json doc = configDocument(2);
  // A third outbound on the same endpoint as n1.
  Json twin = doc["outbounds"][1];
  twin["tag"] = "n1-twin";
  doc["outbounds"].insert(doc["outbounds"].begin() + 2, twin);
  settings.config = tunnel::writeConfigDocument(doc);
  // The 7 ms alone would look like a fast node. The false in the second field, the handshake, is
  // what turns the outcome into a failure.
  probes.answer(server(1), {7, false, QStringLiteral("tls_error")});
  attach();
  EXPECT_EQ(probes.count(server(1)), 1);
  const auto outcomes = selection->freshProbeOutcomes();
  ASSERT_EQ(outcomes.count("s1|443|s1"), 1u);
  EXPECT_FALSE(outcomes.at("s1|443|s1").ok);
  EXPECT_EQ(logs.matching("probing 2/2 nodes").size(), 1);
}

// The limit includes its end: at exactly 900,000 ms the records still count, one millisecond later
// they don't. They are left out when read, so no pass has to run for them to expire.
TEST_F(SelectionTest, RecordsOlderThanFifteenMinutesAreNotUsedForDecisions) {
  attach();
  advance(900'000);
  EXPECT_EQ(selection->freshProbeOutcomes().size(), 5u);
  advance(1);
  EXPECT_TRUE(selection->freshProbeOutcomes().empty());
}

}  // namespace
}  // namespace velmora::selection

namespace velmora::selection {
namespace {

using namespace selection::testing;

TEST_F(SelectionTest, TheAppLifecyclePausesProbingAndAResumeProbesStaleNodes) {
  auto* lifecycle = common::AppLifecycle::instance();
  // The lifecycle object is shared by the whole process, so the test sets a known state before it
  // begins.
  lifecycle->report(common::AppLifecycle::State::Resumed);
  probes.hold(server(3));
  attach();
  lifecycle->report(common::AppLifecycle::State::Hidden);
  EXPECT_TRUE(selection->paused());
  EXPECT_EQ(probes.aborted, (std::vector<QString>{server(3)})) << "running probes are cancelled";
  // Lets s3 answer at once in the pass after the resume.
  probes.held.clear();
  // Longer than the 450 s of a resume, so the four recorded nodes are due again. s3 was aborted
  // and has no record, which makes it the fifth.
  advance(500'000);
  selection->requestProbePass("tunnel-down");
  drainEvents();
  EXPECT_EQ(probes.total(), 5) << "no pass while paused";
  lifecycle->report(common::AppLifecycle::State::Resumed);
  drainEvents();
  EXPECT_FALSE(selection->paused());
  EXPECT_EQ(logs.matching("probing 5/5 nodes (app-resumed)").size(), 1);
}

}  // namespace
}  // namespace velmora::selection
