// A node selection supervisor of its own per test, bound to fake providers, with scripted node
// probes, its own scheduler, an in-memory preferences store and virtual time.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <map>
#include <memory>

#include "app/common/storage/key_value_store.h"
#include "app/common/time/clock.h"
#include "app/tunnel/config/config_document.h"
#include "app/tunnel/selection/node_selection.h"
#include "tests/app/tunnel/selection/fake_providers.h"
#include "tests/support/event_loop.h"

namespace velmora::selection::testing {

using common::Json;
using velmora::testing::drainEvents;

// Every "NodeSelection: " line logged while it lives.
class LogCapture {
 public:
  // A Qt message handler is a plain function pointer and can't carry an object, so the lines are
  // static. They are emptied here to keep one test's log out of the next, and two captures at the
  // same time would share them.
  LogCapture() {
    lines() = {};
    previous_ = qInstallMessageHandler(&LogCapture::handle);
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  static QStringList& lines() {
    static QStringList l;
    return l;
  }
  // A substring match: "probing" finds the line of any pass, "(tunnel-down)" just those with that
  // reason.
  QStringList matching(const QString& part) const { return lines().filter(part); }

 private:
  static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
    // 15 is the length of the prefix, its trailing space included. Other messages are swallowed
    // and not handed to the previous handler.
    if (message.startsWith(QStringLiteral("NodeSelection: "))) lines().push_back(message.mid(15));
  }
  QtMessageHandler previous_;
};

// Answers node probes as scripted: at once with a given result, or held until released.
class ScriptedProbes {
 public:
  NodeSelection::ProbeFunction function() {
    // The coroutine is a static function with its arguments by value, so it doesn't depend on this
    // lambda living on while a probe is suspended. It does keep a pointer to this object, which
    // must outlive the probes.
    return [this](ProbeNode node, AbortSignalPtr abort) { return run(this, node, abort); };
  }
  void answer(const QString& server, ProbeResult result) { answers[server] = result; }
  void hold(const QString& server) { held.insert(server); }
  // Ends every held probe of `server` with `result`.
  void release(const QString& server, ProbeResult result) {
    held.erase(server);
    auto list = std::move(waiting[server]);
    waiting.erase(server);
    for (auto& c : list) c.complete(result);
    drainEvents();
  }
  int count(const QString& server) const {
    auto it = started.find(server);
    return it == started.end() ? 0 : it->second;
  }
  int total() const {
    int n = 0;
    for (const auto& [k, v] : started) n += v;
    return n;
  }

  std::map<QString, ProbeResult> answers;
  std::set<QString> held;
  std::map<QString, std::vector<common::Completer<ProbeResult>>> waiting;
  std::map<QString, int> started;
  std::vector<QString> aborted;

 private:
  static QCoro::Task<ProbeResult> run(ScriptedProbes* self, ProbeNode node, AbortSignalPtr abort) {
    // Counted at the start, so held and aborted probes are part of count() and total() too.
    ++self->started[node.server];
    if (self->held.count(node.server)) {
      common::Completer<ProbeResult> done;
      self->waiting[node.server].push_back(done);
      abort->onAbort([self, server = node.server, done]() mutable {
        // In contrast to the scheduler's scripted runs, an aborted probe ends right away, with the
        // failure "aborted".
        self->aborted.push_back(server);
        done.complete(ProbeResult::failure(QStringLiteral("aborted")));
      });
      co_return co_await done.future().wait();
    }
    auto it = self->answers.find(node.server);
    // A server without a script answers with 10 ms and no word on a handshake.
    co_return it == self->answers.end() ? ProbeResult{10, std::nullopt, std::nullopt} : it->second;
  }
};

inline ProbeResult okMs(int64_t ms) { return {ms, std::nullopt, std::nullopt}; }
inline ProbeResult failed() { return ProbeResult::failure(QStringLiteral("tcp_error")); }

// Nodes n0..n(count-1) on servers s0.. (port 443, TLS), "auto" over all of them, "Proxy" over
// "auto" and "direct-out".
inline Json configDocument(int count) {
  Json outbounds = Json::array();
  Json members = Json::array();
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    outbounds.push_back(Json{{"type", "trojan"},
                             {"tag", "n" + n},
                             {"server", "s" + n},
                             {"server_port", 443},
                             {"tls", {{"enabled", true}, {"server_name", "s" + n}}}});
    members.push_back("n" + n);
  }
  outbounds.push_back(Json{{"type", "urltest"}, {"tag", "auto"}, {"outbounds", members}});
  outbounds.push_back(
      Json{{"type", "selector"}, {"tag", "Proxy"}, {"outbounds", {"auto", "direct-out"}}});
  outbounds.push_back(Json{{"type", "direct"}, {"tag", "direct-out"}});
  return Json{{"outbounds", outbounds}, {"route", {{"final", "Proxy"}}}};
}
inline QString configText(int count) { return tunnel::writeConfigDocument(configDocument(count)); }

inline QString server(int i) { return QStringLiteral("s%1").arg(i); }

class SelectionTest : public ::testing::Test {
 public:
  // The collaborators are set before a test can attach. The settings hold five nodes, the number
  // behind the expected totals of 5 and 10.
  void SetUp() override {
    time.install();
    selection = std::make_unique<NodeSelection>();
    selection->setScheduler(&scheduler);
    selection->setConnectivity(&connectivity);
    selection->setPreferences(&prefs);
    selection->setProbeFunction(probes.function());
    settings.config = configText(5);
  }
  // The supervisor goes first, while the fakes it points to still exist. Draining then runs what
  // it left in the event loop before those fakes are destroyed.
  void TearDown() override {
    selection.reset();
    drainEvents();
  }

  // The functions read the fixture when they are called, so a test can change hostStatus,
  // settings.config or restricted after attaching and the supervisor sees the new value.
  NodeSelectionBinding binding() {
    NodeSelectionBinding b;
    b.tunnelProvider = &tunnel;
    b.status = [this] { return tunnel.status(); };
    b.busy = [this] { return tunnel.busy(); };
    b.settingsStore = &settings;
    b.configText = [this] { return settings.config; };
    b.zone = [this] { return settings.zone; };
    b.storeReady = [this] { return ready.future(); };
    b.countryRestricted = [this](const QString& c) { return restricted.count(c) != 0; };
    b.statusQuery = [this]() -> QCoro::Task<QString> { co_return QString(hostStatus); };
    return b;
  }
  // Attaches and lets the "app-open" pass run.
  void attach() {
    selection->attach(binding());
    // `ready` stays completed, so a second attach in the same test does not wait for the store.
    ready.complete(true);
    drainEvents();
  }
  void advance(int64_t ms) {
    time.advanceMillis(ms);
    drainEvents();
  }
  // The tunnel goes through a start: decision taken before, then busy, STARTING, and `end`.
  void start(bool reachStarting, const QString& end) {
    tunnel.set("STOPPED", true);
    drainEvents();
    if (reachStarting) {
      tunnel.set("STARTING", true);
      drainEvents();
    }
    tunnel.set(end, false);
    drainEvents();
  }
  QString decide(const QString& text, const QString& zone = {}) {
    std::optional<QString> out;
    selection->prepareConnectConfig(text, zone).then([&](QString t) { out = t; });
    // Moves time in steps of 10 ms, up to 500 ms, and stops as soon as the decision is there, so
    // records age as little as possible. Without an answer the test fails and gets an empty text.
    for (int i = 0; i < 50 && !out; ++i) advance(10);
    EXPECT_TRUE(out) << "the decision answers";
    return out.value_or(QString());
  }

  // The supervisor is declared after the objects it holds pointers to, so it is also destroyed
  // before them if TearDown does not run.
  common::VirtualTime time;
  ProbeScheduler scheduler;
  FakeConnectivity connectivity;
  common::MemoryKeyValueStore prefs;
  ScriptedProbes probes;
  FakeTunnel tunnel;
  FakeSettings settings;
  common::Completer<bool> ready;
  std::set<QString> restricted;
  QString hostStatus = QStringLiteral("STOPPED");
  std::unique_ptr<NodeSelection> selection;
  LogCapture logs;
};

}  // namespace velmora::selection::testing
