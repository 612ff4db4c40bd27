/*
 * Drives node probing and the start decision as one event-driven state machine on a bound tunnel,
 * settings store and connectivity watcher. Triggers end in requestProbePass, whose pass hands
 * probes to the scheduler; the answers come back through recordProbeResult into records_.
 * prepareConnectConfig reads the fresh records, plans a new node order and returns either a
 * rewritten configuration or the one it was given. The tunnel status that follows arms a watch on
 * that start, and its outcome moves the stage, the failure counts and the breaker, which feed the
 * next decision. Code that resumes after an await compares the binding serial or generation,
 * because either may have changed meanwhile.
 */
#include "app/tunnel/selection/node_selection.h"

#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <algorithm>

#include "app/common/async/spawn.h"
#include "app/common/providers/app_lifecycle.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"
#include "app/tunnel/config/config_document.h"
#include "app/tunnel/selection/latency_probe.h"
#include "app/tunnel/selection/urltest_reorder.h"

namespace velmora::selection {

using api::ConnectivityKind;
using common::TimeSource;

namespace {

constexpr int64_t kMicrosPerMs = 1000;

const QString kAuto = QStringLiteral("auto");

// INVALID counts as stopped too, so a tunnel in that state may be probed around and can complete a
// failed start.
bool isStoppedStatus(const QString& status) {
  return status == QStringLiteral("STOPPED") || status == QStringLiteral("INVALID");
}

api::AppLifecycleState fromLifecycle(common::AppLifecycle::State state) {
  switch (state) {
    case common::AppLifecycle::State::Resumed:
      return api::AppLifecycleState::Resumed;
    case common::AppLifecycle::State::Paused:
      return api::AppLifecycleState::Paused;
    case common::AppLifecycle::State::Hidden:
      return api::AppLifecycleState::Hidden;
  }
  return api::AppLifecycleState::Inactive;
}

// A node probe as a scheduler run: a free coroutine, so that nothing it uses lives in a closure.
QCoro::Task<ProbeValue> runNodeProbe(NodeSelection::ProbeFunction probe, ProbeNode node,
                                     AbortSignalPtr abort) {
  ProbeResult result = co_await probe(std::move(node), std::move(abort));
  co_return ProbeValue{result};
}

// An empty zone stands for the "auto" group, so planning and probe priority start from the same
// entry tag.
QString entryTag(const QString& zone) { return zone.isEmpty() ? kAuto : zone; }

QString localTimeText(int64_t micros) {
  return QDateTime::fromMSecsSinceEpoch(micros / kMicrosPerMs).toString(Qt::ISODate);
}

}  // namespace

NodeSelection::NodeSelection(QObject* parent) : QObject(parent) {}

// The hook is cleared only if it still points here; another instance installed since then keeps
// its place.
NodeSelection::~NodeSelection() {
  detach();
  if (tunnel::ConnectDecisionHook::current() == this) tunnel::ConnectDecisionHook::install(nullptr);
}

NodeSelection& NodeSelection::instance() {
  static NodeSelection* selection = [] {
    auto* s = new NodeSelection();  // lives as long as the process
    tunnel::ConnectDecisionHook::install(s);
    return s;
  }();
  return *selection;
}

// Static, so it can be called without an instance; noquote keeps Qt from putting quotation marks
// around the message.
void NodeSelection::log(const QString& message) {
  qDebug().noquote() << QStringLiteral("NodeSelection: ") + message;
}

ProbeScheduler& NodeSelection::scheduler() const {
  return scheduler_ ? *scheduler_ : ProbeScheduler::instance();
}

api::Connectivity* NodeSelection::connectivity() const {
  return connectivity_ ? connectivity_ : api::appConnectivity();
}

// Call this before attach: attach connects to the change signal of whichever watcher is set at
// that moment, while probePass looks the watcher up again on each pass.
void NodeSelection::setConnectivity(api::Connectivity* connectivity) {
  connectivity_ = connectivity;
}

// ---- binding ----

void NodeSelection::bindToProviders(state::ApiProvider* apiProvider, state::AppStateStore* store,
                                    std::function<QCoro::Task<QString>()> statusQuery,
                                    QObject* tunnelProvider) {
  NodeSelectionBinding b;
  // The closures below hold QPointers, so they may outlive the providers. A tunnel that is gone
  // reads as STOPPED and not busy, and a store that is gone gives no configuration.
  QPointer<QObject> tunnel = tunnelProvider;
  QPointer<state::AppStateStore> settings = store;
  QPointer<state::ApiProvider> api = apiProvider;
  b.tunnelProvider = tunnelProvider;
  b.status = [tunnel] {
    return tunnel ? tunnel->property("status").toString() : QStringLiteral("STOPPED");
  };
  b.busy = [tunnel] { return tunnel && tunnel->property("busy").toBool(); };
  b.settingsStore = store;
  b.configText = [settings]() -> std::optional<QString> {
    return settings ? settings->encodedConfig() : std::nullopt;
  };
  b.zone = [settings]() -> std::optional<QString> {
    return settings ? settings->selectedZone() : std::nullopt;
  };
  b.storeReady = [settings] {
    if (settings) return settings->ready();
    // With the store gone, an already completed future lets attach go on instead of waiting for
    // good. Its value is not read there.
    common::Completer<bool> done;
    done.complete(false);
    return done.future();
  };
  b.countryRestricted = [api](const QString& country) {
    return api && api->isCountryRestricted(country);
  };
  b.statusQuery = std::move(statusQuery);
  b.preferences = [settings]() -> common::KeyValueStore* {
    return settings ? settings->preferences() : nullptr;
  };
  attach(std::move(b));
}

// Replaces any earlier binding. Records, stage, failure counts and breaker are kept across a new
// attach; what is reset concerns the tunnel status, the idle time and the paused flag.
void NodeSelection::attach(NodeSelectionBinding binding) {
  detach();
  binding_ = std::move(binding);
  // Work begun under an earlier binding compares this number after an await and gives up, even
  // when a new binding has been put in place meanwhile.
  const uint64_t serial = ++bindingSerial_;
  // Sampled now so that the first changed() is compared with the real state and not taken for a
  // start or a stop. statusSeen_ stays false, so the first pass still asks the host.
  wasIdle_ = isTunnelIdle();
  idleSince_.reset();
  lastStatus_ = binding_->status ? binding_->status() : QStringLiteral("STOPPED");
  statusSeen_ = false;
  coreCheck_ = CoreCheck::NotAsked;
  paused_ = false;

  if (binding_->tunnelProvider)
    connections_.push_back(
        connect(binding_->tunnelProvider, SIGNAL(changed()), this, SLOT(onTunnelStatusChanged())));
  if (binding_->settingsStore)
    connections_.push_back(
        connect(binding_->settingsStore, SIGNAL(changed()), this, SLOT(onSettingsChanged())));
  if (api::Connectivity* c = connectivity())
    connectivityConnection_ =
        connect(c, &api::Connectivity::changed, this, &NodeSelection::onConnectivityChanged);
  lifecycleConnection_ = connect(
      common::AppLifecycle::instance(), &common::AppLifecycle::stateChanged, this,
      [this](common::AppLifecycle::State s) { didChangeAppLifecycleState(fromLifecycle(s)); });
  observerRegistered_ = true;

  // Without holding up the caller: the breaker, the store, then the first pass.
  QPointer<NodeSelection> self(this);
  // The lambda captures nothing and takes its state as parameters, which are copied into the
  // coroutine frame; captures would be gone once the lambda object is destroyed at the end of
  // attach.
  auto start = [](QPointer<NodeSelection> self, uint64_t serial) -> QCoro::Task<> {
    try {
      self->restoreBreaker();
    } catch (...) {
    }
    auto ready = self->binding_ && self->binding_->storeReady ? self->binding_->storeReady()
                                                              : common::SharedFuture<bool>();
    if (ready.isValid()) {
      try {
        co_await ready.wait();
      } catch (...) {
      }
    }
    // During the wait the object may have been destroyed, detached or attached again. In the last
    // case the newer attach makes its own first pass.
    if (!self || self->bindingSerial_ != serial || !self->binding_) co_return;
    self->requestProbePass(QStringLiteral("app-open"));
  };
  common::spawn(start(self, serial), QStringLiteral("NodeSelection attach"));
}

// Can be called repeatedly. Clearing binding_ is also what stops a pass suspended in an await,
// since it checks the binding when it resumes.
void NodeSelection::detach() {
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  binding_.reset();
  disconnect(connectivityConnection_);
  if (observerRegistered_) {
    disconnect(lifecycleConnection_);
    observerRegistered_ = false;
  }
  cancelDebounce();
  cancelProbeGroup();
}

// ---- probing ----

bool NodeSelection::isTunnelIdle() const {
  if (!binding_) return true;
  const QString status = binding_->status ? binding_->status() : QStringLiteral("STOPPED");
  const bool busy = binding_->busy && binding_->busy();
  return isStoppedStatus(status) && !busy;
}

void NodeSelection::cancelProbeGroup() {
  if (!probeGroup_) return;
  // The member is emptied before cancelling, so anything that runs during cancel() finds no
  // current group. A cancelled group is not used again; the next pass makes a new one.
  auto group = std::move(probeGroup_);
  probeGroup_.reset();
  group->cancel();
}

void NodeSelection::cancelDebounce() {
  if (debounce_) debounce_->stop();
  debounce_.reset();
}

// Joins a pass that is already running, in which case the arguments of this call are dropped. The
// future completes when the pass has submitted its probes, not when they have answered.
common::SharedFuture<bool> NodeSelection::requestProbePass(const QString& reason,
                                                           std::optional<QString> text,
                                                           std::vector<ProbeNode> extra,
                                                           std::optional<int64_t> maxAgeMs) {
  if (passInFlight_) return *passInFlight_;
  const uint64_t serial = ++passSerial_;
  passInFlightSerial_ = serial;
  auto future = common::share(runPass(serial, reason, std::move(text), std::move(extra), maxAgeMs));
  // A pass that returns without suspending is finished by now. Storing its future would block
  // later passes, because runPass has already done its clearing.
  if (!future.isReady()) passInFlight_ = future;
  return future;
}

QCoro::Task<bool> NodeSelection::runPass(uint64_t serial, QString reason,
                                         std::optional<QString> text, std::vector<ProbeNode> extra,
                                         std::optional<int64_t> maxAgeMs) {
  QPointer<NodeSelection> self(this);
  try {
    co_await probePass(reason, std::move(text), std::move(extra), maxAgeMs);
  } catch (...) {
  }
  // The serial keeps an older pass from clearing the entry of a newer one. The result is true even
  // if the pass declined or threw, so callers learn only that it ended.
  if (self && self->passInFlightSerial_ == serial) self->passInFlight_.reset();
  co_return true;
}

// Restarts the 1500 ms wait on each call, so a burst of events gives one pass, carrying the last
// reason.
void NodeSelection::scheduleProbePass(const QString& reason) {
  cancelDebounce();
  debounce_ = TimeSource::timers().createTimer();
  debounce_->setSingleShot(true);
  connect(debounce_.get(), &common::Timer::timeout, this, [this, reason] {
    // The timer is still emitting its own signal here, so it must not be deleted directly.
    // Releasing it first leaves debounce_ empty for a new schedule.
    debounce_.release()->deleteLater();
    requestProbePass(reason);
  });
  debounce_->start(kDebounceMs);
}

// Checks its conditions before the first await and again after the later ones, as the tunnel,
// network or app state can change during each. A given text replaces the stored configuration for
// this pass, and extra nodes go to the front.
QCoro::Task<> NodeSelection::probePass(QString reason, std::optional<QString> givenText,
                                       std::vector<ProbeNode> extra,
                                       std::optional<int64_t> maxAgeMs) {
  QPointer<NodeSelection> self(this);
  if (!isEnabled() || !isTunnelIdle() || paused_) co_return;
  const uint64_t serial = bindingSerial_;

  while (!statusSeen_) {
    if (coreCheck_ == CoreCheck::NotAsked) {
      // Set before the query is awaited, so that NotStopped also stands for "asked, no answer
      // yet". If the answer is not a stopped state, later passes return early until a changed()
      // from the tunnel sets statusSeen_.
      coreCheck_ = CoreCheck::NotStopped;
      QString answer = QStringLiteral("STOPPED");
      if (binding_->statusQuery) {
        try {
          answer = co_await binding_->statusQuery();
        } catch (...) {
          // A query that fails, like one that is not bound, counts as STOPPED, so probing does not
          // depend on the host answering.
          answer = QStringLiteral("STOPPED");
        }
      }
      if (!self) co_return;
      if (isStoppedStatus(answer)) coreCheck_ = CoreCheck::Stopped;
      if (!binding_ || bindingSerial_ != serial || !isTunnelIdle()) co_return;
      if (coreCheck_ != CoreCheck::Stopped && !statusSeen_) co_return;
      break;
    }
    if (coreCheck_ == CoreCheck::NotStopped) co_return;
    break;
  }

  const QString text = givenText ? *givenText : binding_->configText().value_or(QString());
  if (text.isEmpty()) co_return;
  const auto model = parseCoreConfigText(text);
  if (!model || model->nodes.empty()) co_return;
  // Remembers only stored text that parsed to at least one node. onSettingsChanged compares with
  // it, and a text handed in for a connect must not pass for the stored one.
  if (!givenText) lastConfigText_ = text;
  // Taken before the await below: if the network changes while the kinds are being read, the
  // generations differ and the pass stops.
  const int generation = generation_;

  std::vector<ConnectivityKind> kinds;
  api::Connectivity* watcher = connectivity();
  if (!watcher) co_return;
  try {
    kinds = co_await watcher->currentKinds();
  } catch (...) {
    co_return;
  }
  if (!self) co_return;
  if (std::find(kinds.begin(), kinds.end(), ConnectivityKind::Vpn) != kinds.end() ||
      std::find(kinds.begin(), kinds.end(), ConnectivityKind::Other) != kinds.end())
    co_return;
  if (!binding_ || bindingSerial_ != serial) co_return;
  if (!isTunnelIdle() || paused_ || vpnInPath_ || generation_ != generation) co_return;

  if (!probeGroup_) probeGroup_ = std::make_shared<ProbeCancelGroup>();
  const CancelGroupPtr group = probeGroup_;
  const int64_t at = now();

  std::vector<ProbeNode> candidates;
  std::set<QString> keys;
  std::set<QString> priorityKeys;
  auto addAll = [&](const std::vector<ProbeNode>& nodes, bool priority) {
    for (const ProbeNode& n : nodes) {
      // The first occurrence of a node wins, so the order of the addAll calls decides priority:
      // connect candidates, then nodes reachable from the chosen zone, then the rest without
      // priority.
      if (!keys.insert(n.key()).second) continue;
      candidates.push_back(n);
      if (priority) priorityKeys.insert(n.key());
    }
  };
  addAll(extra, true);
  addAll(nodesReachableFrom(*model, entryTag(binding_->zone().value_or(QString()))), true);
  addAll(model->nodes, false);

  const int64_t maxAgeMicros = maxAgeMs.value_or(kDefaultMaxAgeMs) * kMicrosPerMs;
  int submitted = 0;
  ProbeFunction probe = probe_ ? probe_ : ProbeFunction(&NodeSelection::probeNode);
  for (const ProbeNode& node : candidates) {
    // A failure record counts as known just like a success. With the default age of 60,000 ms a
    // node probed 40 s ago is skipped and one probed 70 s ago is probed again; a record from an
    // earlier generation never spares a probe.
    auto record = records_.find(node.key());
    if (record != records_.end() && record->second.generation == generation_ &&
        at - record->second.timeMicros < maxAgeMicros)
      continue;
    ++probesInFlight_;
    ++submitted;
    const QString key = QStringLiteral("node|") + node.key() + u'|' + node.alpn.join(u',') +
                        QStringLiteral("|true");
    ProbeRun run = [probe, node](AbortSignalPtr abort) { return runNodeProbe(probe, node, abort); };
    // Generation, binding serial and group travel with the probe, so that recordProbeResult can
    // tell an answer belonging to an earlier network or binding.
    const int noted = generation_;
    scheduler()
        .submit<ProbeResult>(key, std::move(run), priorityKeys.count(node.key()) != 0, group)
        .then([self, node, group, noted, serial](std::optional<ProbeResult> answer) {
          if (self) self->recordProbeResult(answer, serial, node, group, noted);
        });
  }
  if (submitted > 0)
    log(QStringLiteral("probing %1/%2 nodes (%3)")
            .arg(submitted)
            .arg(candidates.size())
            .arg(reason));
}

void NodeSelection::recordProbeResult(const std::optional<ProbeResult>& answer, uint64_t binding,
                                      const ProbeNode& node, const CancelGroupPtr& group,
                                      int generation) {
  // Counted down before any return, since probeForConnect takes zero to mean that nothing more is
  // coming.
  --probesInFlight_;
  // No answer and "aborted" say nothing about the node, so an earlier record stays as it is. Other
  // errors fall through and are stored as failures.
  if (answer && answer->error != QStringLiteral("aborted")) {
    if (group->cancelled() || generation != generation_ || !binding_ || binding != bindingSerial_)
      return;
    if (!isTunnelIdle()) return;
    // A measured latency is not enough: if TLS failed, the node is recorded as failed.
    const bool failed = !answer->latency || answer->tlsOk == false;
    records_[node.key()] = ProbeRecord{
        failed ? ProbeOutcome::failure() : ProbeOutcome{true, answer->latency}, now(), generation};
  }
  runResultCallbacks();
}

void NodeSelection::runResultCallbacks() {
  // Iterates over a copy, because a callback can complete a waiting probeForConnect, which removes
  // its own entry from the list.
  const auto callbacks = resultCallbacks_;
  for (const auto& [id, callback] : callbacks) {
    try {
      callback();
    } catch (...) {
    }
  }
}

// Gives the outcomes of the current generation that are at most 15 minutes old. This limit is
// wider than the re-probe age, so a decision can still use records that the next pass would
// refresh.
ProbeOutcomes NodeSelection::freshProbeOutcomes() const {
  ProbeOutcomes out;
  const int64_t at = now();
  for (const auto& [key, record] : records_)
    if (record.generation == generation_ && at - record.timeMicros <= kFreshMs * kMicrosPerMs)
      out[key] = record.outcome;
  return out;
}

// Forgets results of the last 5 seconds, which may have been measured while the network path was
// already changing. Older ones are kept.
void NodeSelection::dropRecentRecords() {
  const int64_t since = now() - kRecentMs * kMicrosPerMs;
  std::erase_if(records_, [since](const auto& entry) { return entry.second.timeMicros > since; });
}

QCoro::Task<ProbeResult> NodeSelection::probeNode(ProbeNode node, AbortSignalPtr abort) {
  const int64_t wallStart = TimeSource::clock().nowMicros();
  const int64_t monoStart = TimeSource::clock().monotonicMillis();
  ProbeResult result = co_await LatencyProbe::probeEndpoint(node.server, node.port, abort,
                                                            node.alpn, node.probeServerName);
  const int64_t elapsedMs = TimeSource::clock().monotonicMillis() - monoStart;
  const int64_t wallMicros = TimeSource::clock().nowMicros() - wallStart;
  // No result is ever kept for a probe that took longer than its cap.
  if (elapsedMs > kNodeProbeCapMs || wallMicros > kNodeProbeCapMs * kMicrosPerMs ||
      wallMicros < -kNodeProbeCapMs * kMicrosPerMs)
    co_return ProbeResult::failure(QStringLiteral("aborted"));
  co_return result;
}

// ---- handlers ----

void NodeSelection::onConnectivityChanged(const std::vector<ConnectivityKind>& kinds) {
  bool vpn = false;
  std::set<ConnectivityKind> nonVpn;
  for (ConnectivityKind k : kinds) {
    if (k == ConnectivityKind::Vpn || k == ConnectivityKind::Other)
      vpn = true;
    else
      nonVpn.insert(k);
  }
  if (vpn != vpnInPath_) {
    vpnInPath_ = vpn;
    // The app's own tunnel may show up as a VPN as well, so probes and records are touched only
    // while that tunnel is idle.
    if (isAttached() && isTunnelIdle()) {
      if (vpn) {
        cancelProbeGroup();
        dropRecentRecords();
      } else {
        scheduleProbePass(QStringLiteral("vpn-gone"));
      }
    }
  }
  const auto previous = lastNonVpnKinds_;
  lastNonVpnKinds_ = nonVpn;
  // The first report only sets the baseline. A VPN that comes or goes over the same networks
  // leaves this set equal, so the records survive it; a real change of network makes them all
  // worthless.
  if (!previous || *previous == nonVpn) return;
  ++generation_;
  records_.clear();
  cancelProbeGroup();
  scheduleProbePass(QStringLiteral("network-changed"));
}

void NodeSelection::onSettingsChanged() {
  if (!binding_) return;
  const QString text = binding_->configText().value_or(QString());
  if (text.isEmpty() || (lastConfigText_ && *lastConfigText_ == text)) return;
  requestProbePass(QStringLiteral("config-changed"));
}

// Compares the new status with the previous one and acts on the edges into and out of idle. The
// order matters: a start is armed first, then STARTING and STARTED are noted, and only then is a
// fall back to idle judged.
void NodeSelection::onTunnelStatusChanged() {
  if (!binding_) return;
  const QString status = binding_->status();
  const bool busy = binding_->busy && binding_->busy();
  const bool stopped = isStoppedStatus(status);
  const bool idle = stopped && !busy;
  statusSeen_ = true;
  const bool statusChanged = status != lastStatus_;
  lastStatus_ = status;

  if (wasIdle_ && !idle) {
    cancelProbeGroup();
    cancelDebounce();
    // Busy while still stopped is the start request itself, the moment to tie the last decision to
    // this start. Any other way out of idle means the tunnel is already moving, so the youngest
    // results are dropped.
    if (stopped && busy) {
      armStartWatch();
    } else {
      dropRecentRecords();
      // The busy flag may drop briefly between the request and STARTING. A gap of 3 s keeps the
      // watch; after one of 8 s this is taken for a different start.
      if (watch_.armed && watch_.fellIdle &&
          now() - *watch_.fellIdle > kFellIdleGraceMs * kMicrosPerMs)
        watch_.armed = false;
    }
    watch_.fellIdle.reset();
  }
  if (isStartWatchActive() && status == QStringLiteral("STARTING")) watch_.startingSeen = true;
  if (status == QStringLiteral("STARTED")) recordStartedTunnel();
  if (!wasIdle_ && idle) {
    idleSince_ = now();
    // A return to idle with a changed status ends the attempt, and it counts as failed if STARTED
    // has not already disarmed the watch. If only the busy flag dropped, the start may still
    // follow, so just the time is noted.
    if (statusChanged) {
      recordFailedStart();
      // A decision made while the tunnel was up belongs to the start that comes after this stop,
      // so it is kept; one made while idle is used up.
      if (idleAtDecision_) decisionTime_.reset();
    } else if (watch_.armed) {
      watch_.fellIdle = now();
    }
    scheduleProbePass(QStringLiteral("tunnel-down"));
  }
  wasIdle_ = idle;
}

void NodeSelection::didChangeAppLifecycleState(api::AppLifecycleState state) {
  switch (state) {
    case api::AppLifecycleState::Hidden:
    case api::AppLifecycleState::Paused:
      paused_ = true;
      cancelProbeGroup();
      cancelDebounce();
      break;
    case api::AppLifecycleState::Resumed:
      // Only a return from Hidden or Paused triggers a pass; Inactive changes nothing. The longer
      // age of 450,000 ms lets records up to 7.5 minutes old stand, so short switches between apps
      // cost few probes.
      if (paused_) {
        paused_ = false;
        requestProbePass(QStringLiteral("app-resumed"), std::nullopt, {}, kResumeMaxAgeMs);
      }
      break;
    default:
      break;
  }
}

// ---- the pre-start decision ----

void NodeSelection::logDecision(bool reordered, const QString& reason, int stage, int nodes,
                                int promoted, int failedLast) {
  log(QStringLiteral("connect: ") +
      ConnectDecision{reordered, reason, stage, promoted, failedLast, nodes}.text());
}

// Makes sure a start is not stopped by node selection: if the decision throws, the caller gets its
// configuration back unchanged.
QCoro::Task<QString> NodeSelection::prepareConnectConfig(QString config, QString zoneTag) {
  QString answer = config;
  bool failed = false;
  try {
    answer = co_await decideBeforeStart(config, zoneTag);
  } catch (...) {
    failed = true;
  }
  if (failed) {
    logDecision(false, QStringLiteral("error"), 0, 0);
    co_return config;
  }
  co_return answer;
}

// Runs through its reasons to decline in order, each returning the input text untouched and
// logging why. From the stage on, it also leaves the decision fields that armStartWatch picks up
// when the tunnel starts.
QCoro::Task<QString> NodeSelection::decideBeforeStart(QString config, QString zoneTag) {
  QPointer<NodeSelection> self(this);
  if (isBreakerOpen()) {
    logDecision(false, QStringLiteral("breaker-open"), 0, 0);
    co_return config;
  }
  if (!isAttached()) {
    logDecision(false, QStringLiteral("not-attached"), 0, 0);
    co_return config;
  }
  const auto document = tunnel::readConfigDocument(config);
  if (!document) {
    logDecision(false, QStringLiteral("unparseable"), 0, 0);
    co_return config;
  }
  const auto model = parseCoreConfig(*document);
  if (!model || model->nodes.empty()) {
    logDecision(false, QStringLiteral("no-nodes"), 0, 0);
    co_return config;
  }
  const int stage = currentStage();
  decisionTime_ = now();
  decisionReordered_ = false;
  decisionWasRetry_ = false;
  idleAtDecision_ = isTunnelIdle();
  stageAtDecision_ = stage;
  const int n = int(model->nodes.size());

  if (lastFailedReorderedStart_) {
    // For 120 s after a reordered start that failed, the next one uses the original order.
    // armStartWatch clears the mark once that retry really starts, so the start after it may be
    // reordered again.
    if (now() - *lastFailedReorderedStart_ <= kRetryWindowMs * kMicrosPerMs) {
      decisionWasRetry_ = true;
      logDecision(false, QStringLiteral("retry-after-failed-start"), stage, n);
      co_return config;
    }
    lastFailedReorderedStart_.reset();
  }
  if (vpnInPath_ && isTunnelIdle()) {
    logDecision(false, QStringLiteral("vpn-in-path"), stage, n);
    co_return config;
  }
  const QString entry = entryTag(zoneTag);
  auto locked = [this](const QString& tag) { return isLockedGroupTag(tag); };
  ReorderPlan plan = planReorder(entry, locked, stage, *model, freshProbeOutcomes());
  // Only when the records show no reachable node is the start delayed for probing, by about 500 ms
  // at most, and the plan is then made a second time.
  if (!plan.ok && plan.reason == QStringLiteral("nothing-reachable") && isTunnelIdle()) {
    co_await probeForConnect(config, nodesReachableFrom(*model, entry, locked));
    if (!self) co_return config;
    plan = planReorder(entry, locked, stage, *model, freshProbeOutcomes());
  }
  if (!plan.ok) {
    logDecision(false, plan.reason, stage, n);
    co_return config;
  }
  const UrltestReorder rewrite = applyUrltestReorder(*document, plan);
  if (rewrite.kind == UrltestReorder::Kind::Refused) {
    logDecision(false, QStringLiteral("filter-declined"), stage, n);
    co_return config;
  }
  if (rewrite.kind == UrltestReorder::Kind::Unchanged) {
    logDecision(false, QStringLiteral("order-unchanged"), stage, n);
    co_return config;
  }
  decisionReordered_ = true;
  logDecision(true, QStringLiteral("ok"), stage, n, int(plan.promoted.size()),
              int(plan.failed.size()));
  co_return tunnel::writeConfigDocument(rewrite.document);
}

// Waits until enough candidates are known, nothing is left to wait for, or 500 ms have passed.
// Probes still running at the end are not cancelled here.
QCoro::Task<> NodeSelection::probeForConnect(QString config, std::vector<ProbeNode> candidates) {
  if (candidates.empty()) co_return;
  QPointer<NodeSelection> self(this);
  common::Completer<bool> end;
  auto timer = TimeSource::timers().createTimer();
  timer->setSingleShot(true);
  connect(timer.get(), &common::Timer::timeout, this, [end]() mutable { end.complete(true); });
  timer->start(kConnectWaitMs);
  // With 8 candidates the wait ends at 3 reachable nodes, or once all 8 have an outcome; with 2
  // candidates both must be reachable or known.
  const size_t target = std::min<size_t>(3, candidates.size());
  auto check = [this, end, candidates, target]() mutable {
    if (end.isCompleted()) return;
    const ProbeOutcomes outcomes = freshProbeOutcomes();
    size_t known = 0, reachable = 0;
    for (const ProbeNode& node : candidates) {
      auto it = outcomes.find(node.key());
      if (it == outcomes.end()) continue;
      ++known;
      if (it->second.ok) ++reachable;
    }
    if (reachable >= target || known == candidates.size()) end.complete(true);
  };
  const uint64_t id = nextCallbackId_++;
  // Registered before the pass is requested, so that an answer arriving early is not missed.
  resultCallbacks_.emplace_back(id, check);
  requestProbePass(QStringLiteral("connect"), config, candidates)
      .wait()
      .then([self, check, end](bool) mutable {
        if (!self) return;
        // If fresh records spared the probes, or the pass declined, no result will come to run the
        // callback, so the wait is ended here instead of running into the timer.
        if (self->probesInFlight_ == 0) check();
        if (self->probesInFlight_ == 0) end.complete(true);
      });
  co_await end.future().wait();
  if (!self) co_return;
  timer->stop();
  std::erase_if(resultCallbacks_, [id](const auto& entry) { return entry.first == id; });
}

// Returns to stage 0 after 30 minutes of idleness. This is worked out when a decision asks, not by
// a timer, and idleSince_ is cleared so that it happens once per idle period.
int NodeSelection::currentStage() {
  if (isTunnelIdle() && idleSince_ && now() - *idleSince_ >= kStageResetIdleMs * kMicrosPerMs) {
    stage_ = 0;
    idleSince_.reset();
  }
  return stage_;
}

// Only two-letter tags are looked up as countries, in upper case: "de" is asked as "DE", while
// "auto" is never locked.
bool NodeSelection::isLockedGroupTag(const QString& tag) const {
  static const QRegularExpression kCountry(QStringLiteral("^[A-Za-z]{2}$"));
  if (!kCountry.match(tag).hasMatch() || !binding_ || !binding_->countryRestricted) return false;
  return binding_->countryRestricted(tag.toUpper());
}

// Uses up the decision, so one decision arms at most one watch. One older than 60 s is discarded,
// as the start probably does not come from it.
void NodeSelection::armStartWatch() {
  if (!decisionTime_) return;
  const int64_t decided = *decisionTime_;
  decisionTime_.reset();
  if (now() - decided > kDecisionToStartMs * kMicrosPerMs) return;
  watch_.armed = true;
  watch_.fellIdle.reset();
  watch_.armedAt = now();
  watch_.reordered = decisionReordered_;
  watch_.stage = stageAtDecision_;
  watch_.startingSeen = false;
  if (decisionWasRetry_) lastFailedReorderedStart_.reset();
}

// Also expires the watch, so it is not a plain query: without STARTING within 60 s of arming, the
// watch ends. Once STARTING has been seen there is no time limit.
bool NodeSelection::isStartWatchActive() {
  if (!watch_.armed) return false;
  if (!watch_.startingSeen && now() - watch_.armedAt > kArmedToStartingMs * kMicrosPerMs)
    watch_.armed = false;
  return watch_.armed;
}

void NodeSelection::recordStartedTunnel() {
  if (!isStartWatchActive()) return;
  watch_.armed = false;
  if (watch_.reordered) {
    // A reordered start that comes up moves one stage on, capped at 2: from 0 to 1, then to 2. The
    // max keeps a stage that is already higher, and a start in the original order goes straight to
    // 2.
    stage_ = std::min(2, std::max(stage_, watch_.stage + 1));
    hardFailures_ = 0;
    softFailures_ = 0;
  } else {
    stage_ = 2;
  }
}

// Only reordered starts count against node selection. A failure after STARTING is hard, one before
// it is soft.
void NodeSelection::recordFailedStart() {
  if (!isStartWatchActive()) return;
  watch_.armed = false;
  if (!watch_.reordered) return;
  lastFailedReorderedStart_ = now();
  if (watch_.startingSeen)
    ++hardFailures_;
  else
    ++softFailures_;
  log(QStringLiteral("reordered start did not come up (hard=%1 soft=%2)")
          .arg(hardFailures_)
          .arg(softFailures_));
  // The counts are not added together: 1 hard and 2 soft leave the breaker closed, and one more of
  // either kind opens it. Both start from zero again afterwards.
  if (hardFailures_ >= 2 || softFailures_ >= 3) {
    breakerUntil_ = now() + kBreakerMs * kMicrosPerMs;
    hardFailures_ = 0;
    softFailures_ = 0;
    log(QStringLiteral("breaker open: node selection off until ") + localTimeText(*breakerUntil_));
    try {
      // The stored value is in milliseconds, the member in microseconds. If writing fails, the
      // breaker still holds until the process ends.
      writeBreakerUntil(*breakerUntil_ / kMicrosPerMs);
    } catch (...) {
    }
  }
}

bool NodeSelection::isBreakerOpen() const { return breakerUntil_ && now() < *breakerUntil_; }

common::KeyValueStore* NodeSelection::preferences() const {
  if (preferences_) return preferences_;
  return binding_ && binding_->preferences ? binding_->preferences() : nullptr;
}

std::optional<int64_t> NodeSelection::readBreakerUntil() const {
  common::KeyValueStore* store = preferences();
  if (!store) return std::nullopt;
  return store->getInt(kBreakerKey);
}

bool NodeSelection::writeBreakerUntil(int64_t ms) {
  common::KeyValueStore* store = preferences();
  return store && store->setInt(kBreakerKey, ms);
}

void NodeSelection::restoreBreaker() {
  try {
    const auto stored = readBreakerUntil();
    if (!stored) return;
    // Only times a Qt date can hold, and none further ahead than one opening can reach: a value
    // from a clock that was wrong, or a damaged store, would otherwise switch node selection off
    // for good.
    constexpr int64_t kLimitMs = 8'640'000'000'000'000LL;
    if (*stored > kLimitMs || *stored < -kLimitMs) return;
    // The range check has to come first: 8.64e15 ms times 1000 is 8.64e18, which still fits in 64
    // bits, whereas an unchecked value could overflow. A time already past does no harm, since
    // isBreakerOpen then returns false.
    const int64_t micros = *stored * kMicrosPerMs;
    if (micros - now() > kBreakerMs * kMicrosPerMs) return;
    breakerUntil_ = micros;
  } catch (...) {
  }
}

}  // namespace velmora::selection
