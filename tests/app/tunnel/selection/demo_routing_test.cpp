// Demo builds only: the process's probe connector finds the stand-in's node listeners and CA
// through "standin.json" in $VELMORA_DEMO_STATE_DIR, so the app probes real sockets.
#include <gtest/gtest.h>

#include "app/tunnel/selection/latency_probe.h"
#include "app/tunnel/selection/probe_connector.h"
#include "tests/app/tunnel/selection/node_fixture.h"

namespace velmora::selection {
namespace {

using namespace selection::testing;

TEST(DemoProbeRouting, TheDefaultConnectorProbesTheStandinsNodesUnderItsCa) {
  NodeEnvironment& env = NodeEnvironment::get();
  env.nodes().resetAll();
  qputenv("VELMORA_DEMO_STATE_DIR", QByteArray::fromStdString(env.standin().stateDir()));
  std::optional<ProbeResult> result;
  LatencyProbe::probeEndpoint(kTokyo, 443, std::make_shared<ProbeAbortSignal>(), {"h2"}, kTokyo)
      .then([&](ProbeResult r) { result = r; });
  ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result->tlsOk, true) << result->error.value_or("").toStdString();

  std::optional<std::optional<int64_t>> zone;
  LatencyProbe::probeServerTcp(LatencyProbe::serverProbeHost(common::Json{{"zone", "Japan_Auto"}}),
                               std::make_shared<ProbeAbortSignal>())
      .then([&](std::optional<int64_t> ms) { zone = ms; });
  ASSERT_TRUE(processEventsUntil([&] { return zone.has_value(); }));
  EXPECT_TRUE(zone->has_value()) << "the zone host of the demo's node domain";
}

}  // namespace
}  // namespace velmora::selection
