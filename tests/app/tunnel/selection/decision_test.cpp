// The pre-start decision, the start watch with its stage, the circuit breaker and the rewrite of
// the automatic groups, in virtual time.
#include <gtest/gtest.h>

#include "app/tunnel/selection/urltest_reorder.h"
#include "tests/app/tunnel/selection/selection_fixture.h"

namespace velmora::selection {
namespace {

using namespace selection::testing;

// Exercises how probe outcomes change the order of nodes in a configuration just before a start. A
// test scripts the probes, attaches the supervisor, asks decide() for a text and checks the
// returned member order together with the last "connect: " log line. start() then plays the status
// events of the tunnel, and the outcome feeds back into the failure counts, the breaker and the
// stage that shape later decisions. The last two tests call the rewrite directly with hand-made
// plans. The helper here yields an empty list when the text cannot be read.
QStringList autoMembers(const QString& text) {
  const auto doc = tunnel::readConfigDocument(text);
  QStringList out;
  if (!doc) return out;
  for (const Json& o : (*doc)["outbounds"])
    if (o["tag"] == "auto")
      for (const Json& m : o["outbounds"]) out.push_back(QString::fromStdString(m));
  return out;
}

// mid(9) cuts off "connect: ", which is nine characters long; without any such line the result is
// empty.
QString lastDecision() {
  const QStringList lines = LogCapture::lines().filter("connect: ");
  return lines.isEmpty() ? QString() : lines.back().mid(9);
}

// Stage 0 promotes the three fastest: n3 (40 ms), n4 (60) and n1 (80). n2 answered at 90 ms and is
// merely left between them and the failed n0.
TEST_F(SelectionTest, KnownNodesGoFirstByLatencyAndFailedOnesLast) {
  probes.answer(server(0), failed());
  probes.answer(server(1), okMs(80));
  probes.answer(server(3), okMs(40));
  probes.answer(server(4), okMs(60));
  probes.answer(server(2), okMs(90));
  attach();
  const QString text = configText(5);
  const QString out = decide(text);
  EXPECT_EQ(autoMembers(out), (QStringList{"n3", "n4", "n1", "n2", "n0"}));
  EXPECT_EQ(lastDecision(), "reordered=true reason=ok stage=0 promoted=3 failed-last=1 nodes=5");
  // Only the order of the group's members changed.
  Json expected = configDocument(5);
  // The nodes come first in the document, so with five of them the automatic group sits at index
  // 5.
  expected["outbounds"][5]["outbounds"] = Json::array({"n3", "n4", "n1", "n2", "n0"});
  EXPECT_EQ(*tunnel::readConfigDocument(out), expected);

  // Asked again with the same outcomes: the text is already in that order.
  EXPECT_EQ(decide(out), out);
  // An unchanged order reports zero for both counts, although the same nodes are still known as
  // fast or failed.
  EXPECT_EQ(lastDecision(),
            "reordered=false reason=order-unchanged stage=0 promoted=0 failed-last=0 nodes=5");
}

// Every refusal must return the text exactly as given and log its reason.
TEST_F(SelectionTest, DecisionsThatLeaveTheTextAlone) {
  struct Case {
    const char* name;
    std::function<void(SelectionTest&)> arrange;
    QString text;
    QString zone;
    QString line;
  };
  // The nodes count shows how far a decision got: it is 0 when refused before the nodes were
  // counted, as with no attachment, and 5 when the refusal came later.
  const Case cases[] = {
      {"not attached", [](SelectionTest&) {}, configText(5), "",
       "reordered=false reason=not-attached stage=0 promoted=0 failed-last=0 nodes=0"},
      {"not base64", [](SelectionTest& t) { t.attach(); }, "%%%", "",
       "reordered=false reason=unparseable stage=0 promoted=0 failed-last=0 nodes=0"},
      {"no nodes", [](SelectionTest& t) { t.attach(); },
       tunnel::writeConfigDocument(Json{{"outbounds", Json::array()}}), "",
       "reordered=false reason=no-nodes stage=0 promoted=0 failed-last=0 nodes=0"},
      {"a node as zone", [](SelectionTest& t) { t.attach(); }, configText(5), "n1",
       "reordered=false reason=entry-not-a-group stage=0 promoted=0 failed-last=0 nodes=5"},
      {"a VPN in the path",
       [](SelectionTest& t) {
         t.attach();
         t.connectivity.report({api::ConnectivityKind::Vpn});
       },
       configText(5), "",
       "reordered=false reason=vpn-in-path stage=0 promoted=0 failed-last=0 nodes=5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework sets the fixture up once per test, so the rows renew it by hand to avoid
    // inheriting an attachment or a reported VPN.
    TearDown();
    SetUp();
    c.arrange(*this);
    EXPECT_EQ(decide(c.text, c.zone), c.text);
    EXPECT_EQ(lastDecision(), c.line);
  }
}

TEST_F(SelectionTest, WithNothingKnownTheDecisionWaitsForTheEntryNodesAtMostHalfASecond) {
  // Two candidates: it waits until both have an answer (the probes of the first pass are still
  // running; the decision's pass joins them).
  settings.config = configText(2);
  // Held probes give no answer until released, which keeps the decision waiting.
  probes.hold(server(0));
  probes.hold(server(1));
  attach();
  std::optional<QString> out;
  selection->prepareConnectConfig(configText(2), {}).then([&](QString t) { out = t; });
  drainEvents();
  // Two probes in total, not four: the decision joined those already running.
  EXPECT_EQ(probes.total(), 2);
  probes.release(server(0), okMs(30));
  // One reachable node does not end the wait when there are just two candidates.
  EXPECT_FALSE(out);
  probes.release(server(1), failed());
  // The second answer ends the wait although it is a failure, and no time had to pass.
  ASSERT_TRUE(out);
  // n0 reachable and n1 failed already matches the order in the text, hence order-unchanged.
  EXPECT_EQ(autoMembers(*out), (QStringList{"n0", "n1"}));
  EXPECT_EQ(lastDecision(),
            "reordered=false reason=order-unchanged stage=0 promoted=0 "
            "failed-last=0 nodes=2");
}

TEST_F(SelectionTest, WithFiveCandidatesTheWaitEndsAtThreeReachableOrAfterHalfASecond) {
  for (int i = 0; i < 5; ++i) probes.hold(server(i));
  attach();
  std::optional<QString> out;
  selection->prepareConnectConfig(configText(5), {}).then([&](QString t) { out = t; });
  drainEvents();
  probes.release(server(4), okMs(5));
  probes.release(server(3), okMs(6));
  probes.release(server(0), failed());
  // Three answers are in, but n0 failed, so only two count as reachable.
  EXPECT_FALSE(out);
  probes.release(server(2), okMs(7));
  ASSERT_TRUE(out) << "three reachable";
  // The three that answered lead by latency; n1, still without an answer, stays ahead of the
  // failed n0.
  EXPECT_EQ(autoMembers(*out), (QStringList{"n4", "n3", "n2", "n1", "n0"}));

  // Nothing answers: the start goes on after 500 ms, unchanged.
  probes.release(server(1), okMs(8));
  // Forgets the outcomes of the first half, which would otherwise let this decision finish without
  // waiting.
  selection->dropRecentRecords();
  for (int i = 0; i < 5; ++i) probes.hold(server(i));
  std::optional<QString> late;
  const QString text = configText(5);
  selection->prepareConnectConfig(text, {}).then([&](QString t) { late = t; });
  advance(499);
  EXPECT_FALSE(late);
  advance(1);
  ASSERT_TRUE(late);
  EXPECT_EQ(*late, text);
  EXPECT_EQ(lastDecision(),
            "reordered=false reason=nothing-reachable stage=0 promoted=0 "
            "failed-last=0 nodes=5");
}

TEST_F(SelectionTest, ALockedCountryIsNoEntryAndItsNodesAreNotWalked) {
  Json doc = configDocument(4);
  doc["outbounds"].push_back(Json{{"type", "urltest"}, {"tag", "JP"}, {"outbounds", {"n3"}}});
  // n3 is now reachable through JP alone, so locking JP takes it out of the walk from this group.
  doc["outbounds"][4]["outbounds"] = Json::array({"n0", "n1", "n2", "JP"});
  const QString text = tunnel::writeConfigDocument(doc);
  settings.config = text;
  restricted = {"JP"};
  probes.answer(server(0), failed());
  probes.answer(server(1), failed());
  probes.answer(server(2), failed());
  attach();
  // Naming the locked group as the zone is refused outright; the decision without a zone further
  // down has to walk the group and finds no usable node.
  EXPECT_EQ(decide(text, "JP"), text);
  EXPECT_EQ(lastDecision(),
            "reordered=false reason=entry-locked stage=0 promoted=0 failed-last=0 nodes=4");
  EXPECT_EQ(decide(text), text);
  EXPECT_EQ(lastDecision(),
            "reordered=false reason=nothing-reachable stage=0 promoted=0 "
            "failed-last=0 nodes=4")
      << "n3 answers, but only through the locked group";
}

// A hard failure is a start that reached STARTING and then fell back. Two of them open the
// breaker, which stops both reordering and probing, and its end time is kept in the preferences.
TEST_F(SelectionTest, TwoHardFailuresOpenTheBreakerWhichHoldsAcrossARestartFor24Hours) {
  probes.answer(server(2), okMs(5));
  attach();
  for (int round = 1; round <= 2; ++round) {
    decide(configText(5));
    ASSERT_TRUE(lastDecision().startsWith("reordered=true")) << lastDecision().toStdString();
    start(true, "STOPPED");
    // Without this pause the second decision would be refused as a retry after a failed start, and
    // the second failure would not be counted.
    advance(121'000);  // past the retry window
  }
  EXPECT_EQ(logs.matching("reordered start did not come up").size(), 2);
  EXPECT_EQ(logs.matching("(hard=1 soft=0)").size(), 1);
  EXPECT_EQ(logs.matching("(hard=2 soft=0)").size(), 1);
  EXPECT_EQ(logs.matching("breaker open: node selection off until ").size(), 1);
  ASSERT_TRUE(selection->isBreakerOpen());
  const auto stored = prefs.getInt(NodeSelection::kBreakerKey);
  ASSERT_TRUE(stored);

  // Remembered so that the pass requested below can be shown to add no probe.
  const int probed = probes.total();
  const QString text = configText(5);
  EXPECT_EQ(decide(text), text);
  EXPECT_EQ(lastDecision(),
            "reordered=false reason=breaker-open stage=0 promoted=0 failed-last=0 nodes=0");
  selection->requestProbePass("tunnel-down");
  drainEvents();
  EXPECT_EQ(probes.total(), probed) << "no probing while the breaker is open";

  // A new supervisor (an app restart) restores it; after 24 hours it plans again.
  selection = std::make_unique<NodeSelection>();
  selection->setScheduler(&scheduler);
  selection->setConnectivity(&connectivity);
  selection->setPreferences(&prefs);
  selection->setProbeFunction(probes.function());
  selection->attach(binding());
  drainEvents();
  EXPECT_TRUE(selection->isBreakerOpen());
  // The loop's last pause already used 121 s of the 24 hours, so only the remainder is advanced.
  advance(24 * 3600 * 1000 - 121'000);
  EXPECT_FALSE(selection->isBreakerOpen());
  // The supervisor was attached while the breaker was open, when nothing is probed, so it is given
  // outcomes now.
  selection->requestProbePass("tunnel-down");
  drainEvents();
  decide(text);
  EXPECT_TRUE(lastDecision().startsWith("reordered=true reason=ok"))
      << LogCapture::lines().join("\n").toStdString();
}

// Soft failures, which never reach STARTING, weigh less than hard ones: the check at the top of
// round 3 finds the breaker still closed after two.
TEST_F(SelectionTest, ThreeSoftFailuresOpenTheBreakerAtTheThird) {
  probes.answer(server(2), okMs(5));
  attach();
  for (int round = 1; round <= 3; ++round) {
    EXPECT_FALSE(selection->isBreakerOpen()) << round;
    decide(configText(5));
    start(false, "INVALID");  // fell back without STARTING
    advance(121'000);
  }
  EXPECT_EQ(logs.matching("(hard=0 soft=3)").size(), 1);
  EXPECT_TRUE(selection->isBreakerOpen());
}

// A stored end time is honoured when it lies in the future by at most 24 hours, that limit
// included. One millisecond more drops it, and a time already past leaves the breaker closed.
TEST_F(SelectionTest, AStoredBreakerTimeMoreThanADayAheadIsDropped) {
  struct Case {
    int64_t aheadMs;
    bool open;
  };
  const Case cases[] = {{3600 * 1000, true},
                        {24LL * 3600 * 1000, true},
                        {24LL * 3600 * 1000 + 1, false},
                        {400LL * 24 * 3600 * 1000, false},
                        {-1000, false}};
  for (const Case& c : cases) {
    prefs.setInt(NodeSelection::kBreakerKey, time.nowMillis() + c.aheadMs);
    NodeSelection fresh;
    fresh.setPreferences(&prefs);
    fresh.restoreBreaker();
    EXPECT_EQ(fresh.isBreakerOpen(), c.open) << c.aheadMs;
  }
  // The largest possible value must be dropped as well, without the comparison overflowing into an
  // acceptable time.
  prefs.setInt(NodeSelection::kBreakerKey, std::numeric_limits<int64_t>::max());
  NodeSelection extreme;
  extreme.setPreferences(&prefs);
  extreme.restoreBreaker();
  EXPECT_FALSE(extreme.isBreakerOpen());
}

// The start follows its decision by 61 s, too late to be put down to the reordering, so its
// failure is neither counted nor logged.
TEST_F(SelectionTest, AStartLongAfterItsDecisionIsNotWatched) {
  probes.answer(server(2), okMs(5));
  attach();
  decide(configText(5));
  advance(61'000);
  start(true, "STOPPED");
  EXPECT_EQ(selection->hardFailures(), 0);
  EXPECT_TRUE(logs.matching("did not come up").isEmpty());
}

// 60 s after the failure is still inside the retry window that the breaker tests step over with
// 121 s. The text therefore stays as it is, although n2 is known to be fast.
TEST_F(SelectionTest, ARetrySoonAfterAFailedReorderedStartIsNotReorderedAndLiftsTheStageToTwo) {
  probes.answer(server(2), okMs(5));
  attach();
  decide(configText(5));
  start(true, "STOPPED");
  advance(60'000);
  const QString text = configText(5);
  EXPECT_EQ(decide(text), text);
  EXPECT_EQ(lastDecision(),
            "reordered=false reason=retry-after-failed-start stage=0 promoted=0 "
            "failed-last=0 nodes=5");
  // The plain order works where the reordered one failed, which lifts the stage from 0 straight to
  // 2.
  start(true, "STARTED");
  EXPECT_EQ(selection->stage(), 2);
}

// The promoted count follows the stage: three nodes at stage 0, six at stage 1 and none at stage
// 2, where just failed nodes would still be moved.
TEST_F(SelectionTest, SuccessfulReorderedStartsRaiseTheStageAndLongIdleResetsIt) {
  // Latency falls as the index rises, from 50 ms for n0 to 43 ms for n7, so promotion really has
  // to change the order.
  for (int i = 0; i < 8; ++i) probes.answer(server(i), okMs(50 - i));
  settings.config = configText(8);
  attach();
  decide(configText(8));
  EXPECT_TRUE(lastDecision().contains("stage=0 promoted=3"));
  start(true, "STARTED");
  EXPECT_EQ(selection->stage(), 1);
  tunnel.set("STOPPED", false);
  drainEvents();
  advance(1500);
  decide(configText(8));
  EXPECT_TRUE(lastDecision().contains("stage=1 promoted=6")) << lastDecision().toStdString();
  start(true, "STARTED");
  EXPECT_EQ(selection->stage(), 2);
  tunnel.set("STOPPED", false);
  drainEvents();
  advance(60'000);
  const QString text = configText(8);
  // No node has failed, so stage 2 has nothing to move and the text comes back unchanged.
  EXPECT_EQ(decide(text), text);
  EXPECT_TRUE(lastDecision().contains("reason=nothing-to-reorder stage=2"));

  // With the minute before it, the tunnel has now been down for 31 minutes, long enough for the
  // stage to fall back to 0.
  advance(1'800'000);
  selection->requestProbePass("tunnel-down");
  drainEvents();
  decide(text);
  EXPECT_TRUE(lastDecision().contains("reason=ok stage=0 promoted=3"))
      << lastDecision().toStdString();
}

// ---- the rewrite ----

TEST(UrltestReorder, RefusedUnchangedAndFailedNodesLast) {
  const Json doc = configDocument(4);
  ReorderPlan plan;
  plan.ok = true;
  plan.reason = "ok";

  EXPECT_EQ(applyUrltestReorder(doc, ReorderPlan::refused("nothing-reachable")).kind,
            UrltestReorder::Kind::Refused);
  // A usable plan is refused too when the document has no group to reorder.
  EXPECT_EQ(applyUrltestReorder(Json{{"outbounds", {{{"tag", "a"}}}}}, plan).kind,
            UrltestReorder::Kind::Refused);

  // n0 and n1 already lead the group in this order, so there is nothing to rewrite.
  plan.promoted = {"n0", "n1"};
  EXPECT_EQ(applyUrltestReorder(doc, plan).kind, UrltestReorder::Kind::Unchanged);

  ReorderPlan stage2 = plan;
  stage2.stage = 2;
  stage2.promoted.clear();
  // Moving failed nodes back keeps the order within both parts: n1 and n3 stay in sequence,
  // followed by n0 and n2.
  stage2.failed = {"n0", "n2"};
  const auto moved = applyUrltestReorder(doc, stage2);
  ASSERT_EQ(moved.kind, UrltestReorder::Kind::Rewritten);
  EXPECT_EQ(moved.document["outbounds"][4]["outbounds"], Json::array({"n1", "n3", "n0", "n2"}));
}

// A group inside another group takes the rank of the promoted node it holds.
TEST(UrltestReorder, GroupsHoldingAPromotedNodeMoveUpButLockedGroupsDoNot) {
  Json doc = configDocument(4);
  doc["outbounds"].push_back(Json{{"type", "urltest"}, {"tag", "JP"}, {"outbounds", {"n3"}}});
  doc["outbounds"].push_back(Json{{"type", "urltest"}, {"tag", "SG"}, {"outbounds", {"n2"}}});
  doc["outbounds"].push_back(
      Json{{"type", "urltest"}, {"tag", "zones"}, {"outbounds", {"SG", "n0", "JP", "n1"}}});
  ReorderPlan plan;
  plan.ok = true;
  plan.promoted = {"n3", "n2"};
  const auto out = applyUrltestReorder(doc, plan);
  ASSERT_EQ(out.kind, UrltestReorder::Kind::Rewritten);
  // Index 9 is "zones", the last group added. n3 is promoted first and lies in JP, n2 second and
  // lies in SG, so JP passes SG and the plain nodes follow.
  EXPECT_EQ(out.document["outbounds"][9]["outbounds"], Json::array({"JP", "SG", "n0", "n1"}));

  plan.locked = {"JP"};
  const auto locked = applyUrltestReorder(doc, plan);
  // With JP locked, n3 no longer lifts it. SG was already in front, so the members stand as they
  // did in the input.
  EXPECT_EQ(locked.document["outbounds"][9]["outbounds"], Json::array({"SG", "n0", "JP", "n1"}));
}

}  // namespace
}  // namespace velmora::selection
