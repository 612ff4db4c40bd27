/*
 * Turns changes of the tunnel status, the network kinds and the application state into drops of
 * the pooled HTTP client, so that later requests do not reuse connections opened over an earlier
 * route. attach() records a starting status and connects the signals; the handlers compare each
 * report with the remembered state and call drop() on a relevant change. drop() merges triggers
 * that come close together, whatever their source.
 */
#include "app/api/connection_reset_watcher.h"

#include <QGuiApplication>

#include "app/api/shared_http_client.h"
#include "app/common/time/clock.h"

namespace velmora::api {

namespace {
AppLifecycleState fromQt(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return AppLifecycleState::Resumed;
    case Qt::ApplicationInactive:
      return AppLifecycleState::Inactive;
    case Qt::ApplicationHidden:
      return AppLifecycleState::Hidden;
    case Qt::ApplicationSuspended:
      return AppLifecycleState::Paused;
  }
  return AppLifecycleState::Inactive;
}
}  // namespace

ConnectionResetWatcher::ConnectionResetWatcher(QObject* parent) : QObject(parent) {}

ConnectionResetWatcher::~ConnectionResetWatcher() { detach(); }

ConnectionResetWatcher& ConnectionResetWatcher::instance() {
  // Created on first use and never deleted, so its destructor does not run during process exit,
  // when the Qt application may already be gone.
  static auto* watcher = new ConnectionResetWatcher();
  return *watcher;
}

void ConnectionResetWatcher::attach(QObject* provider, std::function<QString()> statusReader,
                                    Connectivity* connectivity) {
  // Ends an earlier attachment first; otherwise a second attach() would leave the old connections
  // in place and handle each signal twice.
  detach();
  provider_ = provider;
  statusReader_ = std::move(statusReader);
  lastStatus_.reset();
  // Read before connecting, so a changed() signal that brings the same status is recognised as no
  // change.
  if (statusReader_) lastStatus_ = statusReader_();
  firstChangeSeen_ = false;
  lastKinds_.reset();
  away_ = false;
  if (provider)
    tunnelConnection_ = connect(provider, SIGNAL(changed()), this, SLOT(onTunnelChanged()));
  if (!connectivity) connectivity = appConnectivity();
  if (connectivity)
    connectivityConnection_ = connect(connectivity, &Connectivity::changed, this,
                                      &ConnectionResetWatcher::onConnectivityChanged);
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    lifecycleConnection_ =
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState s) { onLifecycleChanged(fromQt(s)); });
  }
  lifecycleRegistered_ = true;
}

void ConnectionResetWatcher::detach() {
  disconnect(tunnelConnection_);
  disconnect(connectivityConnection_);
  provider_.clear();
  statusReader_ = nullptr;
  if (lifecycleRegistered_) {
    disconnect(lifecycleConnection_);
    lifecycleRegistered_ = false;
  }
}

void ConnectionResetWatcher::onTunnelChanged() {
  if (!statusReader_) return;
  const QString status = statusReader_();
  if (lastStatus_ && *lastStatus_ == status) return;
  const std::optional<QString> previous = lastStatus_;
  lastStatus_ = status;
  const bool first = !firstChangeSeen_;
  // Set by the first real change, whatever it is. If that is STOPPED to STARTED the pool stays; a
  // later STARTED to STOPPED drops it, and so does the next STARTED.
  firstChangeSeen_ = true;
  // The first connect after start-up keeps the pool.
  if (first && previous == QStringLiteral("STOPPED") && status == QStringLiteral("STARTED")) return;
  if (status == QStringLiteral("STARTED") || status == QStringLiteral("STOPPED") ||
      status == QStringLiteral("INVALID"))
    drop(QStringLiteral("tunnel-") + status);
}

void ConnectionResetWatcher::onConnectivityChanged(const std::vector<ConnectivityKind>& kinds) {
  std::set<ConnectivityKind> now;
  // The VPN kind is left out, since tunnel changes arrive through onTunnelChanged(). Wifi becoming
  // Wifi plus Vpn compares equal, while Wifi becoming Mobile causes a drop. The first report after
  // attach() only sets the baseline.
  for (ConnectivityKind k : kinds)
    if (k != ConnectivityKind::Vpn) now.insert(k);
  std::optional<std::set<ConnectivityKind>> previous = std::move(lastKinds_);
  lastKinds_ = now;
  if (!previous) return;
  if (*previous == now) return;
  drop(QStringLiteral("network-changed"));
}

void ConnectionResetWatcher::onLifecycleChanged(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::Resumed:
      if (away_) {
        away_ = false;
        drop(QStringLiteral("app-resumed"));
      }
      return;
    case AppLifecycleState::Inactive:
      // An inactive application may still be visible, so losing the focus alone does not count as
      // being away, and returning from it drops nothing.
      return;
    default:
      away_ = true;
  }
}

void ConnectionResetWatcher::drop(const QString& reason) {
  Q_UNUSED(reason);  // names the trigger only; every drop is the same
  const int64_t now = common::TimeSource::clock().nowMicros();
  if (lastDropMicros_) {
    const int64_t since = now - *lastDropMicros_;
    // Suppressed triggers do not move the time of the last drop: triggers at 0, 0.4, 0.8 and 1.2
    // seconds drop at 0 and 1.2. A negative difference means the clock was set back, and the drop
    // goes ahead instead of waiting for the clock to catch up.
    if (since >= 0 && since < 1'000'000) return;
  }
  // Time and count are set before the attempt, so a replacement that throws still counts, and its
  // exception does not reach the signal that triggered it.
  lastDropMicros_ = now;
  ++drops_;
  try {
    dropPooledHttpClient();
  } catch (...) {
  }
}

}  // namespace velmora::api
