// The Dashboard page's logic: the connect flow with its outcome checks and the one retry without
// the core's cache file, the membership-expiry watch that stops a running tunnel, restarts with a
// new configuration after a node or route-mode change, the page's refresh and server-latency
// pass, the long-connect prompt, the service-log panel and what the connect control, the status
// block, the node card and the usage row show. DashboardPage.qml lays it out and binds to it.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "app/common/async/showing.h"
#include "app/common/time/clock.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"
#include "app/tunnel/dashboard/dashboard_logic.h"
#include "app/tunnel/dashboard/dashboard_ports.h"
#include "app/tunnel/dashboard/frame_coalescer.h"
#include "app/tunnel/dashboard/log_lines_model.h"

namespace velmora::dashboard {

class DashboardState : public QObject {
  Q_OBJECT
  QML_ELEMENT

  // The providers the page works with, handed in by the page (set before its first frame).
  Q_PROPERTY(velmora::state::ApiProvider* api READ api WRITE setApi NOTIFY changed)
  Q_PROPERTY(velmora::state::AppStateStore* store READ store WRITE setStore NOTIFY changed)
  Q_PROPERTY(QObject* tunnel READ tunnelProvider WRITE setTunnel NOTIFY changed)
  // The page is in a window: the long-connect prompt waits until it is.
  Q_PROPERTY(bool inWindow READ inWindow WRITE setInWindow NOTIFY changed)
  Q_PROPERTY(bool hasTunnel READ hasTunnel NOTIFY changed)
  Q_PROPERTY(bool hasApi READ hasApi NOTIFY changed)
  Q_PROPERTY(bool hasStore READ hasStore NOTIFY changed)
  // Connect control and status block (texts as TunnelText values; the page maps them).
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QString visualState READ visualStateText NOTIFY changed)
  Q_PROPERTY(bool connectBusy READ connectBusy NOTIFY changed)
  Q_PROPERTY(bool connectEnabled READ connectEnabled NOTIFY changed)
  Q_PROPERTY(int connectLabel READ connectLabel NOTIFY changed)
  Q_PROPERTY(int connectCaption READ connectCaption NOTIFY changed)
  Q_PROPERTY(int statusText READ statusText NOTIFY changed)
  Q_PROPERTY(int toggleLabel READ toggleLabel NOTIFY changed)
  Q_PROPERTY(bool startRequested READ startRequested NOTIFY changed)
  Q_PROPERTY(bool awaitingStartOutcome READ awaitingStartOutcome NOTIFY changed)
  // Route mode, node card, usage row, guest banner and service-log section.
  Q_PROPERTY(bool routeModeGlobal READ routeModeGlobal NOTIFY changed)
  Q_PROPERTY(bool routeSwitching READ routeSwitching NOTIFY changed)
  Q_PROPERTY(bool smartSelection READ smartSelection NOTIFY changed)
  Q_PROPERTY(QString nodeLabel READ nodeLabel NOTIFY changed)
  // The page's latency tally: total -1 while there is none; best -1 while none answered.
  Q_PROPERTY(int badgeTotal READ badgeTotal NOTIFY changed)
  Q_PROPERTY(int badgeDone READ badgeDone NOTIFY changed)
  Q_PROPERTY(double badgeBest READ badgeBest NOTIFY changed)
  Q_PROPERTY(int badgeKind READ badgeKind NOTIFY changed)
  Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
  Q_PROPERTY(bool showUsageWarning READ showUsageWarning NOTIFY changed)
  Q_PROPERTY(bool overQuota READ overQuota NOTIFY changed)
  // Whole gigabytes, as plain numbers for the page.
  Q_PROPERTY(double monthlyUsageGb READ monthlyUsageGb NOTIFY changed)
  Q_PROPERTY(double monthlyCapGb READ monthlyCapGb NOTIFY changed)
  Q_PROPERTY(bool isGuest READ isGuest NOTIFY changed)
  Q_PROPERTY(bool showServiceLogs READ showServiceLogs NOTIFY changed)
  Q_PROPERTY(bool logsOpen READ logsOpen NOTIFY changed)
  Q_PROPERTY(QObject* logModel READ logModel CONSTANT)
  // The long-connect prompt is on screen.
  Q_PROPERTY(bool promptOpen READ promptOpen NOTIFY changed)

 public:
  static constexpr int64_t kOutcomeCheckMs = 5000;
  static constexpr int64_t kExpiryCheckMs = 60000;
  static constexpr int64_t kPromptDelayMs = 5000;
  static constexpr int64_t kPromptRetryMs = 1000;
  static constexpr int kStopPolls = 20;
  static constexpr int64_t kStopPollMs = 200;
  static constexpr int kNotStartedPolls = 20;
  static constexpr int64_t kNotStartedPollMs = 100;

  explicit DashboardState(QObject* parent = nullptr);
  ~DashboardState() override;

  void setApi(state::ApiProvider* api);
  void setStore(state::AppStateStore* store);
  QObject* tunnelProvider() const { return tunnel_; }
  void setTunnel(QObject* tunnel);
  bool inWindow() const { return inWindow_; }
  void setInWindow(bool inWindow);

  // ---- what the page shows ----
  bool hasTunnel() const { return tunnel() != nullptr; }
  bool hasApi() const { return api() != nullptr; }
  bool hasStore() const { return store() != nullptr; }
  QString status() const;
  QString visualStateText() const;
  bool connectBusy() const { return inputs().busy; }
  bool connectEnabled() const { return inputs().enabled; }
  int connectLabel() const { return int(inputs().label); }
  int connectCaption() const { return int(inputs().caption); }
  int statusText() const { return int(inputs().statusText); }
  int toggleLabel() const;
  bool startRequested() const { return startRequested_; }
  bool awaitingStartOutcome() const { return awaitingStartOutcome_; }
  bool routeModeGlobal() const;
  bool routeSwitching() const { return routeSwitching_; }
  bool smartSelection() const;
  QString nodeLabel() const;
  const std::optional<LatencyTally>& latencyTally() const { return latencyTally_; }
  int badgeTotal() const { return latencyTally_ ? latencyTally_->total : -1; }
  int badgeDone() const { return latencyTally_ ? latencyTally_->done : 0; }
  double badgeBest() const {
    return latencyTally_ && latencyTally_->best ? double(*latencyTally_->best) : -1.0;
  }
  int badgeKind() const { return int(badgeFor(latencyTally_).kind); }
  QString badgeText() const { return badgeFor(latencyTally_).text; }
  bool showUsageWarning() const;
  bool overQuota() const;
  double monthlyUsageGb() const;
  double monthlyCapGb() const;
  bool isGuest() const;
  bool showServiceLogs() const;
  bool logsOpen() const { return expandedSection_ == QLatin1String("logs"); }
  QObject* logModel() { return &logModel_; }
  bool promptOpen() const { return promptOpen_; }
  bool promptShownThisAttempt() const { return promptShownThisAttempt_; }
  bool connectingPhase() const { return connectingPhase_; }
  std::optional<QString> lastConfigText() const { return lastConfigText_; }

  // ---- page actions (QML) ----
  // The first frame is on screen: hook up to the providers and start the page's work.
  Q_INVOKABLE void firstFrame();
  // A frame was presented. The work goes to the next turn of the event loop: where the window
  // renders on the GUI thread, the swap's handlers run inside the frame, and the page's start
  // (the latency pass, the providers' refreshes) would hold that frame's swap.
  Q_INVOKABLE void frameSwapped();
  Q_INVOKABLE void connectPressed();
  Q_INVOKABLE QJSValue refresh();
  Q_INVOKABLE void chooseRouteMode(bool global);
  Q_INVOKABLE void toggleLogSection();
  Q_INVOKABLE void copyServiceLogs();
  // Loads the server list when there is none, then emits serverPickerReady().
  Q_INVOKABLE void openServerPicker();
  // The user closed the long-connect prompt.
  Q_INVOKABLE void promptClosed();
  // Ends the page's work (the page goes away).
  Q_INVOKABLE void dispose();
  // The shell keeps the page while another tab shows. Hidden, the page's work ends as it would
  // with the page (its timers, listeners, pass and flows stop) and only what it shows follows
  // the providers; shown again, the state starts over as a new one and the first-frame work
  // runs after the next frame.
  Q_INVOKABLE void hidden();
  Q_INVOKABLE void shown();

  // ---- the flows (awaitable for tests) ----
  QCoro::Task<> onConnectPressed();
  void checkStartOutcome();
  void checkRetryOutcome();
  QCoro::Task<> runStartOutcomeCheck();
  QCoro::Task<> runRetryOutcomeCheck();
  void checkMembershipExpiry();
  QCoro::Task<> disconnectOnExpiry(DashboardTunnel* tunnel);
  QCoro::Task<> restartWithNewConfig(std::optional<QString> zone, bool refreshConfig,
                                     bool useStoredZone, bool restartIfRunning);
  QCoro::Task<> onRouteModeChanged(bool global);
  QCoro::Task<> refreshPage();
  QCoro::Task<> probeServerLatencies(bool force);
  QCoro::Task<> prepareServerPicker();
  void evaluateConnectingPhase();
  bool isConnectingPhase() const;

  // The membership expiry text: the user's, else the stored one; none when neither is set.
  std::optional<QString> membershipExpiryText() const;
  bool expiryDisconnectRunning() const { return expiryDisconnectRunning_; }
  bool expiryRefreshDone() const { return expiryRefreshDone_; }

  // A process-wide flag: a long-connect prompt is on screen (of any dashboard).
  static bool promptShowing();

  state::ApiProvider* api() const { return api_; }
  state::AppStateStore* store() const { return store_; }
  DashboardTunnel* tunnel() const { return tunnelFace(tunnel_); }
  bool mounted() const { return !disposed_ && !hidden_; }

 signals:
  void changed();
  // The server list is there (or could not be had): the page opens the picker.
  void serverPickerReady();

 private slots:
  void deferredTunnelChanged();

 private:
  ConnectInputs inputs() const;
  void notify() { emit changed(); }
  common::ShowingGuard<DashboardState> guard() { return {this, showings_}; }
  // Ends the timers, listeners, the latency pass and the prompt (disposal and hiding).
  void stopWork();
  void followForeground();
  void attachTunnel();
  void attachApi();
  void onTunnelChanged();
  void followSlowStart();
  void armTimer(std::unique_ptr<common::Timer>& timer, int64_t ms, void (DashboardState::*fn)());
  static void cancelTimer(std::unique_ptr<common::Timer>& timer);
  void onPromptTimer();
  void scheduleStartupPrompt();
  void showStartupPrompt();
  void dismissStartupPrompt();
  void clearStartFlags();
  void savePendingConfig(std::optional<QString>& pending);
  QCoro::Task<bool> refreshIfExpiredBeforeConnect();
  QCoro::Task<> refreshMembershipAfterExpiry();
  QCoro::Task<bool> waitUntilNotStarted(DashboardTunnel* tunnel);
  void showError(const QString& text);
  void showWarning(const QString& text, int durationMs = -1);
  void go(const QString& location);
  // The platform's tap feedback; a desktop has none.
  static void feedback() {}

  QPointer<state::ApiProvider> api_;
  QPointer<state::AppStateStore> store_;
  QPointer<QObject> tunnel_;
  bool inWindow_ = false;
  bool disposed_ = false;
  bool hidden_ = false;
  common::Showings showings_;
  // While hidden: the providers' notifications, passed on so that what the page shows is
  // current when it is shown again.
  std::vector<QMetaObject::Connection> following_;
  // The start waits for its turn after a swap (kept across hiding: the turn comes once).
  bool firstFrameQueued_ = false;
  // Every field from here on starts over when the page is shown again (shown()).
  bool firstFrameDone_ = false;

  // Connect flow.
  bool startRequested_ = false;
  bool awaitingStartOutcome_ = false;
  // The first check found the start still under way; its end is told to the user once.
  bool followingSlowStart_ = false;
  std::optional<QString> lastConfigText_;
  std::optional<QString> pendingConfigSave_;
  std::optional<QString> pendingRetryConfigSave_;
  std::unique_ptr<common::Timer> startCheckTimer_;
  std::unique_ptr<common::Timer> retryCheckTimer_;

  // Lifecycle.
  QPointer<QObject> attachedTunnel_;
  QPointer<state::ApiProvider> attachedApi_;
  std::vector<QMetaObject::Connection> connections_;
  std::unique_ptr<common::Timer> expiryCheckTimer_;
  bool expiryDisconnectRunning_ = false;
  bool expiryRefreshDone_ = false;
  std::optional<LatencyTally> latencyTally_;
  bool latencyProbed_ = false;
  std::shared_ptr<LatencyPassHandle> latencyPass_;
  // The pass's results are shown once per frame.
  FrameCoalescer tallyShown_{[this] { notify(); }};
  bool routeSwitching_ = false;

  // Long-connect prompt.
  bool connectingPhase_ = false;
  std::unique_ptr<common::Timer> promptTimer_;
  bool promptShownThisAttempt_ = false;
  bool promptOpen_ = false;

  // Service-log panel.
  QString expandedSection_;
  LogLinesModel logModel_;
};

}  // namespace velmora::dashboard
