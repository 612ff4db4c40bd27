// How close endpoint discovery comes to the fastest path its rules allow.
//
// The operator stand-in runs in-process; each scenario gives its sources fixed delays (fast,
// slow, or dead: no answer at all) and runs one discovery on a fresh network manager with cold
// connections. The figure per scenario is the time until the endpoint is settled divided by the
// delay of the fastest healthy path the rules allow: the delays that must pass one after another
// (a step that waits for its source, a verification, the 2-second grace for a mirror, the
// 10-second limit on a dead source the pipeline has to wait out). 1.0 is ideal; the rest is TLS
// set-up, scheduling and the client's own work.
//
//   velmora_bench_discovery [repetitions]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/api/network_manager.h"
#include "app/api/shared_http_client.h"
#include "tools/operator-standin/hosts.h"
#include "tools/operator-standin/standin.h"

namespace {

using namespace velmora;
namespace si = velmora::standin;

constexpr int kFast = 100;
constexpr int kSlow = 600;
constexpr int kGrace = 2000;
constexpr int kDeadLimit = 10000;

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

api::ApiSettings settings() {
  api::ApiSettings s;
  s.defaultBaseUrl = qs(si::kDefaultApiBaseUrl);
  s.cdnTraceUrl = "https://" + qs(si::kCdnTraceHost) + qs(si::kCdnTracePath);
  s.shortLinkUrl = "https://" + qs(si::kShortLinkHost) + qs(si::kShortLinkPath);
  s.shortLinkServiceName = "Bitly";
  s.reachabilityHost = qs(si::kApiHost);
  s.codeHostRawHost = qs(si::kCodeHostRawHost);
  s.codeHostOrg = qs(si::kCodeHostOrg);
  s.codeHostRepo = qs(si::kCodeHostRepo);
  s.codeHostBranch = qs(si::kCodeHostBranch);
  s.codeHostFile = qs(si::kCodeHostFile);
  s.poolCdnBase = "https://" + qs(si::kCdnMirrorHost);
  for (std::string_view m : si::kMirrorHosts) s.mirrorBases << "https://" + qs(m);
  s.mirrorServiceOne = qs(si::kMirrorServiceOne);
  s.mirrorServiceTwo = qs(si::kMirrorServiceTwo);
  for (const si::Seed& seed : si::kFallbackSeeds) s.fallbackSeeds << qs(seed.seed);
  s.seedHostFirstLabel = qs(si::kSeedHostFirstLabel);
  s.seedHostSuffix = qs(si::kSeedHostSuffix);
  return s;
}

class WifiOnly : public api::Connectivity {
 public:
  QCoro::Task<std::vector<api::ConnectivityKind>> currentKinds() override {
    co_return std::vector{api::ConnectivityKind::Wifi};
  }
};

struct Scenario {
  const char* name;
  std::function<void(si::OperatorStandin&, common::MemoryKeyValueStore&)> setUp;
  int idealMs;  // the delays that must pass one after another
  const char* settledBy;
};

void delay(si::OperatorStandin& s, std::string_view host, int ms) {
  s.faults().set({std::string(host), "", "", si::delayFault(ms)});
}
void dead(si::OperatorStandin& s, std::string_view host) {
  s.faults().set({std::string(host), "", "", si::holdFault()});
}
void allFast(si::OperatorStandin& s) {
  for (const auto& h : si::allHosts())
    if (h.role != si::HostRole::Control) delay(s, h.name, kFast);
}

std::vector<Scenario> scenarios() {
  using Store = common::MemoryKeyValueStore;
  return {
      {"cached endpoint, fast",
       [](si::OperatorStandin& s, Store& p) {
         allFast(s);
         p.setInt(api::prefs::kAppOpenCount, 30);
         p.setString(api::prefs::kEndpoint, "bm9ydGg=");
       },
       kFast, "Discovery Complete (Cached endpoint first)"},
      {"first run, default endpoint fast", [](si::OperatorStandin& s, Store&) { allFast(s); },
       kFast, "Discovery Bypassed (Initial Endpoint Verified)"},
      {"full pipeline, every source fast",
       [](si::OperatorStandin& s, Store& p) {
         allFast(s);
         p.setInt(api::prefs::kAppOpenCount, 30);
       },
       4 * kFast, "Discovery Complete (Primary)"},  // trace, link, pool, seed
      {"full pipeline, code host dead, CDN slow, mirrors fast",
       [](si::OperatorStandin& s, Store& p) {
         allFast(s);
         dead(s, si::kCodeHostRawHost);
         delay(s, si::kCdnMirrorHost, kSlow);
         p.setInt(api::prefs::kAppOpenCount, 30);
       },
       4 * kFast + kGrace, "Discovery Complete (Primary)"},  // the CDN waits out the grace
      {"full pipeline, code host and CDN dead, mirrors fast",
       [](si::OperatorStandin& s, Store& p) {
         allFast(s);
         dead(s, si::kCodeHostRawHost);
         dead(s, si::kCdnMirrorHost);
         p.setInt(api::prefs::kAppOpenCount, 30);
       },
       4 * kFast + kGrace, "Discovery Complete (Primary)"},  // a mirror wins after the grace
      {"full pipeline, pool sources refused, fallbacks fast",
       [](si::OperatorStandin& s, Store& p) {
         allFast(s);
         for (std::string_view h : {si::kCodeHostRawHost, si::kCdnMirrorHost})
           s.faults().setRefused(std::string(h), true);
         for (std::string_view m : si::kMirrorHosts) s.faults().setRefused(std::string(m), true);
         p.setInt(api::prefs::kAppOpenCount, 30);
       },
       2 * kFast, "Discovery Complete (Fallback)"},  // pre-verified while trace and link ran
      {"full pipeline, CDN trace dead",
       [](si::OperatorStandin& s, Store& p) {
         allFast(s);
         dead(s, si::kCdnTraceHost);
         p.setInt(api::prefs::kAppOpenCount, 30);
       },
       kDeadLimit + 3 * kFast, "Discovery Complete (Primary)"},  // step 3 waits out its limit
      {"cached endpoint slow, fallbacks fast, every source fast",
       [](si::OperatorStandin& s, Store& p) {
         allFast(s);
         delay(s, si::seedHost("north"), kSlow);
         p.setInt(api::prefs::kAppOpenCount, 30);
         p.setString(api::prefs::kEndpoint, "bm9ydGg=");
       },
       kSlow, "Discovery Complete (Cached endpoint first)"},
  };
}

double runOnce(si::OperatorStandin& standin, const Scenario& sc, bool* settledAsExpected) {
  standin.reset();
  api::dropPooledHttpClient();
  common::MemoryKeyValueStore store;
  sc.setUp(standin, store);
  WifiOnly wifi;
  api::NetworkManager nm(settings());
  nm.setPreferences(&store);
  nm.setConnectivity(&wifi);
  nm.restoreEndpoint();
  bool done = false;
  QElapsedTimer clock;
  clock.start();
  auto task = [&]() -> QCoro::Task<> {
    auto discovering = nm.discover();
    co_await discovering;
    done = true;
  };
  task();
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  *settledAsExpected = nm.apiBaseUrl().has_value() &&
                       nm.logLines().filter(QString::fromLatin1(sc.settledBy)).size() > 0;
  // Let background work (held sources, pre-verification) end before the manager goes.
  standin.reset();
  while (nm.pendingWork() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  if (!qEnvironmentVariableIsSet("BENCH_VERBOSE"))
    QLoggingCategory::setFilterRules(
        "NetworkManager.debug=false\nApiClient.debug=false\nStartupTrace.debug=false");
  QTemporaryDir dir;
  si::OperatorStandin standin({dir.path().toStdString() + "/state", 0});
  standin.start();
  // Every host is the stand-in: trust its CA alone, as the demo build does.
  api::HttpClient::setTestRouting(
      {standin.connectTo(), QString::fromStdString(standin.caPath()), true});

  std::printf("%-58s %9s %9s %7s\n", "scenario (median of runs)", "ideal ms", "took ms", "ratio");
  double logSum = 0;
  int n = 0;
  bool allSettled = true;
  for (const Scenario& sc : scenarios()) {
    std::vector<double> times;
    bool settled = true;
    for (int i = 0; i < reps; ++i) {
      bool ok = false;
      times.push_back(runOnce(standin, sc, &ok));
      settled = settled && ok;
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double ratio = median / sc.idealMs;
    logSum += std::log(ratio);
    ++n;
    allSettled = allSettled && settled;
    std::printf("%-58s %9d %9.0f %7.2f%s\n", sc.name, sc.idealMs, median, ratio,
                settled ? "" : "  (settled another way!)");
  }
  std::printf("%-58s %9s %9s %7.2f\n", "geometric mean", "", "", std::exp(logSum / n));
  standin.stop();
  api::HttpClient::setTestRouting({});
  return allSettled ? 0 : 1;
}
