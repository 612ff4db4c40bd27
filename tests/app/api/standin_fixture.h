// What the API tests share: one operator stand-in per test program (real HTTPS on 127.0.0.1 with
// its own test CA), client settings that point at its host names, a fake connectivity watcher,
// and helpers that drive coroutines on the event loop, in real or virtual time.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/api/api_client.h"
#include "app/api/connectivity.h"
#include "app/api/network_manager.h"
#include "app/api/preference_keys.h"
#include "app/api/shared_http_client.h"
#include "app/common/storage/key_value_store.h"
#include "app/common/time/clock.h"
#include "tests/support/event_loop.h"
#include "tools/operator-standin/hosts.h"
#include "tools/operator-standin/standin.h"

namespace velmora::api::testing {

using velmora::testing::drainEvents;
using velmora::testing::processEventsUntil;
namespace si = velmora::standin;

inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Lives until the process ends, when it stops and its folder is removed.
inline si::OperatorStandin& sharedStandin() {
  static QTemporaryDir* dir = new QTemporaryDir();
  static si::OperatorStandin* standin = [] {
    auto* s = new si::OperatorStandin({dir->path().toStdString() + "/state", 0});
    s->start();
    std::atexit([] {
      standin->stop();
      dir->remove();
    });
    return s;
  }();
  return *standin;
}

inline void routeToStandin(const QString& caFile = {}) {
  si::OperatorStandin& s = sharedStandin();
  HttpClient::setTestRouting(
      {s.connectTo(), caFile.isEmpty() ? QString::fromStdString(s.caPath()) : caFile});
}

// The client's build settings as a demo build has them: every source on the stand-in.
inline ApiSettings standinSettings() {
  ApiSettings s;
  s.defaultBaseUrl = qs(si::kDefaultApiBaseUrl);
  s.cdnTraceUrl = QStringLiteral("https://") + qs(si::kCdnTraceHost) + qs(si::kCdnTracePath);
  s.shortLinkUrl = QStringLiteral("https://") + qs(si::kShortLinkHost) + qs(si::kShortLinkPath);
  s.shortLinkServiceName = QStringLiteral("Bitly");
  s.reachabilityHost = qs(si::kApiHost);
  s.codeHostRawHost = qs(si::kCodeHostRawHost);
  s.codeHostOrg = qs(si::kCodeHostOrg);
  s.codeHostRepo = qs(si::kCodeHostRepo);
  s.codeHostBranch = qs(si::kCodeHostBranch);
  s.codeHostFile = qs(si::kCodeHostFile);
  s.poolCdnBase = QStringLiteral("https://") + qs(si::kCdnMirrorHost);
  for (std::string_view m : si::kMirrorHosts) s.mirrorBases << QStringLiteral("https://") + qs(m);
  s.mirrorServiceOne = qs(si::kMirrorServiceOne);
  s.mirrorServiceTwo = qs(si::kMirrorServiceTwo);
  for (const si::Seed& seed : si::kFallbackSeeds) s.fallbackSeeds << qs(seed.seed);
  s.seedHostFirstLabel = qs(si::kSeedHostFirstLabel);
  s.seedHostSuffix = qs(si::kSeedHostSuffix);
  s.roomId = QStringLiteral("ZGVtby1yb29tLWlkLWZvci10aGUtc3RhbmQtaW4hISE=");
  return s;
}

inline QString seedUrl(std::string_view label) { return qs(si::seedBaseUrl(label)); }
inline QString seedHost(std::string_view label) { return qs(si::seedHost(label)); }

class FakeConnectivity : public Connectivity {
 public:
  std::vector<ConnectivityKind> kinds{ConnectivityKind::Wifi};
  bool fail = false;
  QCoro::Task<std::vector<ConnectivityKind>> currentKinds() override {
    if (fail) throw std::runtime_error("connectivity watcher failed");
    co_return kinds;
  }
};

// A coroutine's result, filled in when it ends; must outlive the coroutine.
template <typename T>
struct Pending {
  std::optional<T> value;
  std::optional<std::string> error;
  bool done() const { return value.has_value() || error.has_value(); }
};

template <typename T>
QCoro::Task<> driveInto(QCoro::Task<T> task, Pending<T>* out) {
  try {
    out->value.emplace(co_await task);
  } catch (const std::exception& e) {
    out->error = e.what();
  }
}

inline QCoro::Task<bool> asBool(QCoro::Task<> task) {
  co_await task;
  co_return true;
}

class ApiStandinTest : public ::testing::Test {
 public:
  si::OperatorStandin& standin() { return sharedStandin(); }

  void SetUp() override {
    standin().reset(true);
    routeToStandin();
    dropPooledHttpClient();
    store = std::make_unique<common::MemoryKeyValueStore>();
    network = std::make_unique<NetworkManager>(settings());
    network->setPreferences(store.get());
    network->setConnectivity(&connectivity);
    client = std::make_unique<ApiClient>(*network);
  }

  void TearDown() override {
    settle();
    client.reset();
    network.reset();
    dropPooledHttpClient();
    drainEvents();
    time.reset();
    HttpClient::setTestRouting({});
  }

  virtual ApiSettings settings() { return standinSettings(); }

  // Lets held requests go and waits until no client work is left.
  void settle() {
    standin().releaseHeld();
    const bool idle = processEventsUntil(
        [&] {
          if (time) time->advanceMillis(1000);
          return (!client || client->pendingRequests() == 0) &&
                 (!network || network->pendingWork() == 0);
        },
        30000);
    if (!idle) ADD_FAILURE() << "client work still pending at the end of the test";
  }

  void useVirtualTime() {
    time = std::make_unique<common::VirtualTime>();
    time->install();
  }

  // Starts `task`; the result object lives as long as the test.
  template <typename T>
  Pending<T>& start(QCoro::Task<T>&& task) {
    auto p = std::make_shared<Pending<T>>();
    pendings_.push_back(p);
    driveInto<T>(std::move(task), p.get());
    return *p;
  }
  Pending<bool>& start(QCoro::Task<>&& task) { return start<bool>(asBool(std::move(task))); }

  // Runs `task` to its end in real time.
  template <typename T>
  T run(QCoro::Task<T>&& task, int limitMs = 25000) {
    Pending<T>& p = start<T>(std::move(task));
    if (!processEventsUntil([&] { return p.done(); }, limitMs)) {
      ADD_FAILURE() << "the task did not finish";
      return T{};
    }
    if (p.error) ADD_FAILURE() << "the task threw: " << *p.error;
    return p.value ? *p.value : T{};
  }
  void run(QCoro::Task<>&& task, int limitMs = 25000) {
    run<bool>(asBool(std::move(task)), limitMs);
  }

  // Processes events for `ms` of real time (to show that nothing happens).
  static void idleFor(int ms) {
    processEventsUntil([] { return false; }, ms);
  }

  // Requests the stand-in saw for a host (and path, "/v1/..." form).
  std::vector<si::LoggedRequest> logged(std::string_view host, const std::string& path = {}) {
    return standin().requests().entries(std::string(host), path);
  }
  int count(std::string_view host, const std::string& path = {}) {
    return static_cast<int>(logged(host, path).size());
  }
  bool waitForCount(std::string_view host, const std::string& path, int n, int limitMs = 10000) {
    return processEventsUntil([&] { return count(host, path) >= n; }, limitMs);
  }
  bool waitForHeld(int n, int limitMs = 10000) {
    return processEventsUntil([&] { return standin().heldCount() >= n; }, limitMs);
  }

  // Advances virtual time in steps of `step` ms, processing events between, until `done` or
  // `maxMs` of virtual time passed. Only for stretches in which no request is on its way to the
  // stand-in (each request of the stretch is held there, or none is sent).
  bool advanceUntil(const std::function<bool()>& done, int64_t maxMs, int64_t step = 100) {
    for (int64_t t = 0; t <= maxMs; t += step) {
      drainEvents();
      if (done()) return true;
      time->advanceMillis(step);
    }
    drainEvents();
    return done();
  }

  // Advances virtual time in steps of `step` ms until a client sends a request (or `maxMs`
  // passed): virtual time stops while that request is on its way, so the caller waits for it at
  // the stand-in (waitForHeld, waitForCount) before moving time on. True when one was sent.
  bool advanceUntilSent(int64_t maxMs, int64_t step = 100) {
    const quint64 sent = HttpClient::transfersStarted();
    for (int64_t t = 0; t <= maxMs; t += step) {
      drainEvents();
      if (HttpClient::transfersStarted() != sent) return true;
      time->advanceMillis(step);
    }
    drainEvents();
    return HttpClient::transfersStarted() != sent;
  }

  void fault(std::string host, std::string method, std::string path, si::Fault f) {
    standin().faults().set({std::move(host), std::move(method), std::move(path), f});
  }
  void refuse(std::string_view host) { standin().faults().setRefused(std::string(host), true); }

  std::string tokenFor(const std::string& email = "demo@velmora.test") {
    return standin().model().openSession(standin().model().userByEmail(email)->id);
  }

  std::unique_ptr<common::VirtualTime> time;
  FakeConnectivity connectivity;
  std::unique_ptr<common::MemoryKeyValueStore> store;
  std::unique_ptr<NetworkManager> network;
  std::unique_ptr<ApiClient> client;

 private:
  std::vector<std::shared_ptr<void>> pendings_;
};

}  // namespace velmora::api::testing
