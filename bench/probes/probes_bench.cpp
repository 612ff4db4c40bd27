// Node probes through the scheduler's six slots against 100 loopback TLS nodes whose handshakes
// are held back by fixed delays spread over 20 to 200 ms. Prints, for several runs and as their
// median, the wall time to the last result divided by the ideal makespan of those delays on six
// slots, and the time to the first result.
//
//   build/dev/bench/velmora_bench_probes [runs]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

#include "app/tunnel/selection/latency_probe.h"
#include "app/tunnel/selection/probe_scheduler.h"
#include "app/tunnel/selection/routing/routed_probe_connector.h"
#include "tools/operator-standin/node_listeners.h"
#include "tools/testca/test_ca.h"

namespace sel = velmora::selection;
namespace si = velmora::standin;

namespace {

constexpr int kNodes = 100;
constexpr int kSlots = sel::ProbeScheduler::kLimit;

struct Run {
  double firstMs = 0;
  double lastMs = 0;
  int ok = 0;
};

QCoro::Task<sel::ProbeValue> nodeProbe(QString host, sel::AbortSignalPtr abort,
                                       sel::ProbeConnector* connector) {
  const QStringList alpn{QStringLiteral("h2"), QStringLiteral("http/1.1")};
  sel::ProbeResult r =
      co_await sel::LatencyProbe::probeEndpoint(host, 443, abort, alpn, host, connector);
  co_return sel::ProbeValue{r};
}

// One pass: every node submitted at once, as a probe pass does.
Run runOnce(const std::vector<QString>& hosts, sel::ProbeConnector& connector) {
  sel::ProbeScheduler scheduler;
  auto group = std::make_shared<sel::ProbeCancelGroup>();
  Run run;
  int answered = 0;
  QElapsedTimer clock;
  clock.start();
  for (const QString& host : hosts) {
    sel::ProbeRun probe = [host, &connector](sel::AbortSignalPtr abort) {
      return nodeProbe(host, std::move(abort), &connector);
    };
    scheduler.submit<sel::ProbeResult>("node|" + host, probe, false, group)
        .then([&](std::optional<sel::ProbeResult> r) {
          const double ms = clock.nsecsElapsed() / 1e6;
          if (answered++ == 0) run.firstMs = ms;
          run.lastMs = ms;
          if (r && r->tlsOk == true) ++run.ok;
        });
  }
  while (answered < int(hosts.size())) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  // Delays 20..200 ms, evenly spread, in a fixed shuffled order.
  std::vector<int> delays(kNodes);
  for (int i = 0; i < kNodes; ++i) delays[i] = 20 + (180 * i) / (kNodes - 1);
  std::mt19937 shuffle(7);
  std::shuffle(delays.begin(), delays.end(), shuffle);

  std::vector<std::string> names;
  std::vector<QString> hosts;
  for (int i = 0; i < kNodes; ++i) {
    names.push_back("node" + std::to_string(i) + ".bench.velmora.test");
    hosts.push_back(QString::fromStdString(names.back()));
  }
  QTemporaryDir dir;
  velmora::testca::writeCertificates(
      velmora::testca::makeCertificates(names, "Velmora Probe Bench CA"), dir.path().toStdString());
  si::NodeListeners nodes((dir.path() + "/server.pem").toStdString(),
                          (dir.path() + "/server.key").toStdString());
  std::vector<QString> connectTo;
  for (int i = 0; i < kNodes; ++i) {
    nodes.add(names[i], 443, true);
    nodes.set(names[i], {si::NodeMode::Normal, delays[i]});
  }
  for (const auto& e : nodes.connectTo()) connectTo.push_back(QString::fromStdString(e));
  sel::RoutedProbeConnector connector(connectTo, dir.path() + "/ca.pem");

  // The ideal makespan: no schedule of these delays on six slots ends before the longest delay
  // or before their sum spread evenly over the slots.
  const double sum = std::accumulate(delays.begin(), delays.end(), 0.0);
  const double ideal =
      std::max(double(*std::max_element(delays.begin(), delays.end())), sum / kSlots);

  runOnce(hosts, connector);  // warm-up: TLS libraries, certificate parsing
  std::vector<double> ratios, firsts;
  std::printf("nodes %d, slots %d, delays 20-200 ms (sum %.0f ms), ideal makespan %.1f ms\n",
              kNodes, kSlots, sum, ideal);
  for (int r = 0; r < runs; ++r) {
    const Run run = runOnce(hosts, connector);
    ratios.push_back(run.lastMs / ideal);
    firsts.push_back(run.firstMs);
    std::printf("run %d: last result %.1f ms (ratio %.3f), first result %.1f ms, %d/%d TLS ok\n",
                r + 1, run.lastMs, run.lastMs / ideal, run.firstMs, run.ok, kNodes);
  }
  std::printf("median ratio %.3f (goal at most 1.15), median time to first result %.1f ms\n",
              median(ratios), median(firsts));
  nodes.stop();
  return 0;
}
