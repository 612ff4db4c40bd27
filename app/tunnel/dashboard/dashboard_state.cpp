/*
 * Runs the dashboard page: starting and stopping the tunnel, judging how a start turned out,
 * ending a session whose membership ran out, the latency pass and the long-connect prompt.
 * firstFrame() begins the work and connects to the tunnel, the service and the store; their
 * changes are evaluated here and passed to the view through notify(). The longer flows are
 * coroutines, and as the page can be hidden or destroyed during a wait, they test their guard and
 * mounted() again afterwards. hidden() and dispose() stop the work; shown() resets the flags, and
 * the next first frame begins it anew.
 */
#include "app/tunnel/dashboard/dashboard_state.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QQmlEngine>

#include "app/common/async/js_promise.h"
#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"
#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/app_navigation.h"
#include "app/common/startup/startup_trace.h"
#include "app/l10n/app_localizations.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"

namespace velmora::dashboard {

namespace {

const QString kStarted = QStringLiteral("STARTED");
const QString kStarting = QStringLiteral("STARTING");
const QString kStopped = QStringLiteral("STOPPED");
const QString kInvalid = QStringLiteral("INVALID");

// The dashboard whose long-connect prompt is on screen, if any (one prompt for the whole app).
DashboardState* gPromptOwner = nullptr;

// INVALID counts as idle because a start is allowed from it too. An idle status on a busy provider
// means a start that has not shown in the status yet.
bool isIdleStatus(const QString& status) { return status == kStopped || status == kInvalid; }

}  // namespace

DashboardState::DashboardState(QObject* parent) : QObject(parent) { followForeground(); }

// The connection sits in connections_, which stopWork() empties, so shown() has to call this
// again.
void DashboardState::followForeground() {
  connections_.push_back(connect(ForegroundSignal::instance(), &ForegroundSignal::resumed, this,
                                 [this] { checkMembershipExpiry(); }));
}

DashboardState::~DashboardState() {
  // dispose() leaves the prompt's ownership alone, so it is given up separately below. Otherwise
  // promptShowing() would stay true and keep other dashboards from prompting.
  dispose();
  if (gPromptOwner == this) gPromptOwner = nullptr;
}

bool DashboardState::promptShowing() { return gPromptOwner != nullptr; }

// Only records the service. Its signal is connected by attachApi() during firstFrame(), so it
// should be set before then; the same goes for the store and the tunnel.
void DashboardState::setApi(state::ApiProvider* api) {
  if (api_ == api) return;
  api_ = api;
  notify();
}

void DashboardState::setStore(state::AppStateStore* store) {
  if (store_ == store) return;
  store_ = store;
  notify();
}

void DashboardState::setTunnel(QObject* tunnel) {
  if (tunnel_ == tunnel) return;
  tunnel_ = tunnel;
  notify();
}

void DashboardState::setInWindow(bool inWindow) {
  if (inWindow_ == inWindow) return;
  inWindow_ = inWindow;
  notify();
}

// ---------------------------------------------------------------- look-ups and what is shown

ConnectInputs DashboardState::inputs() const {
  DashboardTunnel* t = tunnel();
  // Without a tunnel the control reads as stopped and cannot be pressed.
  if (!t) return connectInputsFor(kStopped, false, false, startRequested_);
  return connectInputsFor(t->status(), t->busy(), t->canToggle(), startRequested_);
}

QString DashboardState::status() const {
  DashboardTunnel* t = tunnel();
  return t ? t->status() : kStopped;
}

QString DashboardState::visualStateText() const { return visualStateName(inputs().visual); }

int DashboardState::toggleLabel() const { return int(inputs().toggle); }

bool DashboardState::routeModeGlobal() const {
  auto* s = store();
  return s && s->routeModeGlobal();
}

bool DashboardState::smartSelection() const {
  auto* a = api();
  // Smart selection is the default while there is no service, unlike the other flags here, which
  // fall back to false.
  return !a || a->isSmartSelection();
}

QString DashboardState::nodeLabel() const {
  auto* a = api();
  return a ? a->selectedNodeLabel() : QString();
}

bool DashboardState::showUsageWarning() const {
  auto* a = api();
  return a && a->showUsageWarning();
}

bool DashboardState::overQuota() const {
  auto* a = api();
  return a && a->isOverQuota();
}

double DashboardState::monthlyUsageGb() const {
  auto* a = api();
  return a ? double(a->monthlyUsageGb()) : 0;
}

double DashboardState::monthlyCapGb() const {
  auto* a = api();
  return a ? double(a->monthlyCapGb()) : 0;
}

bool DashboardState::isGuest() const {
  auto* a = api();
  return a && a->isGuest();
}

bool DashboardState::showServiceLogs() const {
  auto* s = store();
  return s && s->showServiceLogs();
}

// The service's value outranks the stored one, and a blank text counts as none. A service
// answering " " therefore gives way to the stored expiry.
std::optional<QString> DashboardState::membershipExpiryText() const {
  std::optional<QString> fromUser;
  if (mounted()) {
    if (auto* a = api()) fromUser = a->membershipExpiry();
  }
  std::optional<QString> stored;
  if (auto* s = store()) stored = s->membershipExpiredAt();
  if (fromUser && !fromUser->trimmed().isEmpty()) return fromUser;
  if (stored && !stored->trimmed().isEmpty()) return stored;
  return std::nullopt;
}

// ---------------------------------------------------------------- messages and navigation

void DashboardState::showError(const QString& text) {
  if (text.isEmpty()) return;
  common::QrkMessenger::instance()->showErrorMessage(this, text);
}

void DashboardState::showWarning(const QString& text, int durationMs) {
  if (text.isEmpty()) return;
  common::QrkMessenger::instance()->showWarningMessage(
      this, text, durationMs > 0 ? durationMs : common::QrkMessenger::kWarningMs);
}

void DashboardState::go(const QString& location) { common::Navigation::instance()->go(location); }

// ---------------------------------------------------------------- timers

void DashboardState::armTimer(std::unique_ptr<common::Timer>& timer, int64_t ms,
                              void (DashboardState::*fn)()) {
  // Arming replaces: an earlier run in the same slot is stopped first, so a slot has at most one
  // timer pending.
  cancelTimer(timer);
  timer = common::TimeSource::timers().createTimer();
  timer->setSingleShot(true);
  connect(timer.get(), &common::Timer::timeout, this, fn);
  timer->start(ms);
}

void DashboardState::cancelTimer(std::unique_ptr<common::Timer>& timer) {
  // Cancelling leaves the slot null, so a second cancel does nothing.
  if (!timer) return;
  timer->stop();
  // A timer may be cancelled from inside its own timeout: let it go on the next turn.
  timer.release()->deleteLater();
}

// ---------------------------------------------------------------- page lifecycle

void DashboardState::firstFrame() {
  // Runs once per showing; shown() clears firstFrameDone_ for the next one.
  if (firstFrameDone_ || disposed_ || hidden_) return;
  firstFrameDone_ = true;
  common::StartupTrace::mark(QStringLiteral("dashboard first frame"));
  common::spawn(probeServerLatencies(false), QStringLiteral("[Dashboard] latency pass"));
  // The tunnel comes before the service because attachApi() ends with an expiry check that may
  // stop the tunnel, and that change is then already listened for.
  attachTunnel();
  attachApi();
}

void DashboardState::frameSwapped() {
  if (firstFrameDone_ || firstFrameQueued_ || disposed_ || hidden_) return;
  // Further frames can arrive before the queued call runs; this flag keeps them from queueing it
  // again. firstFrame() repeats the tests, since the page may have been hidden in between.
  firstFrameQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        firstFrameQueued_ = false;
        firstFrame();
      },
      Qt::QueuedConnection);
}

void DashboardState::attachTunnel() {
  if (!mounted()) return;
  DashboardTunnel* t = tunnel();
  if (!t) return;
  // Has to be set before onTunnelChanged() below, as evaluateConnectingPhase() does nothing
  // without it.
  attachedTunnel_ = t->notifier();
  // The notifier is a plain QObject, so its changed() signal is connected by name and a mismatch
  // shows only at run time.
  connections_.push_back(
      connect(attachedTunnel_, SIGNAL(changed()), this, SLOT(deferredTunnelChanged())));
  // The signal tells of later changes only. This call takes in the present state, so a tunnel
  // already STARTING when the page opens begins the prompt delay.
  onTunnelChanged();
}

void DashboardState::attachApi() {
  if (!mounted()) return;
  if (auto* a = api()) {
    attachedApi_ = a;
    connections_.push_back(connect(a, &state::ApiProvider::changed, this, [this] {
      checkMembershipExpiry();
      notify();
    }));
  }
  if (auto* s = store()) {
    connections_.push_back(connect(s, &state::AppStateStore::changed, this, [this] { notify(); }));
  }
  cancelTimer(expiryCheckTimer_);
  // A repeating timer, because a membership can run out while no signal arrives to trigger the
  // check.
  expiryCheckTimer_ = common::TimeSource::timers().createTimer();
  expiryCheckTimer_->setSingleShot(false);
  connect(expiryCheckTimer_.get(), &common::Timer::timeout, this,
          &DashboardState::checkMembershipExpiry);
  expiryCheckTimer_->start(kExpiryCheckMs);
  checkMembershipExpiry();
}

void DashboardState::deferredTunnelChanged() { onTunnelChanged(); }

void DashboardState::onTunnelChanged() {
  if (disposed_) return;
  // The phase and the slow start are settled before the single notify() at the end, so the view
  // sees both changes together.
  evaluateConnectingPhase();
  followSlowStart();
  // A closed panel is not fed; toggleLogSection() fetches the lines on opening.
  if (logsOpen()) {
    if (DashboardTunnel* t = tunnel()) logModel_.sync(t->logLines());
  }
  notify();
}

// Final, unlike hidden(): shown() does nothing once disposed_ is set.
void DashboardState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  stopWork();
  for (auto& c : following_) disconnect(c);
  following_.clear();
}

void DashboardState::hidden() {
  if (disposed_ || hidden_) return;
  hidden_ = true;
  showings_.end();
  stopWork();
  // Gives up the app-wide prompt, so that another dashboard can show its own.
  dismissStartupPrompt();
  // With the page's own connections gone, the neighbours' changes are forwarded straight to
  // changed(). Values bound in the view stay current while no check or flow of this page runs on
  // them.
  if (DashboardTunnel* t = tunnel())
    following_.push_back(connect(t->notifier(), SIGNAL(changed()), this, SIGNAL(changed())));
  if (auto* a = api())
    following_.push_back(connect(a, &state::ApiProvider::changed, this, &DashboardState::changed));
  if (auto* s = store()) {
    following_.push_back(
        connect(s, &state::AppStateStore::changed, this, &DashboardState::changed));
  }
}

void DashboardState::shown() {
  if (disposed_ || !hidden_) return;
  // The forwarding must end before the page attaches again, or one change would be announced
  // twice.
  for (auto& c : following_) disconnect(c);
  following_.clear();
  hidden_ = false;
  // As a new state: every flag clear, nothing measured, no section open.
  firstFrameDone_ = false;
  startRequested_ = false;
  awaitingStartOutcome_ = false;
  followingSlowStart_ = false;
  lastConfigText_.reset();
  // Configurations not yet confirmed by a running tunnel are dropped here without being saved.
  pendingConfigSave_.reset();
  pendingRetryConfigSave_.reset();
  expiryDisconnectRunning_ = false;
  expiryRefreshDone_ = false;
  latencyTally_.reset();
  latencyProbed_ = false;
  routeSwitching_ = false;
  connectingPhase_ = false;
  promptShownThisAttempt_ = false;
  expandedSection_.clear();
  logModel_.sync({});
  // stopWork() removed this connection when the page was hidden. Those to the tunnel, service and
  // store return with the next firstFrame().
  followForeground();
  notify();
}

// Shared by hidden() and dispose(). Spawned coroutines are not cancelled here; they end at their
// own checks after the next wait.
void DashboardState::stopWork() {
  cancelTimer(startCheckTimer_);
  cancelTimer(retryCheckTimer_);
  cancelTimer(promptTimer_);
  cancelTimer(expiryCheckTimer_);
  for (auto& c : connections_) disconnect(c);
  connections_.clear();
  attachedTunnel_ = nullptr;
  attachedApi_ = nullptr;
  // Dropping the handle would not end the pass, hence the explicit cancel before the reset.
  if (latencyPass_) latencyPass_->cancel();
  latencyPass_.reset();
  tallyShown_.cancel();
}

// ---------------------------------------------------------------- connect flow

void DashboardState::connectPressed() {
  common::spawn(onConnectPressed(), QStringLiteral("[Dashboard] connect"));
}

// True only if the expiry has passed both before and after one refresh, so a membership renewed
// elsewhere does not block the start.
QCoro::Task<bool> DashboardState::refreshIfExpiredBeforeConnect() {
  auto self = guard();
  const auto now = [] { return common::TimeSource::clock().nowUtc(); };
  if (!isExpiryPassed(membershipExpiryText(), now())) co_return false;
  QPointer<state::ApiProvider> a(api());
  try {
    if (a) co_await a->refreshMembership();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[Dashboard] membership refresh before connect failed:" << e.what();
    // A failed refresh lets the start go on. If the tunnel then stays STOPPED,
    // runStartOutcomeCheck() asks the service again.
    co_return false;
  }
  if (!self) co_return false;
  co_return isExpiryPassed(self->membershipExpiryText(), now());
}

void DashboardState::clearStartFlags() {
  startRequested_ = false;
  awaitingStartOutcome_ = false;
  notify();
  // With startRequested_ cleared, this can end the connecting phase, which cancels the prompt
  // timer and closes an open prompt.
  evaluateConnectingPhase();
}

QCoro::Task<> DashboardState::onConnectPressed() {
  if (!mounted() || !connectEnabled()) co_return;
  auto self = guard();
  DashboardTunnel* t = tunnel();
  // The status at the moment of the tap decides between stop and start, even if the tunnel changes
  // during the connectivity check.
  const QString builtStatus = t ? t->status() : kStopped;
  // Held weakly because the service may be destroyed during one of the waits below; it is tested
  // again before use.
  QPointer<state::ApiProvider> apiAtBuild(api());
  const bool hadApi = apiAtBuild != nullptr;

  // Every tap starts the service log afresh.
  if (t) t->clearLogs();
  logModel_.sync({});

  // Connectivity first, even before a stop.
  const bool online = co_await DashboardServices::current().hasNetworkConnection();
  if (!self || !mounted()) co_return;
  const AppLocalizations* l10n = AppLocalizations::of(this);
  if (!online) {
    feedback();
    if (l10n) showError(l10n->noNetworkConnection());
    co_return;
  }

  // A running tunnel is stopped. A stop by the user also ends the outcome checks of the start
  // it stops: the tunnel came up, so there is nothing to re-check or retry.
  if (builtStatus == kStarted) {
    feedback();
    if (awaitingStartOutcome_) {
      cancelTimer(startCheckTimer_);
      cancelTimer(retryCheckTimer_);
      // The tunnel did come up with these configurations, so they are saved although their check
      // will not run.
      savePendingConfig(pendingConfigSave_);
      savePendingConfig(pendingRetryConfigSave_);
      awaitingStartOutcome_ = false;
      followingSlowStart_ = false;
      notify();
    }
    if (DashboardTunnel* now = tunnel()) {
      common::spawn(now->toggleConnection(this, lastConfigText_),
                    QStringLiteral("[Dashboard] stop"));
    }
    co_return;
  }

  // Refusals: no service, not signed in, or a membership that has run out.
  if (!hadApi || !apiAtBuild) {
    if (l10n) showError(l10n->serviceUnavailable());
    co_return;
  }
  if (!apiAtBuild->isLoggedIn()) {
    if (l10n) showWarning(l10n->pleaseLoginToContinue());
    go(QStringLiteral("/profile?showLoginGuide=true"));
    co_return;
  }
  // Both conditions are needed: a non-member whose membership is not marked as expired passes on
  // to the check by expiry time.
  if (!apiAtBuild->isMember() && apiAtBuild->isUserMembershipExpired()) {
    if (l10n) showWarning(l10n->activateMembershipToContinue());
    go(QStringLiteral("/shop"));
    co_return;
  }

  // A membership that looks expired is refreshed once.
  const bool expired = co_await refreshIfExpiredBeforeConnect();
  if (!self || !mounted()) co_return;
  if (expired) {
    feedback();
    if (const AppLocalizations* l = AppLocalizations::of(this)) {
      showWarning(l->membershipExpiredRenew());
    }
    go(QStringLiteral("/shop"));
    co_return;
  }

  // The start begins: the button shows connecting from here on.
  feedback();
  // inputs() now reports the control as disabled, which keeps a second tap from starting twice.
  // startRequested_ ends when the hand-over returns; awaitingStartOutcome_ lasts until the outcome
  // is settled.
  startRequested_ = true;
  awaitingStartOutcome_ = true;
  notify();
  evaluateConnectingPhase();

  // The configuration: the service's, else the last one used; without either the start stops.
  std::optional<QString> text;
  if (apiAtBuild) text = co_await apiAtBuild->getEncodedConfig();
  if (!self) co_return;
  if (!text || text->isEmpty()) text = lastConfigText_;
  if (!mounted()) {
    // The state outlives this early exit, so its flags are cleared here; otherwise it would go on
    // reading as connecting.
    clearStartFlags();
    co_return;
  }
  if (!text || text->isEmpty()) {
    if (const AppLocalizations* l = AppLocalizations::of(this)) {
      showError(l->serviceConfigUnavailable());
    }
    clearStartFlags();
    co_return;
  }

  // Preparation for the chosen zone and route mode.
  state::AppStateStore* s = store();
  const std::optional<QString> zone = s ? s->selectedZone() : std::nullopt;
  const bool global = s && s->routeModeGlobal();
  const QString prepared =
      co_await DashboardServices::current().prepareCoreConfig(*text, global, zone);
  if (!self) co_return;
  // The text is remembered as received, not as prepared, since preparation depends on the zone and
  // route mode of each start. It waits in pendingConfigSave_ and is saved once the tunnel is seen
  // STARTED.
  lastConfigText_ = text;
  pendingConfigSave_ = text;
  DashboardTunnel* now = tunnel();
  if (!mounted() || !now) {
    clearStartFlags();
    co_return;
  }

  // The hand-over, then the check 5 s after the provider's toggle returned.
  cancelTimer(startCheckTimer_);
  // Checks armed for an earlier start must not judge this one.
  cancelTimer(retryCheckTimer_);
  followingSlowStart_ = false;
  co_await now->toggleConnection(this, prepared);
  if (!self) co_return;
  // From here the tunnel's own status decides what is shown.
  startRequested_ = false;
  notify();
  evaluateConnectingPhase();
  if (!mounted()) co_return;
  cancelTimer(startCheckTimer_);
  // An outcome check of an earlier start may have armed the retry timer while the hand-over was
  // awaited.
  cancelTimer(retryCheckTimer_);
  armTimer(startCheckTimer_, kOutcomeCheckMs, &DashboardState::checkStartOutcome);
}

// Takes the slot by reference and empties it, so a configuration is saved at most once whichever
// check gets there first.
void DashboardState::savePendingConfig(std::optional<QString>& pending) {
  if (!pending) return;
  if (auto* a = api()) a->saveEncodedConfig(*pending);
  pending.reset();
}

void DashboardState::checkStartOutcome() {
  common::spawn(runStartOutcomeCheck(), QStringLiteral("[Dashboard] start check"));
}

void DashboardState::checkRetryOutcome() {
  common::spawn(runRetryOutcomeCheck(), QStringLiteral("[Dashboard] retry check"));
}

// Sorts a start into three cases: STOPPED leads to a membership refresh and one retry, STARTED
// saves the configuration, and a start still under way is left to followSlowStart().
QCoro::Task<> DashboardState::runStartOutcomeCheck() {
  auto self = guard();
  DashboardTunnel* t = tunnel();
  if (!t) co_return;
  const QString status = t->status();

  // The flag tells a failed start from a tunnel the user has stopped since, for which no retry is
  // due.
  if (status == kStopped && awaitingStartOutcome_) {
    QPointer<state::ApiProvider> a(api());
    // Membership is asked first, because with an expired one a retry would be pointless.
    if (a) co_await a->refreshMembership();
    if (!self) co_return;
    if (!a || a->isMembershipExpired()) {
      awaitingStartOutcome_ = false;
      notify();
      if (mounted()) {
        if (const AppLocalizations* l = AppLocalizations::of(this)) {
          showWarning(l->membershipExpiredRenew());
        }
        go(QStringLiteral("/shop"));
      }
      co_return;
    }
    const std::optional<QString> fresh = co_await a->fetchConfig(false, false);
    if (!self) co_return;
    if (fresh && !fresh->isEmpty() && mounted()) {
      // The one retry: the same start without the core's cache file.
      const QString withoutCache = disableCoreCacheFile(*fresh);
      state::AppStateStore* s = store();
      const std::optional<QString> zone = s ? s->selectedZone() : std::nullopt;
      const bool global = s && s->routeModeGlobal();
      const QString prepared =
          co_await DashboardServices::current().prepareCoreConfig(withoutCache, global, zone);
      if (!self) co_return;
      // Remembers the configuration as fetched, so leaving out the cache file applies to this
      // retry and not to later starts.
      lastConfigText_ = fresh;
      pendingRetryConfigSave_ = fresh;
      if (mounted()) {
        if (DashboardTunnel* now = tunnel()) {
          common::spawn(now->toggleConnection(this, prepared),
                        QStringLiteral("[Dashboard] retry start"));
        }
        // The retry is spawned and not awaited, so this delay counts from the hand-over itself,
        // while the first start's check counts from its return. awaitingStartOutcome_ stays set
        // for checkRetryOutcome() to clear.
        armTimer(retryCheckTimer_, kOutcomeCheckMs, &DashboardState::checkRetryOutcome);
      }
      co_return;
    }
    awaitingStartOutcome_ = false;
    notify();
    if (mounted()) {
      if (const AppLocalizations* l = AppLocalizations::of(this))
        showError(l->serviceStartFailed());
    }
    co_return;
  }

  if (status == kStarted && pendingConfigSave_ && mounted()) {
    savePendingConfig(pendingConfigSave_);
    awaitingStartOutcome_ = false;
    notify();
    co_return;
  }

  // The start is still under way: its end is followed, so that a start that fails late is told.
  if (awaitingStartOutcome_ && (status == kStarting || (t->busy() && isIdleStatus(status)))) {
    followingSlowStart_ = true;
  }
}

// Called on tunnel changes, and waits until the provider is no longer busy. STARTED saves the
// configuration, STOPPED or INVALID drops it and reports the failure, and STARTING keeps
// following. No retry is made on this path, and onTunnelChanged() notifies the view afterwards.
void DashboardState::followSlowStart() {
  if (!followingSlowStart_ || !awaitingStartOutcome_) return;
  DashboardTunnel* t = tunnel();
  if (!t || t->busy()) return;
  const QString status = t->status();
  if (status == kStarted) {
    followingSlowStart_ = false;
    awaitingStartOutcome_ = false;
    savePendingConfig(pendingConfigSave_);
    return;
  }
  if (isIdleStatus(status)) {
    followingSlowStart_ = false;
    awaitingStartOutcome_ = false;
    pendingConfigSave_.reset();
    if (mounted()) {
      if (const AppLocalizations* l = AppLocalizations::of(this))
        showError(l->serviceStartFailed());
    }
  }
}

// Settles the retry for good, as there is no second one. A status other than STARTED is reported
// as a failed start, and a missing tunnel reads as STOPPED.
QCoro::Task<> DashboardState::runRetryOutcomeCheck() {
  DashboardTunnel* t = tunnel();
  const QString status = t ? t->status() : kStopped;
  if (status == kStarted && pendingRetryConfigSave_ && mounted()) {
    savePendingConfig(pendingRetryConfigSave_);
    awaitingStartOutcome_ = false;
    notify();
    co_return;
  }
  if (!mounted()) co_return;
  pendingRetryConfigSave_.reset();
  awaitingStartOutcome_ = false;
  notify();
  if (const AppLocalizations* l = AppLocalizations::of(this)) showError(l->serviceStartFailed());
}

// ---------------------------------------------------------------- membership expiry

void DashboardState::checkMembershipExpiry() {
  if (!mounted()) return;
  if (!isExpiryPassed(membershipExpiryText(), common::TimeSource::clock().nowUtc())) {
    // Once the expiry no longer lies in the past, the warning is armed again, so a renewed
    // membership that runs out later is announced too.
    expiryRefreshDone_ = false;
    return;
  }
  DashboardTunnel* t = tunnel();
  if (!t || t->status() != kStarted) return;
  // The timer, the foreground signal and the service can all lead here while a stop is in
  // progress. A second toggle could start the tunnel the first one had just stopped.
  if (expiryDisconnectRunning_) return;
  expiryDisconnectRunning_ = true;
  common::spawn(disconnectOnExpiry(t), QStringLiteral("[Dashboard] expiry disconnect"));
}

// Looks once at once, then up to kNotStartedPolls times with a pause before each look. Leaving
// STARTED is enough, so STOPPING already confirms the stop.
QCoro::Task<bool> DashboardState::waitUntilNotStarted(DashboardTunnel* tunnel) {
  // The tunnel is a plain pointer; its notifier stands in for its lifetime, and the status is read
  // only while that object exists.
  QPointer<QObject> alive(tunnel ? tunnel->notifier() : nullptr);
  auto read = [&]() -> std::optional<QString> {
    if (!alive) return std::nullopt;
    return tunnel->status();
  };
  // A status that cannot be read counts as still STARTED.
  auto started = [&] {
    const auto s = read();
    return !s || *s == kStarted;
  };
  if (!started()) co_return true;
  for (int i = 0; i < kNotStartedPolls; ++i) {
    co_await common::delay(kNotStartedPollMs);
    if (!started()) co_return true;
  }
  co_return false;
}

QCoro::Task<> DashboardState::disconnectOnExpiry(DashboardTunnel* tunnel) {
  auto self = guard();
  // The text is fetched before the waits because the page, and the translations reached through
  // it, may be gone when the stop is confirmed.
  QString message;
  if (mounted()) {
    if (const AppLocalizations* l = AppLocalizations::of(this)) {
      message = l->membershipExpiredDisconnected();
    }
  }
  QPointer<QObject> alive(tunnel->notifier());
  bool confirmed = false;
  try {
    // No configuration is passed because this call is meant to stop, and no context, so the
    // provider's own messages do not go over this page.
    co_await tunnel->toggleConnection(nullptr, std::nullopt);
    if (alive) confirmed = co_await waitUntilNotStarted(tunnel);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[Dashboard] expiry disconnect failed:" << e.what();
    confirmed = false;
  }
  if (!self) co_return;
  // Cleared even when the stop was not confirmed, which is what lets the next check try again.
  expiryDisconnectRunning_ = false;
  if (!confirmed) {
    qDebug().noquote() << "[Dashboard] expiry disconnect not confirmed (tunnel still STARTED); "
                          "will retry on the next check";
    co_return;
  }
  // One warning per expiry: the flag stays set until checkMembershipExpiry() finds the expiry no
  // longer passed.
  if (!expiryRefreshDone_ && !message.isEmpty()) {
    expiryRefreshDone_ = true;
    feedback();
    // Over the root view: the page may be gone when the stop is confirmed.
    common::QrkMessenger::instance()->showWarningMessage(nullptr, message, 3000);
    common::spawn(refreshMembershipAfterExpiry(),
                  QStringLiteral("[Dashboard] membership refresh after expiry"));
  }
}

QCoro::Task<> DashboardState::refreshMembershipAfterExpiry() {
  if (!mounted()) co_return;
  QPointer<state::ApiProvider> a(api());
  if (!a || !a->isLoggedIn()) co_return;
  try {
    co_await a->refreshMembership();
  } catch (const std::exception& e) {
    // Logged only, since the tunnel has been stopped already and nothing here depends on the
    // answer.
    qDebug().noquote() << "[Dashboard] membership refresh after expiry failed:" << e.what();
  }
}

// ---------------------------------------------------------------- restarts and route mode

QCoro::Task<> DashboardState::restartWithNewConfig(std::optional<QString> zone, bool refreshConfig,
                                                   bool useStoredZone, bool restartIfRunning) {
  // Fetches a configuration, settles the zone, prepares the result and, if asked, restarts a
  // running tunnel with it.
  auto self = guard();
  QPointer<state::ApiProvider> a(api());
  QPointer<state::AppStateStore> s(store());
  if (!a || !a->isLoggedIn()) co_return;
  std::optional<QString> text;
  try {
    if (refreshConfig) {
      text = co_await a->refreshConfigNow();
    } else {
      text = co_await a->getEncodedConfig();
    }
  } catch (...) {
    // A failure to get the configuration is treated like an empty one and ends in the message
    // below.
    text.reset();
  }
  if (!self) co_return;
  if (!text || text->isEmpty()) {
    if (mounted()) {
      if (const AppLocalizations* l = AppLocalizations::of(this)) {
        showError(l->serviceConfigUnavailable());
      }
    }
    co_return;
  }
  std::optional<QString> useZone = zone;
  // Either the stored zone is used, or the given one is stored for later starts, where none is
  // stored as an empty text.
  if (useStoredZone) {
    useZone = s ? s->selectedZone() : std::nullopt;
  } else if (s) {
    s->setSelectedZone(zone.value_or(QString()));
  }
  const bool global = s && s->routeModeGlobal();
  const QString prepared =
      co_await DashboardServices::current().prepareCoreConfig(*text, global, useZone);
  if (!self || !mounted()) co_return;
  notify();

  DashboardTunnel* t = tunnel();
  // The prepared text serves the restart alone. With the tunnel not STARTED, or restartIfRunning
  // false, the work ends with the configuration fetched and the zone settled.
  if (!t || t->status() != kStarted || !restartIfRunning) co_return;
  QPointer<QObject> alive(t->notifier());
  try {
    co_await t->toggleConnection(this, std::nullopt);
    // toggleConnection() acts on the current status, so the start has to wait for STOPPED: sent
    // earlier it would be ignored or taken as another stop. The wait is bounded, and without
    // STOPPED no start follows.
    for (int i = 0; i < kStopPolls && alive && t->status() != kStopped; ++i) {
      co_await common::delay(kStopPollMs);
    }
    if (!self) co_return;
    if (alive && t->status() == kStopped && mounted()) {
      co_await t->toggleConnection(this, prepared);
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error restarting service with new config:" << e.what();
    if (self && mounted()) {
      if (const AppLocalizations* l = AppLocalizations::of(this))
        showError(l->serviceStartFailed());
    }
  }
}

void DashboardState::chooseRouteMode(bool global) {
  common::spawn(onRouteModeChanged(global), QStringLiteral("[Dashboard] route mode"));
}

QCoro::Task<> DashboardState::onRouteModeChanged(bool global) {
  auto self = guard();
  QPointer<state::AppStateStore> s(store());
  if (!s || global == s->routeModeGlobal()) co_return;
  DashboardTunnel* t = tunnel();
  const bool wasStarted = t && t->status() == kStarted;
  routeSwitching_ = true;
  notify();
  try {
    // The store is written first because restartWithNewConfig() reads the route mode back from it
    // when preparing.
    s->setRouteModeGlobal(global);
    if (wasStarted) {
      // A running tunnel is switched in place, which is why the call below passes false for
      // restartIfRunning.
      if (DashboardTunnel* now = tunnel()) co_await now->applyRouteMode(global);
      if (!self || !mounted()) co_return;
    }
    co_await restartWithNewConfig(std::nullopt, true, true, false);
    if (!self || !mounted()) co_return;
  } catch (...) {
    if (self && mounted()) {
      // The flag must not outlive a failure, or the page would go on showing the switch in
      // progress; the exception still goes on to the caller.
      routeSwitching_ = false;
      notify();
    }
    throw;
  }
  routeSwitching_ = false;
  notify();
}

// ---------------------------------------------------------------- refresh and latency pass

QJSValue DashboardState::refresh() {
  QJSEngine* engine = qjsEngine(this);
  // With a QML engine the caller gets a promise and can wait for the refresh to end. Without one
  // the work runs in the background and the result is undefined.
  if (!engine) {
    common::spawn(refreshPage(), QStringLiteral("[Dashboard] refresh"));
    return {};
  }
  return common::toJsPromise(engine, refreshPage());
}

QCoro::Task<> DashboardState::refreshPage() {
  auto self = guard();
  QPointer<state::ApiProvider> a(api());
  if (a) {
    co_await a->loadServers();
    // The service is tested again after each wait, as it may have been destroyed meanwhile. Only a
    // failed membership refresh is caught; an exception from the other two calls ends the refresh
    // before the latency pass.
    if (a) co_await a->refreshConfigNow();
    try {
      if (a) co_await a->refreshMembership();
    } catch (const std::exception& e) {
      qDebug().noquote() << "Error refreshing membership status:" << e.what();
    }
    if (!self) co_return;
    if (mounted()) notify();
  }
  if (!self) co_return;
  // Without a tally badgeFor() answers Waiting, so old measurements vanish while the servers are
  // probed again.
  latencyTally_.reset();
  latencyProbed_ = false;
  notify();
  co_await probeServerLatencies(true);
}

QCoro::Task<> DashboardState::probeServerLatencies(bool force) {
  if (latencyProbed_ && !force) co_return;
  // Set before the first wait, so a second unforced call returns at once instead of running
  // alongside this one.
  latencyProbed_ = true;
  auto self = guard();
  QPointer<state::ApiProvider> a(api());
  if (a) co_await a->loadServers();
  if (!self || !mounted() || !a) co_return;
  const common::Json servers = a->servers();
  if (!servers.is_array() || servers.empty()) co_return;
  // The tally must exist before the pass starts, because the callback drops results that find
  // none.
  latencyTally_ = LatencyTally{int(servers.size()), 0, std::nullopt};
  notify();
  if (latencyPass_) latencyPass_->cancel();
  // Results of an older pass never reach the new tally.
  auto generation = std::make_shared<bool>(true);
  auto pass = DashboardServices::current().probeServerLatencies(
      servers, [self, generation](const common::Json&, std::optional<int64_t> ms) {
        if (!self || !*generation || !self->mounted() || !self->latencyTally_) return;
        self->latencyTally_->add(ms);
        self->tallyShown_.request();
      });
  // Ties the pass to its own flag and clears that before cancelling the inner handle, so a result
  // already on its way is dropped. A late answer from pass 1 finds its flag false even though pass
  // 2 has set up a new tally.
  struct Guarded : LatencyPassHandle {
    std::shared_ptr<LatencyPassHandle> inner;
    std::shared_ptr<bool> live;
    void cancel() override {
      *live = false;
      if (inner) inner->cancel();
    }
  };
  auto guarded = std::make_shared<Guarded>();
  guarded->inner = std::move(pass);
  guarded->live = generation;
  latencyPass_ = guarded;
}

// ---------------------------------------------------------------- server picker

void DashboardState::openServerPicker() {
  common::spawn(prepareServerPicker(), QStringLiteral("[Dashboard] server picker"));
}

QCoro::Task<> DashboardState::prepareServerPicker() {
  auto self = guard();
  QPointer<state::ApiProvider> a(api());
  if (a) {
    const common::Json& servers = a->servers();
    // With nothing to show the picker waits for the list; otherwise it opens at once with the
    // known servers and the list reloads in the background.
    if (!servers.is_array() || servers.empty()) {
      co_await a->loadServers();
    } else {
      common::spawn(a->loadServers(), QStringLiteral("[Dashboard] server list"));
    }
  }
  if (!self || !mounted()) co_return;
  emit serverPickerReady();
}

// ---------------------------------------------------------------- long-connect prompt

bool DashboardState::isConnectingPhase() const {
  DashboardTunnel* t = tunnel();
  const QString s = t ? t->status() : kStopped;
  // Tested before startRequested_, so the phase and its prompt end as soon as the tunnel is up,
  // even if the hand-over has not returned. After that, STOPPED on a busy provider counts as
  // connecting, and STOPPED at rest does not.
  if (s == kStarted || s == QLatin1String("STOPPING")) return false;
  if (startRequested_) return true;
  if (s == kStarting) return true;
  if (!t || !t->busy()) return false;
  return isIdleStatus(s);
}

void DashboardState::evaluateConnectingPhase() {
  if (!mounted() || !attachedTunnel_) return;
  const bool phase = isConnectingPhase();
  // Acts on a change of phase only; otherwise each tunnel signal during a start would restart the
  // prompt delay.
  if (phase == connectingPhase_) return;
  connectingPhase_ = phase;
  if (!phase) {
    cancelTimer(promptTimer_);
    // Lets the next attempt prompt again.
    promptShownThisAttempt_ = false;
    dismissStartupPrompt();
  } else if (!promptShownThisAttempt_) {
    armTimer(promptTimer_, kPromptDelayMs, &DashboardState::onPromptTimer);
  }
}

void DashboardState::onPromptTimer() {
  cancelTimer(promptTimer_);
  // Conditions are tested anew, since the start may have ended or another dashboard may have
  // opened its prompt during the delay.
  if (!mounted() || !attachedTunnel_ || !isConnectingPhase() || promptShowing()) return;
  const auto& foreground = DashboardServices::current().isForeground;
  if (foreground && foreground()) {
    showStartupPrompt();
  } else {
    // In the background the prompt is put off, not dropped: the same tests run again after
    // kPromptRetryMs.
    armTimer(promptTimer_, kPromptRetryMs, &DashboardState::onPromptTimer);
  }
}

void DashboardState::scheduleStartupPrompt() {
  if (!mounted()) return;
  armTimer(promptTimer_, kPromptRetryMs, &DashboardState::onPromptTimer);
}

void DashboardState::showStartupPrompt() {
  // The prompt needs a window and its texts; until both are there, another try is scheduled.
  if (!inWindow_ || !AppLocalizations::of(this)) {
    scheduleStartupPrompt();
    return;
  }
  promptShownThisAttempt_ = true;
  gPromptOwner = this;
  promptOpen_ = true;
  notify();
}

void DashboardState::promptClosed() {
  // Makes a repeated close harmless. promptShownThisAttempt_ stays set, so a prompt closed by the
  // user does not return during the same attempt.
  if (!promptOpen_) return;
  promptOpen_ = false;
  if (gPromptOwner == this) gPromptOwner = nullptr;
  notify();
}

void DashboardState::dismissStartupPrompt() { promptClosed(); }

// ---------------------------------------------------------------- service-log panel

void DashboardState::toggleLogSection() {
  feedback();
  expandedSection_ = logsOpen() ? QString() : QStringLiteral("logs");
  // Tested after the change above, so a panel just opened is filled at once.
  if (logsOpen()) {
    if (DashboardTunnel* t = tunnel()) logModel_.sync(t->logLines());
  }
  notify();
}

void DashboardState::copyServiceLogs() {
  DashboardTunnel* t = tunnel();
  if (!t) return;
  // Takes the tunnel's own export and not the panel's model, so copying works with the panel
  // closed; the confirmation appears only while it is open.
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(t->exportLogs());
  if (mounted() && logsOpen()) {
    if (const AppLocalizations* l = AppLocalizations::of(this)) {
      common::QrkMessenger::instance()->showInfoMessage(this, l->logsCopiedToClipboard(),
                                                        common::QrkMessenger::kInfoMs);
    }
  }
}

}  // namespace velmora::dashboard
