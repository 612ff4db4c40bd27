// The node selection supervisor: while the tunnel is down it probes the nodes of the stored
// configuration and keeps one record per node, so that the pre-start decision can move nodes
// known to answer to the front of the automatic groups and nodes known to fail to the back. It
// reacts to the app opening and resuming, to a new configuration, to network and VPN changes and
// to the tunnel going down; it never probes while the tunnel is up or starting, while the app is
// in the background or while another VPN is in the path. It watches each start that follows a
// decision: reordered starts that do not come up raise the failure counts, and repeated failures
// open a circuit breaker that switches node selection off for 24 hours.
#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/api/connectivity.h"
#include "app/common/async/shared_future.h"
#include "app/common/storage/key_value_store.h"
#include "app/common/time/clock.h"
#include "app/tunnel/config/connect_decision_hook.h"
#include "app/tunnel/selection/probe_model.h"
#include "app/tunnel/selection/probe_scheduler.h"
#include "app/tunnel/selection/reorder_plan.h"

namespace velmora::state {
class ApiProvider;
class AppStateStore;
}  // namespace velmora::state

namespace velmora::selection {

// What the supervisor reads of the rest of the app.
struct NodeSelectionBinding {
  QPointer<QObject> tunnelProvider;  // notifies through changed()
  std::function<QString()> status;
  std::function<bool()> busy;
  QPointer<QObject> settingsStore;  // notifies through changed()
  std::function<std::optional<QString>()> configText;
  std::function<std::optional<QString>()> zone;
  std::function<common::SharedFuture<bool>()> storeReady;
  std::function<bool(const QString&)> countryRestricted;
  std::function<QCoro::Task<QString>()> statusQuery;
  // Where the breaker time is kept (the store's preferences); none while it is gone.
  std::function<common::KeyValueStore*()> preferences;
};

struct ProbeRecord {
  ProbeOutcome outcome;
  int64_t timeMicros = 0;
  int generation = 0;
};

class NodeSelection : public QObject, public tunnel::ConnectDecisionHook {
  Q_OBJECT

 public:
  static constexpr int64_t kDebounceMs = 1500;
  static constexpr int64_t kDefaultMaxAgeMs = 60'000;
  static constexpr int64_t kResumeMaxAgeMs = 450'000;
  static constexpr int64_t kRecentMs = 5'000;
  static constexpr int64_t kFreshMs = 900'000;
  static constexpr int64_t kRetryWindowMs = 120'000;
  static constexpr int64_t kDecisionToStartMs = 60'000;
  static constexpr int64_t kArmedToStartingMs = 60'000;
  static constexpr int64_t kFellIdleGraceMs = 5'000;
  static constexpr int64_t kStageResetIdleMs = 1'800'000;
  static constexpr int64_t kBreakerMs = 24LL * 3600 * 1000;
  static constexpr int64_t kConnectWaitMs = 500;
  static constexpr int64_t kNodeProbeCapMs = 12'000;
  static inline const QString kBreakerKey = QStringLiteral("node_selection_breaker_until_ms");

  using ProbeFunction = std::function<QCoro::Task<ProbeResult>(ProbeNode, AbortSignalPtr)>;

  explicit NodeSelection(QObject* parent = nullptr);
  ~NodeSelection() override;

  // The single supervisor of the process; it is also the preparation's pre-start hook.
  static NodeSelection& instance();

  // The root view's call: binds to the providers and attaches (listeners, connectivity watch,
  // breaker restore, first probe pass). `tunnelProvider` is the tunnel provider (its "status"
  // and "busy" properties and its changed() signal); `statusQuery` asks the host for the state.
  void bindToProviders(state::ApiProvider* apiProvider, state::AppStateStore* store,
                       std::function<QCoro::Task<QString>()> statusQuery, QObject* tunnelProvider);
  void attach(NodeSelectionBinding binding);
  void detach();
  bool isAttached() const { return binding_.has_value(); }

  // Injected parts: the scheduler (ProbeScheduler::instance() by default), the connectivity
  // watcher (the machine's by default), the preferences store of the breaker (else the
  // binding's) and the node probe (probeNode by default).
  void setScheduler(ProbeScheduler* scheduler) { scheduler_ = scheduler; }
  void setConnectivity(api::Connectivity* connectivity);
  void setPreferences(common::KeyValueStore* preferences) { preferences_ = preferences; }
  void setProbeFunction(ProbeFunction probe) { probe_ = std::move(probe); }

  // ---- probing ----
  common::SharedFuture<bool> requestProbePass(const QString& reason,
                                              std::optional<QString> text = std::nullopt,
                                              std::vector<ProbeNode> extra = {},
                                              std::optional<int64_t> maxAgeMs = std::nullopt);
  void scheduleProbePass(const QString& reason);
  ProbeOutcomes freshProbeOutcomes() const;
  void dropRecentRecords();
  static QCoro::Task<ProbeResult> probeNode(ProbeNode node, AbortSignalPtr abort);

  // ---- handlers ----
  void onConnectivityChanged(const std::vector<api::ConnectivityKind>& kinds);
  void didChangeAppLifecycleState(api::AppLifecycleState state);

  // ---- the pre-start decision ----
  QCoro::Task<QString> prepareConnectConfig(QString config, QString zoneTag) override;
  QCoro::Task<QString> decideBeforeStart(QString config, QString zoneTag);
  QCoro::Task<> probeForConnect(QString config, std::vector<ProbeNode> candidates);
  int currentStage();
  bool isLockedGroupTag(const QString& tag) const;
  void logDecision(bool reordered, const QString& reason, int stage, int nodes, int promoted = 0,
                   int failedLast = 0);
  bool isBreakerOpen() const;
  std::optional<int64_t> readBreakerUntil() const;
  bool writeBreakerUntil(int64_t ms);
  void restoreBreaker();
  void armStartWatch();
  bool isStartWatchActive();
  void recordStartedTunnel();
  void recordFailedStart();

  // ---- what tests look at ----
  int stage() const { return stage_; }
  int hardFailures() const { return hardFailures_; }
  int softFailures() const { return softFailures_; }
  std::optional<int64_t> breakerUntilMicros() const { return breakerUntil_; }
  int probesInFlight() const { return probesInFlight_; }
  int generation() const { return generation_; }
  bool vpnInPath() const { return vpnInPath_; }
  bool paused() const { return paused_; }
  bool passInFlight() const { return passInFlight_.has_value(); }
  const std::map<QString, ProbeRecord>& records() const { return records_; }
  bool startWatchArmed() const { return watch_.armed; }

  static void log(const QString& message);

 public slots:
  void onTunnelStatusChanged();
  void onSettingsChanged();

 signals:
  void changed();

 private:
  QCoro::Task<bool> runPass(uint64_t id, QString reason, std::optional<QString> text,
                            std::vector<ProbeNode> extra, std::optional<int64_t> maxAgeMs);
  QCoro::Task<> probePass(QString reason, std::optional<QString> text, std::vector<ProbeNode> extra,
                          std::optional<int64_t> maxAgeMs);
  void recordProbeResult(const std::optional<ProbeResult>& answer, uint64_t binding,
                         const ProbeNode& node, const CancelGroupPtr& group, int generation);
  void runResultCallbacks();
  void cancelProbeGroup();
  void cancelDebounce();
  bool isTunnelIdle() const;
  bool isEnabled() const { return isAttached() && !isBreakerOpen(); }
  int64_t now() const { return common::TimeSource::clock().nowMicros(); }
  ProbeScheduler& scheduler() const;
  common::KeyValueStore* preferences() const;
  api::Connectivity* connectivity() const;
  QCoro::Task<QString> decide(QString config, QString zoneTag);

  std::optional<NodeSelectionBinding> binding_;
  uint64_t bindingSerial_ = 0;
  std::vector<QMetaObject::Connection> connections_;
  QMetaObject::Connection connectivityConnection_;
  QMetaObject::Connection lifecycleConnection_;
  bool observerRegistered_ = false;
  std::optional<std::set<api::ConnectivityKind>> lastNonVpnKinds_;
  bool vpnInPath_ = false;
  bool paused_ = false;
  bool statusSeen_ = false;
  enum class CoreCheck { NotAsked, NotStopped, Stopped } coreCheck_ = CoreCheck::NotAsked;
  QString lastStatus_;
  std::map<QString, ProbeRecord> records_;
  int generation_ = 0;
  CancelGroupPtr probeGroup_;
  int probesInFlight_ = 0;
  std::optional<common::SharedFuture<bool>> passInFlight_;
  uint64_t passSerial_ = 0;
  uint64_t passInFlightSerial_ = 0;
  std::unique_ptr<common::Timer> debounce_;
  std::optional<QString> lastConfigText_;
  std::vector<std::pair<uint64_t, std::function<void()>>> resultCallbacks_;
  uint64_t nextCallbackId_ = 1;
  bool wasIdle_ = true;

  ProbeScheduler* scheduler_ = nullptr;
  api::Connectivity* connectivity_ = nullptr;
  common::KeyValueStore* preferences_ = nullptr;
  ProbeFunction probe_;

  // The decision, the start watch, the stage and the breaker.
  int stage_ = 0;
  std::optional<int64_t> idleSince_;
  std::optional<int64_t> decisionTime_;
  bool decisionReordered_ = false;
  bool decisionWasRetry_ = false;
  bool idleAtDecision_ = false;
  int stageAtDecision_ = 0;
  struct StartWatch {
    bool armed = false;
    int64_t armedAt = 0;
    std::optional<int64_t> fellIdle;
    bool reordered = false;
    int stage = 0;
    bool startingSeen = false;
  } watch_;
  std::optional<int64_t> lastFailedReorderedStart_;
  int hardFailures_ = 0;
  int softFailures_ = 0;
  std::optional<int64_t> breakerUntil_;  // microseconds since the epoch
};

}  // namespace velmora::selection
