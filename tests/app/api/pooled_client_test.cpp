// The pooled HTTP client: retiring and closing holders, and when the connection-reset watcher
// replaces the pool.
#include "app/api/connection_reset_watcher.h"
#include "tests/app/api/standin_fixture.h"

namespace velmora::api::testing {
namespace {

// Checks the life of the shared HTTP client and the events that make the connection-reset watcher
// replace it. The first tests take a holder from the shared pool, drop it, and follow it from
// retired to closed while requests run on it. The later ones attach a watcher to a fake tunnel and
// a fake connectivity source, raise their signals under virtual time and read how far the drop
// count moved. Drops closer than one second merge into one, so those tests must move the clock
// between triggers they want counted separately.
class PooledClientTest : public ApiStandinTest {};

// Both parameters are taken by value, so the coroutine frame keeps the holder and the URL alive
// until the answer arrives, even if the test lets go of its own pointer.
QCoro::Task<HttpResult> get(std::shared_ptr<SharedHttpClient> holder, QString url) {
  HttpRequest request;
  request.url = std::move(url);
  request.timeoutMs = 20'000;
  auto sending = holder->send(std::move(request));
  co_return co_await sending;
}

TEST_F(PooledClientTest, DroppingAHolderThatWasAlreadyReplacedChangesNothing) {
  auto old = sharedHttpClient();
  dropPooledHttpClient();
  auto current = sharedHttpClient();
  ASSERT_NE(old, current);
  // Naming a holder makes the drop conditional: this one is no longer the shared client, so the
  // current one must survive. The same call with the current holder, further down, does retire it.
  dropPooledHttpClient(old);
  EXPECT_EQ(sharedHttpClient(), current);
  EXPECT_FALSE(current->isRetired());
  dropPooledHttpClient(current);
  EXPECT_TRUE(current->isRetired());
  EXPECT_TRUE(current->isClosed()) << "idle: closed at once";
  EXPECT_NE(sharedHttpClient(), current);
}

TEST_F(PooledClientTest, ARetiredClientClosesWhenItsLastRequestEnds) {
  // The two faults fix the order of completion: the first request waits until releaseHeld, the
  // second answers after 1500 ms, so there is a moment when exactly one of them is still running.
  fault(std::string(si::kApiHost), "GET", "/v1/public/server", si::holdFault());
  fault(std::string(si::kApiHost), "GET", "/v1/public/rule", si::delayFault(1500));
  auto old = sharedHttpClient();
  auto& a = start(get(old, QStringLiteral("https://api.velmora.test/v1/public/server")));
  auto& b = start(get(old, QStringLiteral("https://api.velmora.test/v1/public/rule")));
  ASSERT_TRUE(waitForHeld(1));
  dropPooledHttpClient();
  EXPECT_TRUE(old->isRetired());
  EXPECT_FALSE(old->isClosed());
  EXPECT_EQ(old->inFlight(), 2);
  auto fresh = sharedHttpClient();
  EXPECT_NE(fresh, old);
  auto& c = start(get(fresh, QStringLiteral("https://api.velmora.test/v1/ed25519.pub")));
  // The new client must answer while both old requests are still pending, which shows that
  // retiring a client does not block its replacement.
  ASSERT_TRUE(processEventsUntil([&] { return c.done(); }));
  EXPECT_EQ(std::get<HttpResponse>(*c.value).status, 200);
  standin().releaseHeld();
  ASSERT_TRUE(processEventsUntil([&] { return a.done(); }));
  EXPECT_EQ(std::get<HttpResponse>(*a.value).status, 200) << "finished on the retired client";
  EXPECT_FALSE(b.done());
  EXPECT_FALSE(old->isClosed()) << "one request is still in flight";
  ASSERT_TRUE(processEventsUntil([&] { return b.done(); }));
  EXPECT_TRUE(std::holds_alternative<HttpResponse>(*b.value));
  EXPECT_TRUE(old->isClosed());
  EXPECT_FALSE(fresh->isClosed());
}

// ---- the watcher ----

class FakeTunnel : public QObject {
  Q_OBJECT
 public:
  QString status = QStringLiteral("STOPPED");
  void set(const QString& s) {
    // The status is stored before the signal goes out, because the watcher reads it through the
    // callback given to attach and would otherwise see the previous value.
    status = s;
    emit changed();
  }
 signals:
  void changed();
};

class WatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    time.install();
    watcher.attach(
        &tunnel, [this] { return tunnel.status; }, &connectivity);
  }
  // Each trigger in its own second, so that the gap does not hide drops.
  void later() { time.advanceMillis(1'500); }
  int drops() const { return watcher.dropCount(); }

  common::VirtualTime time;
  FakeTunnel tunnel;
  FakeConnectivity connectivity;
  // Being declared last, the watcher is destroyed first, while the tunnel, the connectivity source
  // and the clock it uses still exist.
  ConnectionResetWatcher watcher;
};

TEST_F(WatcherTest, TunnelChanges) {
  struct Case {
    std::vector<const char*> statuses;
    int drops;
  } cases[] = {
      {{"STARTED"}, 0},  // the first connect keeps the pool
      {{"STARTED", "STOPPED"}, 1},
      {{"STARTING", "STARTED"}, 1},  // STARTING was the first change
      {{"STARTING", "STARTED", "STOPPING", "STOPPED"}, 2},
      {{"INVALID"}, 1},
      {{"STOPPED", "STOPPED"}, 0},  // no change
  };
  for (const auto& c : cases) {
    // The status is put back before attach, so each case starts from STOPPED whatever the previous
    // case left behind.
    tunnel.status = QStringLiteral("STOPPED");
    watcher.attach(
        &tunnel, [this] { return tunnel.status; }, &connectivity);
    // The count runs on across cases, so only the difference belongs to this one.
    const int before = drops();
    for (const char* s : c.statuses) {
      tunnel.set(QString::fromLatin1(s));
      later();
    }
    EXPECT_EQ(drops() - before, c.drops) << c.statuses.size() << " " << c.statuses.back();
  }
}

// The VPN kind is left out of the comparison: Wifi followed by Wifi with Vpn counts as no change.
// Wifi, then Wifi with Ethernet, then Ethernet alone are two changes and so two drops.
TEST_F(WatcherTest, NetworkKindsWithoutTheVpnKind) {
  using K = ConnectivityKind;
  struct Case {
    std::vector<std::vector<K>> reports;
    int drops;
  } cases[] = {
      {{{K::Wifi}, {K::Wifi, K::Vpn}}, 0},
      {{{K::Wifi}, {K::Ethernet}}, 1},
      {{{K::Wifi}}, 0},  // the first report only sets the baseline
      {{{K::Wifi}, {K::Wifi, K::Ethernet}, {K::Ethernet}}, 2},
  };
  for (const auto& c : cases) {
    watcher.attach(
        &tunnel, [this] { return tunnel.status; }, &connectivity);
    const int before = drops();
    for (const auto& r : c.reports) {
      emit connectivity.changed(r);
      later();
    }
    EXPECT_EQ(drops() - before, c.drops) << c.reports.size();
  }
}

TEST_F(WatcherTest, ResumingAfterBeingAwayDropsOnce) {
  watcher.onLifecycleChanged(AppLifecycleState::Resumed);
  EXPECT_EQ(drops(), 0) << "a resume without a pause";
  watcher.onLifecycleChanged(AppLifecycleState::Inactive);
  watcher.onLifecycleChanged(AppLifecycleState::Resumed);
  EXPECT_EQ(drops(), 0) << "inactive is not away";
  watcher.onLifecycleChanged(AppLifecycleState::Paused);
  watcher.onLifecycleChanged(AppLifecycleState::Resumed);
  EXPECT_EQ(drops(), 1);
  // Moves past the one-second gap, so that the next resume is ignored for want of a pause and not
  // because it came too soon.
  later();
  watcher.onLifecycleChanged(AppLifecycleState::Resumed);
  EXPECT_EQ(drops(), 1);
  watcher.onLifecycleChanged(AppLifecycleState::Hidden);
  watcher.onLifecycleChanged(AppLifecycleState::Resumed);
  EXPECT_EQ(drops(), 2);
}

TEST_F(WatcherTest, TriggersWithinOneSecondDropOnce) {
  auto before = sharedHttpClient();
  tunnel.set("STARTING");
  tunnel.set("STARTED");
  EXPECT_EQ(drops(), 1);
  EXPECT_NE(sharedHttpClient(), before);
  emit connectivity.changed({ConnectivityKind::Wifi});
  time.advanceMillis(999);
  // This change falls 999 ms after the drop and is swallowed, yet it still becomes the new
  // baseline. Otherwise the return to Wifi one millisecond later would look like no change and the
  // count would stay at 1.
  emit connectivity.changed({ConnectivityKind::Ethernet});
  EXPECT_EQ(drops(), 1);
  time.advanceMillis(1);
  emit connectivity.changed({ConnectivityKind::Wifi});
  EXPECT_EQ(drops(), 2);
}

TEST_F(WatcherTest, DetachStopsWatching) {
  watcher.detach();
  tunnel.set("STARTING");
  tunnel.set("STOPPED");
  emit connectivity.changed({ConnectivityKind::Wifi});
  emit connectivity.changed({ConnectivityKind::Ethernet});
  EXPECT_EQ(drops(), 0);
}

}  // namespace
}  // namespace velmora::api::testing

#include "pooled_client_test.moc"
