// Endpoint discovery against the operator stand-in: the configured endpoint, the cached endpoint
// first, the first runs, every step of the full pipeline with its sources switched off one by
// one, the pool's priority and grace rules, verification order, the log and the refresh.
#include <QRegularExpression>

#include "tests/app/api/standin_fixture.h"

namespace velmora::api::testing {
namespace {

// The outside sources a run can ask, apart from the mirrors. Refusing these hosts, or counting the
// requests they got, is how the tests control and observe which sources a run used.
const std::string kRaw(si::kCodeHostRawHost);
const std::string kCdn(si::kCdnMirrorHost);
const std::string kTrace(si::kCdnTraceHost);
const std::string kLink(si::kShortLinkHost);

// Sets up one manager that is past the first runs and records each status it reports. The helpers
// are public because the lambdas in the SourceCase table call them from outside the class.
class DiscoveryTest : public ApiStandinTest {
 public:
  void SetUp() override {
    // Has to come first, since the lines below use the store and the manager that it provides.
    ApiStandinTest::SetUp();
    store->setInt(prefs::kAppOpenCount, 25);  // past the first runs
    QObject::connect(network.get(), &NetworkManager::statusChanged,
                     [this](NetworkStatus s) { statuses.push_back(s); });
  }

  void discover(NetworkManager& nm) { run(nm.discover(), 40'000); }
  // A manager made inside a test must finish its background work (pool refreshes, late seed
  // checks) before it goes out of scope: that work refers to the manager.
  void settleManager(NetworkManager& nm) {
    // Held answers are let go before waiting, because work that still waits for one would keep the
    // pending count above zero.
    standin().releaseHeld();
    ASSERT_TRUE(processEventsUntil(
        [&] {
          // Under virtual time delayed work moves only when the test moves the clock, so each pass
          // adds a second until nothing is pending.
          if (time) time->advanceMillis(1000);
          return nm.pendingWork() == 0;
        },
        30000));
  }
  void discover() { discover(*network); }

  bool logged(const QString& line) const { return logHas(*network, line); }
  // Each log line opens with a time in brackets, so the match is on the end of the line. The "] "
  // in front ties the text to the start of the message, so that the tail of a longer message does
  // not count.
  static bool logHas(const NetworkManager& nm, const QString& line) {
    for (const QString& l : nm.logLines())
      if (l.endsWith(QStringLiteral("] ") + line)) return true;
    return false;
  }
  QString dump() const { return network->logLines().join('\n'); }

  // The trace and the short link go on answering, so a run still passes steps 3 and 4 and first
  // fails at step 5, where the pool is fetched.
  void refuseAllPoolSources() {
    refuse(kRaw);
    refuse(kCdn);
    for (std::string_view m : si::kMirrorHosts) refuse(m);
  }
  // Only the hosts of the fallback list are refused. Hosts named in a pool keep answering, which
  // the case with a persisted pool depends on.
  void refuseFallbacks() {
    for (const si::Seed& s : si::kFallbackSeeds) refuse(si::seedHost(s.label));
  }

  std::vector<NetworkStatus> statuses;
};

TEST_F(DiscoveryTest, AConfiguredEndpointIsTheOnlySource) {
  // An empty base means that the run has to end offline. The accepted cases show the clean-up:
  // outer spaces and the last slash are removed and /v1 is added, but an address that already ends
  // in /v1 does not get a second one.
  struct Case {
    const char* configured;
    std::optional<QString> base;
    const char* line;
    const char* failure;
  } cases[] = {
      {"http://api.velmora.test", std::nullopt,
       "Rejected insecure Velmora API endpoint; HTTPS is required outside local debug development",
       "Configured Velmora API endpoint is invalid or insecure"},
      {"  https://api.velmora.test/  ", QStringLiteral("https://api.velmora.test/v1"),
       "Using explicitly configured Velmora API endpoint", nullptr},
      {"https://api.velmora.test/v1", QStringLiteral("https://api.velmora.test/v1"),
       "Using explicitly configured Velmora API endpoint", nullptr},
      {"https://api.velmora.test?x=1", std::nullopt, "Rejected malformed Velmora API endpoint",
       "Configured Velmora API endpoint is invalid or insecure"},
      {"https://api.velmora.test/#top", std::nullopt, "Rejected malformed Velmora API endpoint",
       "Configured Velmora API endpoint is invalid or insecure"},
      {"https://me@api.velmora.test", std::nullopt, "Rejected malformed Velmora API endpoint",
       "Configured Velmora API endpoint is invalid or insecure"},
      {"https://api.retired.velmora.test", std::nullopt,
       "Using explicitly configured Velmora API endpoint",
       "Configured Velmora API endpoint is unreachable"},
  };
  for (const auto& c : cases) {
    // Emptied for each case so that the counts below cover this run alone.
    standin().requests().clear();
    ApiSettings s = standinSettings();
    s.configuredEndpoint = c.configured;
    // The settings are handed over at construction, so each case needs a manager of its own.
    NetworkManager nm(s);
    nm.setPreferences(store.get());
    nm.setConnectivity(&connectivity);
    discover(nm);
    EXPECT_EQ(nm.apiBaseUrl(), c.base) << c.configured;
    EXPECT_EQ(nm.hasFailed(), !c.base) << c.configured;
    EXPECT_EQ(nm.status(), c.base ? NetworkStatus::connected : NetworkStatus::offline);
    EXPECT_TRUE(logHas(nm, c.line)) << c.configured << "\n"
                                    << nm.logLines().join('\n').toStdString();
    if (c.failure) {
      ASSERT_TRUE(nm.lastFailure());
      // A rejected address and an unreachable one give the same reason; only the detail tells them
      // apart.
      EXPECT_EQ(nm.lastFailure()->reason, DiscoveryFailureReason::serverUnreachable);
      EXPECT_EQ(nm.lastFailure()->detail, c.failure);
    }
    EXPECT_EQ(count(kTrace) + count(kLink) + count(kRaw), 0) << "no other source is tried";
    // Background work is finished first, so a missing line cannot be one that was merely still to
    // come.
    settleManager(nm);
    EXPECT_FALSE(logHas(nm, "========== Discovery Process Ended =========="));
    // A restore takes a valid configured endpoint as it is, verified or not.
    nm.restoreEndpoint();
    // The last case shows the difference: its run failed because the host is unreachable, yet a
    // restore accepts it because its form is valid. The expected log line doubles as the mark of a
    // valid form.
    EXPECT_EQ(nm.apiBaseUrl().has_value(),
              QString(c.line) == "Using explicitly configured Velmora API endpoint");
  }
}

TEST_F(DiscoveryTest, FirstRunsTryTheDefaultEndpointWithoutPersistingIt) {
  // Without a stored count this run is open number 1.
  store->remove(prefs::kAppOpenCount);
  // Kept from before the first run, so that the test can see this very client retired by the
  // second one.
  auto before = sharedHttpClient();
  discover();
  EXPECT_TRUE(logged("App open count: 1 (bypass threshold: 20)")) << dump().toStdString();
  EXPECT_TRUE(logged("Using initial endpoint: https://api.velmora.test/v1"));
  EXPECT_TRUE(logged("========== Discovery Bypassed (Initial Endpoint Verified) =========="));
  EXPECT_EQ(network->apiBaseUrl(), "https://api.velmora.test/v1");
  // The default endpoint serves this run only. Had it been stored, a later start would take it for
  // the cached endpoint and ask it first.
  EXPECT_FALSE(store->containsKey(prefs::kEndpoint));
  EXPECT_EQ(count(kTrace), 0);
  EXPECT_EQ(statuses, (std::vector{NetworkStatus::discovering, NetworkStatus::connected}));

  // The counter rises once per process; a second run also retires the pooled client.
  discover();
  EXPECT_EQ(store->getInt(prefs::kAppOpenCount), 1);
  EXPECT_TRUE(logged("Re-run of discovery in a live process - dropping pooled connections"));
  EXPECT_TRUE(before->isRetired());
  EXPECT_EQ(network->runCount(), 2);

  // The count is raised before it is compared: a stored 18 becomes open 19 and takes the shortcut,
  // while a stored 19 becomes open 20 and runs the pipeline. Each manager counts its own first
  // run, hence a new one for each value.
  for (int stored : {18, 19}) {
    store->setInt(prefs::kAppOpenCount, stored);
    NetworkManager nm(standinSettings());
    nm.setPreferences(store.get());
    nm.setConnectivity(&connectivity);
    standin().requests().clear();
    discover(nm);
    const bool bypassed = stored + 1 < 20;
    EXPECT_EQ(logHas(nm, "Bypassing endpoint discovery for first-time user experience"), bypassed);
    // A request to the trace host is the sign that the pipeline ran.
    EXPECT_EQ(count(kTrace) > 0, !bypassed) << "open " << stored + 1;
    settleManager(nm);
  }
}

TEST_F(DiscoveryTest, TheCachedEndpointAnswersFirst) {
  store->setString(prefs::kEndpoint, "bm9ydGg=");
  // Sets the base address and reports connected from the stored seed alone, before any check. The
  // count of one request further down shows that the restore itself sends nothing.
  network->restoreEndpoint();
  EXPECT_EQ(network->apiBaseUrl(), seedUrl("north"));
  EXPECT_EQ(statuses.back(), NetworkStatus::connected);
  discover();
  EXPECT_TRUE(
      logged("[Cached-first] Asking the cached endpoint before any signpost: " + seedUrl("north")));
  EXPECT_TRUE(logged("[Cached-first] SUCCESS - cached endpoint answered the start-up request"));
  EXPECT_TRUE(logged("========== Discovery Complete (Cached endpoint first) =========="));
  EXPECT_EQ(count(seedHost("north").toStdString()), 1);
  EXPECT_EQ(count(kTrace), 0);

  // A probe given by the caller stands in for the plain check.
  standin().requests().clear();
  QStringList probed;
  run(network->discover([&](const QString& base) -> QCoro::Task<bool> {
    probed << base;
    co_return true;
  }));
  // The probe is handed the full base address, not the stored seed, and its answer alone decides:
  // the host itself gets no request.
  EXPECT_EQ(probed, QStringList{seedUrl("north")});
  EXPECT_EQ(count(seedHost("north").toStdString()), 0);

  // A probe that fails with an exception of any type still ends the run and releases the
  // callers that joined it; the next run starts afresh.
  struct NotStandard {};
  auto& failed = start(network->discover([](const QString&) -> QCoro::Task<bool> {
    // Puts the throw off until the event loop runs, which gives the second call time to join the
    // run.
    co_await common::delay(0);
    throw NotStandard{};
  }));
  auto& joined = start(network->discover());
  ASSERT_TRUE(processEventsUntil([&] { return failed.done() && joined.done(); }));
  // The running mark has to be cleared on the way out of an exception too. If it stayed set, the
  // next call would wait for a run that has already ended.
  EXPECT_FALSE(network->isDiscovering());
  probed.clear();
  run(network->discover([&](const QString& base) -> QCoro::Task<bool> {
    probed << base;
    co_return true;
  }));
  EXPECT_EQ(probed, QStringList{seedUrl("north")});
}

TEST_F(DiscoveryTest, ASlowCachedEndpointStartsTheFallbackCheckAfterOneAndAHalfSeconds) {
  // Switched on before the run starts, so that the run's timers are set on the clock that the test
  // moves.
  useVirtualTime();
  store->setString(prefs::kEndpoint, "bm9ydGg=");
  network->restoreEndpoint();
  // Only the first request is held. The probe therefore gets no answer, while the later check of
  // the same host at step 6 does.
  fault(seedHost("north").toStdString(), "GET", "/v1/ed25519.pub", si::limited(si::holdFault(), 1));
  auto& run1 = start(network->discover());
  ASSERT_TRUE(waitForHeld(1));
  // The notice is due at exactly 1,500 ms, so it must be absent after 1,499 and present one
  // millisecond later.
  time->advanceMillis(1'499);
  drainEvents();
  EXPECT_FALSE(logged(
      "[Cached-first] Cached endpoint is slow, pre-verifying the fallback list in parallel"));
  time->advanceMillis(1);
  EXPECT_TRUE(logged(
      "[Cached-first] Cached endpoint is slow, pre-verifying the fallback list in parallel"));
  // Every fallback check has reached the stand-in before time moves on.
  for (const si::Seed& s : si::kFallbackSeeds)
    ASSERT_TRUE(waitForCount(si::seedHost(s.label), "/v1/ed25519.pub", 1)) << s.label;
  ASSERT_TRUE(processEventsUntil([&] { return network->fallbackVerdicts().size() == 3; }));
  // The probe runs out of its 10 s; the full pipeline finds the cached endpoint fine at step 6.
  time->advanceMillis(8'500);
  ASSERT_TRUE(processEventsUntil([&] { return run1.done(); }));
  EXPECT_TRUE(logged(
      "[Cached-first] Cached endpoint did not answer - running the full discovery pipeline"));
  EXPECT_TRUE(logged("[Step 6/7] Using cached endpoint: " + seedUrl("north")));
  EXPECT_TRUE(logged("========== Discovery Complete (Cached) =========="));
  // Still three, so the full pipeline added no verdicts to those of the early check.
  EXPECT_EQ(network->fallbackVerdicts().size(), 3);
}

TEST_F(DiscoveryTest, AFailedCachedEndpointIsForgottenWhenTheDefaultVerifies) {
  // A stored 4 counts as open 5, under the threshold of 20, so the default endpoint gets its turn
  // after the cached one fails.
  store->setInt(prefs::kAppOpenCount, 4);
  store->setString(prefs::kEndpoint, "cmV0aXJlZA==");  // a host that answers 404 only
  network->restoreEndpoint();
  discover();
  EXPECT_TRUE(
      logged("Cached endpoint failed its probe and the initial endpoint verified - "
             "forgetting the persisted endpoint"));
  // The stored seed goes, but the default is not put in its place, so the next start has no cached
  // endpoint to ask first.
  EXPECT_FALSE(store->containsKey(prefs::kEndpoint));
  EXPECT_EQ(network->apiBaseUrl(), "https://api.velmora.test/v1");
}

TEST_F(DiscoveryTest, TheFullPipelineTakesTheLastSeedOfThePool) {
  discover();
  const QString raw = qs(si::defaultShortLinkLocation());
  // Each line has to be present; their order is not checked. The redirect address appears twice,
  // once as received and once as accepted.
  for (const QString& line : {
           QStringLiteral("[Step 1/7] SUCCESS - Network type: WiFi"),
           QStringLiteral("[Step 2/7] SUCCESS - Permission granted"),
           QStringLiteral("[Step 3/7] SUCCESS - Location: DE (FRA)"),
           QStringLiteral("[Step 4/7] Raw redirect URL: ") + raw,
           QStringLiteral("[Step 4/7] SUCCESS - Redirect URL: ") + raw,
           QStringLiteral("[Step 4/7] Parsed - Org: tarnwickvaultline, Repo: assets, Branch: "
                          "master, File: api/endpoint.txt"),
           QStringLiteral("[Step 5/7] SUCCESS - Content fetched via: GitHub Raw (bitly)"),
           QStringLiteral("[Step 6/7] 4 candidate seed(s) from GitHub content"),
           QStringLiteral("[Step 7/7] bm9ydGg= -> verified"),
           QStringLiteral("[Step 7/7] SUCCESS - Endpoint verified"),
           QStringLiteral("========== Discovery Complete (Primary) =========="),
           QStringLiteral("========== Discovery Process Ended =========="),
       })
    EXPECT_TRUE(logged(line)) << line.toStdString() << "\n" << dump().toStdString();
  EXPECT_EQ(network->apiBaseUrl(), seedUrl("north"));
  // The seed is stored in its encoded form, not the address made from it.
  EXPECT_EQ(store->getString(prefs::kEndpoint), "bm9ydGg=");
  EXPECT_FALSE(network->hasFailed());
  EXPECT_FALSE(network->lastFailure());
  EXPECT_EQ(statuses.front(), NetworkStatus::discovering);
  EXPECT_EQ(statuses.back(), NetworkStatus::connected);
  // The pool is saved by background work that may outlast the run, so the store is read only after
  // that work has ended.
  settle();
  // The whole pool text is kept, trimmed at its ends, and not just the seed that won. A later run
  // can then fall back on the other seeds.
  EXPECT_EQ(store->getString(prefs::kSeedPoolCache), qs(si::defaultSeedPool()).trimmed());
  EXPECT_TRUE(store->getInt(prefs::kSeedPoolRefreshedAt).has_value());
}

struct SourceCase {
  const char* name;
  std::function<void(DiscoveryTest&)> setUp;
  const char* completeLine;
  std::optional<QString> seed;
  std::optional<DiscoveryFailureReason> failure;
  std::vector<const char*> lines;
  bool poolPersisted;
};

class SourcesTest : public DiscoveryTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SourcesTest, SwitchingSourcesOff) {
  const SourceCase& c = GetParam();
  c.setUp(*this);
  discover();
  settle();
  EXPECT_TRUE(logged(c.completeLine)) << dump().toStdString();
  for (const char* line : c.lines)
    EXPECT_TRUE(logged(line)) << line << "\n" << dump().toStdString();
  // An absent key reads as an empty optional, so this one comparison covers the failing rows too.
  EXPECT_EQ(store->getString(prefs::kEndpoint), c.seed);
  EXPECT_EQ(network->hasFailed(), !c.seed.has_value());
  if (c.failure) {
    ASSERT_TRUE(network->lastFailure());
    EXPECT_EQ(network->lastFailure()->reason, *c.failure);
  } else {
    EXPECT_FALSE(network->lastFailure()) << network->lastFailure()->toString().toStdString();
  }
  EXPECT_EQ(store->containsKey(prefs::kSeedPoolCache), c.poolPersisted);
}

INSTANTIATE_TEST_SUITE_P(
    Discovery, SourcesTest,
    ::testing::Values(
        SourceCase{"no CDN trace",
                   [](DiscoveryTest& t) { t.refuse(kTrace); },
                   "========== Discovery Complete (Primary) ==========",
                   "bm9ydGg=",
                   std::nullopt,
                   {"[Step 3/7] FAILED - Could not reach Cloudflare"},
                   true},
        SourceCase{"no short-link location",
                   [](DiscoveryTest& t) { t.standin().discovery().setShortLinkLocation(""); },
                   "========== Discovery Complete (Primary) ==========",
                   "bm9ydGg=",
                   std::nullopt,
                   {"[Step 4/7] Raw redirect URL: null",
                    "[Step 4/7] FAILED - Could not get redirect from Bitly",
                    "[Step 5/7] No coordinates from bitly, using compiled-in GitHub coordinates",
                    "[Step 5/7] SUCCESS - Content fetched via: GitHub Raw (compiled-in)"},
                   true},
        SourceCase{"no code host",
                   [](DiscoveryTest& t) { t.refuse(kRaw); },
                   "========== Discovery Complete (Primary) ==========",
                   "bm9ydGg=",
                   std::nullopt,
                   {"[Step 5/7] SUCCESS via [jsDelivr]"},
                   true},
        SourceCase{"no code host and no CDN",
                   [](DiscoveryTest& t) {
                     // With both of these off, the pool comes from a third-party mirror. The run
                     // still succeeds, but such a body is not stored, which is why the last field
                     // is false.
                     t.refuse(kRaw);
                     t.refuse(kCdn);
                   },
                   "========== Discovery Complete (Primary) ==========",
                   "bm9ydGg=",
                   std::nullopt,
                   {"[Step 5/7] SUCCESS via [relayhub]",
                    "[Seed pool] Third-party mirror body - used for this run only"},
                   false},
        SourceCase{
            "no pool source",
            [](DiscoveryTest& t) { t.refuseAllPoolSources(); },
            "========== Discovery Complete (Fallback) ==========",
            "ZmFsbGJhY2stYQ==",
            std::nullopt,
            {"[Step 5/7] FAILED - Could not fetch from any GitHub source",
             "[Step 6/7] Primary endpoint failed: No content from GitHub",
             "[Step 6/7] Using pre-verified fallback ZmFsbGJhY2stYQ== (no additional network call)",
             "[Step 7/7] SUCCESS - Fallback endpoint ZmFsbGJhY2stYQ== saved to cache"},
            false},
        SourceCase{"no pool source and no fallback, a persisted pool",
                   [](DiscoveryTest& t) {
                     // Two seeds are stored but the last resort counts one: the first is also on
                     // the fallback list, has already failed there and is left out.
                     t.refuseAllPoolSources();
                     t.refuseFallbacks();
                     t.store->setString(prefs::kSeedPoolCache, "ZmFsbGJhY2stYQ==\nd2VzdA==");
                   },
                   "========== Discovery Complete (Persisted pool) ==========",
                   "d2VzdA==",
                   std::nullopt,
                   {"[Step 6/7] No pre-verified fallback, verifying the list again...",
                    "[Step 7/7] FAILED - No fallback endpoint verified",
                    "[Step 6/7] Last resort: 1 seed(s) from the persisted pool"},
                   true},
        SourceCase{"every source off",
                   [](DiscoveryTest& t) {
                     // The refused trace is what sets the reason here. The same refusal on its
                     // own, in the first row, does not stop a run, because the trace is not needed
                     // to find an endpoint.
                     t.refuse(kTrace);
                     t.refuseAllPoolSources();
                     t.refuseFallbacks();
                   },
                   "========== Discovery Complete (FAILED) - Reason: DiscoveryFailure(reason: "
                   "DiscoveryFailureReason.cloudflareBlocked, detail: Cloudflare CDN unreachable) "
                   "==========",
                   std::nullopt,
                   DiscoveryFailureReason::cloudflareBlocked,
                   {"[Step 6/7] FAILED - All endpoints failed"},
                   false},
        SourceCase{"a pool whose seeds all fail",
                   [](DiscoveryTest& t) {
                     // The pool is fetched and stored as usual, and only the hosts behind the
                     // seeds are off. The reason is therefore the server and not the CDN.
                     for (const char* l : {"north", "south", "west"}) t.refuse(si::seedHost(l));
                     t.refuseFallbacks();
                   },
                   "========== Discovery Complete (FAILED) - Reason: DiscoveryFailure(reason: "
                   "DiscoveryFailureReason.serverUnreachable, detail: API server verification "
                   "failed) ==========",
                   std::nullopt,
                   DiscoveryFailureReason::serverUnreachable,
                   {"[Step 7/7] FAILED - No listed endpoint verified",
                    "[Step 6/7] Primary endpoint failed: Endpoint verification failed"},
                   true}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "no CDN trace" becomes
      // no_CDN_trace. The cast matters because isalnum is undefined for negative values.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(DiscoveryTest, NoNetworkEndsTheRunAtStepOne) {
  connectivity.kinds = {ConnectivityKind::None};
  discover();
  EXPECT_TRUE(logged("[Step 1/7] FAILED - No network connection detected"));
  EXPECT_TRUE(logged("========== Discovery Process Ended =========="));
  ASSERT_TRUE(network->lastFailure());
  // No detail is given for this reason, and the text form prints that as null.
  EXPECT_EQ(*network->lastFailure(),
            (DiscoveryFailure{DiscoveryFailureReason::noNetwork, std::nullopt}));
  EXPECT_EQ(network->lastFailure()->toString(),
            "DiscoveryFailure(reason: DiscoveryFailureReason.noNetwork, detail: null)");
  EXPECT_TRUE(network->hasFailed());
  EXPECT_EQ(statuses.back(), NetworkStatus::offline);
  // The run stops before the trace, the first outside request of the pipeline.
  EXPECT_EQ(count(kTrace), 0);
}

TEST_F(DiscoveryTest, AFailingWatcherFallsBackToNameResolution) {
  connectivity.fail = true;
  // The resolver holds this by reference, so a new value below changes the next lookup without
  // setting the resolver again.
  std::vector<QString> answer{QStringLiteral("203.0.113.7")};
  network->setHostResolver([&](const QString& host) -> QCoro::Task<std::vector<QString>> {
    // An ASSERT would expand to a plain return, which a coroutine may not contain.
    EXPECT_EQ(host, "api.velmora.test");
    co_return answer;
  });
  // A name lookup shows that there is a network but not of which kind, hence the general word. A
  // lookup with no addresses counts as no network.
  EXPECT_EQ(run(network->detectNetworkType()), "Connected");
  answer = {};
  EXPECT_EQ(run(network->detectNetworkType()), std::nullopt);
  connectivity.fail = false;
  connectivity.kinds = {ConnectivityKind::Ethernet, ConnectivityKind::Wifi};
  EXPECT_EQ(run(network->detectNetworkType()), "Ethernet");
  connectivity.kinds = {ConnectivityKind::Mobile};
  EXPECT_EQ(run(network->detectNetworkType()), "Mobile Data");
}

TEST_F(DiscoveryTest, TheCdnTraceIsReadLineByLine) {
  // A place needs both loc and colo; with loc alone the result falls back to the shortened
  // address, and with neither to OK. When a key is repeated the last value wins, so NL followed by
  // BE gives BE.
  struct Case {
    const char* body;
    const char* result;
  } cases[] = {
      {"h=x\nip=203.0.113.24\nts=1\n", "IP: 203.0.113.*"},
      {"ip=2001:db8::1\n", "IP: 2001:*"},
      {"ip=1.2.3.4\nloc=NL\ncolo=AMS\n", "NL (AMS)"},
      {"ip=1.2.3.4\nloc=NL\n", "IP: 1.2.3.*"},
      {"h=x\n", "OK"},
      {"loc=NL\nloc=BE\ncolo=BRU", "BE (BRU)"},
  };
  for (const auto& c : cases) {
    standin().discovery().setTraceBody(std::string(c.body));
    EXPECT_EQ(run(network->probeCdnTrace()), c.result) << c.body;
  }
  // An error status gives no result at all, whereas a body with nothing useful in it still counts
  // as reached.
  fault(kTrace, "GET", "", si::statusFault(403));
  EXPECT_EQ(run(network->probeCdnTrace()), std::nullopt);
}

TEST_F(DiscoveryTest, CodeHostLocationsGiveCoordinates) {
  // One manager goes through all the cases, so the order matters. The last two addresses are not
  // taken, and main and c/d.txt are what the second case left behind. The refs/heads part of the
  // first address is skipped to find the branch.
  struct Case {
    const char* url;
    const char* branch;
    const char* file;
  } cases[] = {
      {"https://raw.velmora.test/org1/repo1/refs/heads/dev/a/b.txt", "dev", "a/b.txt"},
      {"https://raw.velmora.test/org2/repo2/main/c/d.txt", "main", "c/d.txt"},
      {"https://elsewhere.velmora.test/x/y/z/w", "main", "c/d.txt"},  // unchanged
      {"https://raw.velmora.test/x/y/z", "main", "c/d.txt"},          // too short
  };
  for (const auto& c : cases) {
    network->parseCodeHostUrl(c.url);
    EXPECT_EQ(network->codeHostBranch(), c.branch) << c.url;
    EXPECT_EQ(network->codeHostFile(), c.file) << c.url;
  }
  EXPECT_EQ(network->codeHostOrg(), "org2");
  EXPECT_TRUE(logged("[Step 4/7]   Repo: repo2"));
}

TEST_F(DiscoveryTest, AMirrorThatAnswersFirstWinsAfterTheGracePeriod) {
  useVirtualTime();
  // Held rather than refused, so the code host stays in the race and the mirrors cannot win at
  // once.
  fault(kRaw, "", "", si::holdFault());
  refuse(kCdn);
  auto& fetch = start(network->fetchSeedPool());
  // The clock may not move before all five mirrors have answered, since the grace period is
  // measured from their side of the race.
  ASSERT_TRUE(processEventsUntil([&] {
    int answered = 0;
    for (std::string_view m : si::kMirrorHosts)
      for (const auto& r : ApiStandinTest::logged(m))
        if (r.outcome == "answered") ++answered;
    return answered == 5;
  }));
  // This wait is not part of the grace period, which is made up of the 1,999 + 1 ms of virtual
  // time below.
  idleFor(200);
  EXPECT_FALSE(fetch.done()) << "the code host may still answer";
  time->advanceMillis(1'999);
  drainEvents();
  EXPECT_FALSE(fetch.done());
  time->advanceMillis(1);
  ASSERT_TRUE(processEventsUntil([&] { return fetch.done(); }));
  EXPECT_EQ(*fetch.value, "relayhub");
  EXPECT_FALSE(network->fetchedPoolTrusted());
  // A body from a mirror is not trusted, and the false passed here makes the call decline to store
  // it.
  EXPECT_FALSE(run(network->persistSeedPool(network->fetchedPool(), false)));
}

TEST_F(DiscoveryTest, TheCodeHostWinsWhenItAnswersWithinTheGracePeriod) {
  useVirtualTime();
  fault(kRaw, "", "", si::holdFault());
  refuse(kCdn);
  auto& fetch = start(network->fetchSeedPool());
  ASSERT_TRUE(waitForHeld(1));
  ASSERT_TRUE(waitForCount(si::kMirrorHosts[4], "", 1));
  idleFor(200);
  // Half of the two seconds of grace, so the code host can still win although the mirrors were
  // asked.
  time->advanceMillis(1'000);
  // Clearing the faults also lifts the refusal of the CDN, so it is set again before the held
  // request is let go. Otherwise the CDN could answer as well.
  standin().faults().clear();
  refuse(kCdn);
  standin().releaseHeld();
  ASSERT_TRUE(processEventsUntil([&] { return fetch.done(); }));
  EXPECT_EQ(*fetch.value, "GitHub Raw (compiled-in)");
  EXPECT_TRUE(network->fetchedPoolTrusted());
  EXPECT_TRUE(run(network->persistSeedPool(network->fetchedPool(), true)));
}

TEST_F(DiscoveryTest, CandidatesAreDecidedInListOrder) {
  fault(seedHost("retired").toStdString(), "GET", "/v1/ed25519.pub", si::holdFault());
  // Four seeds go in and three candidates come out. The one that cannot be decoded is logged and
  // skipped, and does not spoil the rest.
  auto candidates = network->decodeSeeds({"cmV0aXJlZA==", "c291dGg=", "d2VzdA==", "??"});
  EXPECT_EQ(candidates.size(), 3u);
  EXPECT_TRUE(logged("[Step 6/7] Skipping undecodable seed"));
  auto& verify = start(network->verifyInPriorityOrder(candidates));
  // Both later candidates have a verdict while the first has none, so the checks run side by side
  // and only the choice follows the list.
  ASSERT_TRUE(processEventsUntil([&] {
    return logged("[Step 7/7] c291dGg= -> verified") && logged("[Step 7/7] d2VzdA== -> verified");
  }));
  idleFor(100);
  EXPECT_FALSE(verify.done()) << "waits for the first candidate";
  standin().releaseHeld();  // it answers 404
  ASSERT_TRUE(processEventsUntil([&] { return verify.done(); }));
  ASSERT_TRUE(*verify.value);
  // Once the first candidate is out, the next in the list wins, whichever of the two verified
  // sooner.
  EXPECT_EQ((*verify.value)->seed, "c291dGg=");
  EXPECT_EQ(run(network->verifyInPriorityOrder({})), std::nullopt);
}

TEST_F(DiscoveryTest, ASecondCallWaitsForTheRunningDiscovery) {
  // Keeps the first run at step 3, so that the second call surely arrives while it is under way.
  fault(kTrace, "GET", "", si::holdFault());
  auto& first = start(network->discover());
  ASSERT_TRUE(waitForHeld(1));
  auto& second = start(network->discover());
  idleFor(200);
  EXPECT_TRUE(logged("Discovery already in progress, waiting for it to finish"));
  EXPECT_FALSE(second.done()) << "the caller needs the outcome of the running run";
  standin().releaseHeld();
  ASSERT_TRUE(processEventsUntil([&] { return first.done() && second.done(); }, 30'000));
  // One run served both callers.
  EXPECT_EQ(network->runCount(), 1);
  EXPECT_EQ(network->apiBaseUrl(), seedUrl("north"));
}

TEST_F(DiscoveryTest, AShortLinkOffTheCodeHostIsAnUntrustedSourceForThisRunOnly) {
  // A location on another host: used, but its pool is never persisted.
  const std::string elsewhere = "https://relayhub.velmora.test/" + si::rawPoolUrl();
  standin().discovery().setShortLinkLocation(elsewhere);
  // The compiled-in address on the code host is tried as well, so it has to be refused for the
  // redirect target to win.
  refuse(kRaw);
  refuse(kCdn);
  discover();
  settle();
  EXPECT_TRUE(logged("[Step 5/7] Trying [Redirect target (bitly)]: " + qs(elsewhere)));
  EXPECT_TRUE(logged("[Step 5/7] Trying [GitHub Raw (compiled-in)]: " + qs(si::rawPoolUrl())));
  EXPECT_TRUE(logged("[Step 5/7] SUCCESS via [Redirect target (bitly)]")) << dump().toStdString();
  EXPECT_EQ(network->apiBaseUrl(), seedUrl("north"));
  EXPECT_FALSE(network->fetchedPoolTrusted());
  EXPECT_FALSE(store->containsKey(prefs::kSeedPoolCache));

  // Plain http on the code host is not trusted either.
  EXPECT_FALSE(network->isTrustedShortLinkLocation("http://raw.velmora.test/a/b/c/d"));
  // Host and scheme are right here, but a port of its own is enough to lose the trust.
  EXPECT_FALSE(network->isTrustedShortLinkLocation("https://raw.velmora.test:8443/a/b/c/d"));
  EXPECT_TRUE(network->isTrustedShortLinkLocation(qs(si::defaultShortLinkLocation())));
}

TEST_F(DiscoveryTest, TheLogKeepsItsLastFiveHundredLines) {
  for (int i = 0; i < 501; ++i) network->log(QStringLiteral("line %1").arg(i));
  ASSERT_EQ(network->logLines().size(), 500);
  EXPECT_TRUE(network->logLines().front().endsWith("] line 1"));
  EXPECT_TRUE(network->logLines().back().endsWith("] line 500"));
  // The time has at least three fraction digits and no zone suffix.
  EXPECT_TRUE(QRegularExpression(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\d*\] line 500$)")
                  .match(network->logLines().back())
                  .hasMatch())
      << network->logLines().back().toStdString();
  network->recordFailure(DiscoveryFailureReason::noNetwork, QStringLiteral("refused"));
  EXPECT_TRUE(logged("API call failure recorded: DiscoveryFailureReason.noNetwork - refused"));
}

TEST_F(DiscoveryTest, TheSeedPoolIsRefreshedAtMostOnceADay) {
  useVirtualTime();
  // Read after virtual time is on, so that the stored times and the manager go by the same clock.
  const qint64 now = common::TimeSource::clock().nowMillis();
  store->setInt(prefs::kSeedPoolRefreshedAt, now - 23 * 3'600'000LL);
  network->scheduleSeedPoolRefresh();
  EXPECT_TRUE(logged("[Seed pool] Last refresh 23.0 h ago - not due"));
  EXPECT_FALSE(network->poolRefreshPending());

  // 25 hours is past the limit of 24, so this call schedules a refresh, where 23 hours only wrote
  // a log line.
  store->setInt(prefs::kSeedPoolRefreshedAt, now - 25 * 3'600'000LL);
  network->scheduleSeedPoolRefresh();
  EXPECT_TRUE(network->poolRefreshPending());
  // Emptied so that the silence of the second call can be checked.
  network->clearLog();
  network->scheduleSeedPoolRefresh();  // already pending: nothing
  EXPECT_TRUE(network->logLines().isEmpty());
  // The refresh starts 10 seconds after it was scheduled, so at 9,999 ms it must still be pending.
  time->advanceMillis(9'999);
  EXPECT_TRUE(network->poolRefreshPending());
  time->advanceMillis(1);
  ASSERT_TRUE(processEventsUntil([&] {
    return logged("[Seed pool] Refreshed via [GitHub Raw (bitly)]");
  })) << dump().toStdString();
  EXPECT_TRUE(logged("[Seed pool] Background refresh (at most once per 24 h)..."));
  EXPECT_EQ(store->getString(prefs::kSeedPoolCache), qs(si::defaultSeedPool()).trimmed());
  // The clock has not moved since the last step, so the stored time can be compared exactly.
  EXPECT_EQ(store->getInt(prefs::kSeedPoolRefreshedAt), common::TimeSource::clock().nowMillis());
}

TEST_F(DiscoveryTest, PersistingThePoolFailsQuietly) {
  store->failWrites("disk full");
  // The pool is passed as trusted, so the write is really tried. Its failure comes back as false
  // and a log line, not as an exception.
  EXPECT_FALSE(run(network->persistSeedPool(QStringLiteral("bm9ydGg="), true)));
  EXPECT_TRUE(logged("[Seed pool] Could not persist the pool: disk full"));
}

}  // namespace
}  // namespace velmora::api::testing
