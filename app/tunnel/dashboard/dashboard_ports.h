// What the dashboard needs of its neighbours, in the shape it uses them: the tunnel provider
// (state, busy flag, the toggle, the route-mode switch and the log tail) and the services the page
// calls without owning them (configuration preparation, the connectivity check, the server-latency
// pass and the application's foreground state). The process's defaults bind the real parts; tests
// replace them.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/json/json_variant.h"

namespace velmora::dashboard {

// The tunnel provider as the page drives it.
class DashboardTunnel {
 public:
  virtual ~DashboardTunnel() = default;
  // "STOPPED", "STARTING", "STARTED", "STOPPING" or "INVALID".
  virtual QString status() const = 0;
  virtual bool busy() const = 0;
  bool canToggle() const;
  // Stops a STARTED tunnel, starts a STOPPED or INVALID one with `config` (transport form);
  // ignored while busy, STARTING or STOPPING. Completes once the host has answered. Messages of
  // its own failures go over `context` when one is given.
  virtual QCoro::Task<> toggleConnection(QObject* context, std::optional<QString> config) = 0;
  // Asks the host to switch the running tunnel's route-mode group; false when it could not.
  virtual QCoro::Task<bool> applyRouteMode(bool global) = 0;
  virtual void clearLogs() = 0;
  virtual QString exportLogs() const = 0;
  virtual QStringList logLines() const = 0;
  // The object whose changed() signal tells of every change.
  virtual QObject* notifier() = 0;
};

// The tunnel face of a provider found in the view tree, or null. Providers that implement
// DashboardTunnel themselves are used as they are; others go through a registered adapter.
DashboardTunnel* tunnelFace(QObject* provider);
using TunnelAdapter = std::function<DashboardTunnel*(QObject* provider)>;
void registerTunnelAdapter(TunnelAdapter adapter);

// Cancels a running server-latency pass: once cancelled, no result reaches its callback.
class LatencyPassHandle {
 public:
  virtual ~LatencyPassHandle() = default;
  virtual void cancel() = 0;
};

struct DashboardServices {
  using Json = common::Json;
  // The configuration prepared for a start: selector defaults for the route mode and zone, the
  // node decision and the local rule sets. Never fails; answers its input when a step fails.
  std::function<QCoro::Task<QString>(QString config, bool global, std::optional<QString> zone)>
      prepareCoreConfig;
  // False only when the watcher reports no connection; a failing watcher counts as connected.
  std::function<QCoro::Task<bool>()> hasNetworkConnection;
  // Probes every server's latency in the background; `onResult` gets each server and its
  // milliseconds (none when it failed). The handle cancels the pass.
  std::function<std::shared_ptr<LatencyPassHandle>(
      Json servers, std::function<void(const Json& server, std::optional<int64_t> ms)> onResult)>
      probeServerLatencies;
  // Whether the application is in the foreground, and the object whose `resumed()`-like signal
  // `foregroundChanged` reports changes.
  std::function<bool()> isForeground;

  // The process's services (the real parts unless a test installed its own).
  static DashboardServices& current();
  static DashboardServices standard();
  static void install(DashboardServices services);
  static void reset();
};

// Tells the dashboards of a return to the foreground (the application's state changes are fed
// here; tests call resumed() themselves).
class ForegroundSignal : public QObject {
  Q_OBJECT
 public:
  static ForegroundSignal* instance();
 signals:
  void resumed();
};

}  // namespace velmora::dashboard
