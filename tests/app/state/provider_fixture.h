// The app-state tests' world: the operator stand-in over real HTTPS, the app's settings file in a
// temporary folder (the API client, the service and the store all write it), the API service,
// the persisted store and the provider wired as the root view wires them, a tunnel that does
// what a test tells it, and virtual time that moves with the event loop.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

#include "app/api/service/api_service.h"
#include "app/common/storage/json_file_store.h"
#include "app/common/storage/secret_store.h"
#include "app/state/api_provider.h"
#include "app/state/app_settings.h"
#include "app/state/app_state_store.h"
#include "tests/app/api/standin_fixture.h"

namespace velmora::state::testing {

using api::testing::qs;
namespace si = velmora::standin;
using Json = common::Json;

// The tunnel as the provider sees it. A stop request takes `stopAfterMs` of (virtual) time to
// bring the tunnel down; a negative value leaves it up.
class FakeTunnel : public TunnelControl {
 public:
  QString state = tunnel_status::kStopped;
  int toggles = 0;
  int64_t stopAfterMs = 0;
  mutable int statusReads = 0;
  std::function<void()> onToggle;

  QString status() const override {
    ++statusReads;
    return state;
  }
  QCoro::Task<> toggleConnection() override {
    ++toggles;
    if (onToggle) onToggle();
    if (state == tunnel_status::kStarted && stopAfterMs >= 0) {
      timer_ = common::TimeSource::timers().createTimer();
      timer_->setSingleShot(true);
      QObject::connect(timer_.get(), &common::Timer::timeout,
                       [this] { state = tunnel_status::kStopped; });
      timer_->start(stopAfterMs);
    }
    co_return;
  }

 private:
  std::unique_ptr<common::Timer> timer_;
};

inline QCoro::Task<QVariantMap> testIdentity() {
  co_return QVariantMap{
      {"name", "state-test"}, {"serial", "serial-state-test"}, {"system", "linux test"}};
}

class ProviderTest : public api::testing::ApiStandinTest {
 public:
  static constexpr const char* kDemoEmail = "demo@velmora.test";

  QTemporaryDir dir;
  std::unique_ptr<common::JsonFileStore> file;
  common::MemorySecretStore secrets;
  std::unique_ptr<api::ApiService> service;
  std::unique_ptr<AppStateStore> appStore;
  std::unique_ptr<ApiProvider> provider;
  FakeTunnel tunnel;
  QElapsedTimer pace_;
  int64_t lastPace_ = 0;

  // Whether the session token goes to the secret store (else it stays in the settings file).
  virtual bool useSecretStore() const { return true; }

  void SetUp() override {
    ApiStandinTest::SetUp();
    time = std::make_unique<common::VirtualTime>(QDateTime::currentMSecsSinceEpoch() * 1000);
    time->install();
    AppStateStore::forgetPackageVersionForTesting();
    file = std::make_unique<common::JsonFileStore>(settingsPath());
    network->setPreferences(file.get());
    service = std::make_unique<api::ApiService>(*client, file.get(),
                                                useSecretStore() ? &secrets : nullptr);
    AppStateStoreDeps deps;
    deps.preferences = file.get();
    deps.routeModeSink = [c = client.get()](bool g) { c->setRouteModeGlobal(g); };
    deps.deviceIdentity = testIdentity;
    deps.packageVersion = [] { return QStringLiteral("2.1.0+9"); };
    appStore = std::make_unique<AppStateStore>(std::move(deps));
    provider = std::make_unique<ApiProvider>(*service);
    provider->attachStore(appStore.get());
    provider->setTunnelProvider(&tunnel);
  }

  void TearDown() override {
    settleAll();
    provider.reset();
    appStore.reset();
    // What the last turns sent answers into the service's own coroutines: it ends before the
    // service goes, or the answer lands in freed memory.
    settle();
    service.reset();
    ApiStandinTest::TearDown();
  }

  QString settingsPath() const { return dir.path() + "/com.tarnwick.velmora/settings.json"; }

  // Moves virtual time on: at the pace of real time while requests are out (so that no
  // request times out that would not in real time), quickly while nothing waits for the
  // network (timers, polls and guards).
  void tick() {
    const int64_t now = pace_.isValid() ? pace_.elapsed() : 0;
    if (!pace_.isValid()) pace_.start();
    const int64_t real = std::max<int64_t>(now - lastPace_, 0);
    lastPace_ = now;
    const bool networkBusy = client->pendingRequests() > 0 || network->pendingWork() > 0;
    time->advanceMillis(networkBusy ? real : std::max<int64_t>(real, 10));
  }

  // Runs a coroutine to its end while virtual time moves along with the event loop.
  template <typename T>
  T drive(QCoro::Task<T>&& task, int limitMs = 25000) {
    auto& p = start<T>(std::move(task));
    if (!api::testing::processEventsUntil(
            [&] {
              tick();
              return p.done();
            },
            limitMs)) {
      ADD_FAILURE() << "the task did not finish";
      return T{};
    }
    if (p.error) ADD_FAILURE() << "the task threw: " << *p.error;
    return p.value ? *p.value : T{};
  }
  void drive(QCoro::Task<>&& task, int limitMs = 25000) {
    drive<bool>(api::testing::asBool(std::move(task)), limitMs);
  }
  // Processes events while virtual time moves along, until `done`.
  bool driveUntil(const std::function<bool()>& done, int limitMs = 15000) {
    return api::testing::processEventsUntil(
        [&] {
          tick();
          return done();
        },
        limitMs);
  }

  // Lets every request in flight end (virtual time moving at the pace of real time meanwhile),
  // so that a jump of virtual time after it overtakes no request on its way.
  void waitForQuiet() {
    ASSERT_TRUE(driveUntil(
        [&] { return client->pendingRequests() == 0 && network->pendingWork() == 0; }, 20000))
        << "requests still in flight";
  }
  // Moves virtual time on by `ms` at once, once no request is in flight.
  void jumpWhenQuiet(int64_t ms) {
    waitForQuiet();
    time->advanceMillis(ms);
  }

  // Restores the (empty) session, finds the endpoint and waits for the store's load.
  void startUp() {
    drive(service->restoreFromStorage());
    auto run = service->runStartupOnce();
    ASSERT_TRUE(driveUntil([&] { return run.isReady(); }));
    ASSERT_TRUE(driveUntil([&] { return appStore->isReady(); }));
    ASSERT_FALSE(client->needsDiscovery());
  }

  void signInDemo() {
    ASSERT_TRUE(drive(provider->login(kDemoEmail, si::kDemoUserPassword)))
        << provider->errorMessage().value_or("").toStdString();
    ASSERT_TRUE(provider->isLoggedIn());
  }

  // Lets background work (notice loads, refreshes) end before the objects go.
  void settleAll() {
    standin().releaseHeld();
    driveUntil([&] { return client->pendingRequests() == 0 && network->pendingWork() == 0; },
               20000);
    for (int i = 0; i < 20; ++i) {
      time->advanceMillis(50);
      api::testing::drainEvents();
    }
  }

  // What is on disk right now.
  QByteArray fileBytes() const {
    QFile f(settingsPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QStringList diskKeys() const { return QJsonDocument::fromJson(fileBytes()).object().keys(); }

  // Serves `body` (a JSON text) for one route, with HTTP 200.
  void answerWith(const std::string& method, const std::string& path, const std::string& body,
                  int times = -1) {
    si::Fault f = si::textFault(200, body, "application/json");
    f.times = times;
    fault(std::string(si::kApiHost), method, path, f);
  }
};

// Every value the provider's `changed()` carried, as one reading of a flag per notification.
struct FlagTrace {
  std::vector<bool> seen;
  QMetaObject::Connection connection;
  FlagTrace(ApiProvider* p, std::function<bool()> read) {
    connection =
        QObject::connect(p, &ApiProvider::changed, [this, read] { seen.push_back(read()); });
  }
  ~FlagTrace() { QObject::disconnect(connection); }
};

}  // namespace velmora::state::testing
