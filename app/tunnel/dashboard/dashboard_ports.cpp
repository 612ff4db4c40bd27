/*
 * Binds the dashboard's ports to the application's real parts. tunnelFace() finds the
 * DashboardTunnel behind a provider object, wrapping the app's own provider in a cached face and
 * asking registered adapters last. The services live in one process-wide slot, filled with the
 * defaults on first use and replaced as a whole by install() or reset(), so callers go through
 * current() when they need one. ForegroundSignal narrows the application's state changes down to
 * the return to the foreground.
 */
#include "app/tunnel/dashboard/dashboard_ports.h"

#include <QGuiApplication>
#include <QHash>
#include <vector>

#include "app/api/connectivity.h"
#include "app/common/async/spawn.h"
#include "app/common/providers/app_lifecycle.h"
#include "app/tunnel/config/config_preparation.h"
#include "app/tunnel/qrk_provider.h"
#include "app/tunnel/selection/latency_probe.h"

namespace velmora::dashboard {

namespace {

// A function-local static is built on first use, so an adapter can be registered during static
// initialisation whatever the order of the files.
std::vector<TunnelAdapter>& adapters() {
  static std::vector<TunnelAdapter> list;
  return list;
}

// The app's tunnel provider as the dashboard drives it.
class QrkProviderFace : public DashboardTunnel {
 public:
  explicit QrkProviderFace(tunnel::QrkProvider* provider) : provider_(provider) {}
  QString status() const override { return provider_->status(); }
  bool busy() const override { return provider_->busy(); }
  QCoro::Task<> toggleConnection(QObject* context, std::optional<QString> config) override {
    return provider_->toggleConnection(context, std::move(config));
  }
  QCoro::Task<bool> applyRouteMode(bool global) override {
    return provider_->applyRouteMode(global);
  }
  void clearLogs() override { provider_->clearLogs(); }
  QString exportLogs() const override { return provider_->exportLogs(); }
  QStringList logLines() const override { return provider_->logLines(); }
  QObject* notifier() override { return provider_; }

 private:
  tunnel::QrkProvider* provider_;
};

DashboardTunnel* qrkProviderFace(QObject* object) {
  auto* provider = qobject_cast<tunnel::QrkProvider*>(object);
  if (!provider) return nullptr;
  // One face per provider, so repeated look-ups return the same pointer. It is borrowed by the
  // caller and lasts until the provider is destroyed.
  static QHash<QObject*, std::shared_ptr<QrkProviderFace>> faces;
  auto it = faces.find(provider);
  if (it == faces.end()) {
    it = faces.insert(provider, std::make_shared<QrkProviderFace>(provider));
    // The face holds a plain pointer to its provider, so its entry has to go when the provider
    // does.
    QObject::connect(provider, &QObject::destroyed, [provider] { faces.remove(provider); });
  }
  return it->get();
}

// A server-latency pass through the process's probe scheduler.
class ProbePass : public LatencyPassHandle {
 public:
  selection::CancelGroupPtr group = std::make_shared<selection::ProbeCancelGroup>();
  void cancel() override { group->cancel(); }
};

DashboardServices defaults() {
  DashboardServices s;
  s.prepareCoreConfig = [](QString config, bool global,
                           std::optional<QString> zone) -> QCoro::Task<QString> {
    co_return co_await tunnel::prepareCoreConfig(std::move(config), global,
                                                 zone.value_or(QString()));
  };
  s.hasNetworkConnection = []() -> QCoro::Task<bool> {
    // An empty list and a list of nothing but None both answer false; one other kind is enough for
    // true. Having no watcher answers true, so its absence does not block a start.
    try {
      api::Connectivity* watcher = api::appConnectivity();
      if (!watcher) co_return true;
      const auto kinds = co_await watcher->currentKinds();
      if (kinds.empty()) co_return false;
      for (auto k : kinds) {
        if (k != api::ConnectivityKind::None) co_return true;
      }
      co_return false;
    } catch (...) {
      co_return true;
    }
  };
  s.probeServerLatencies = [](common::Json servers, auto onResult) {
    // The group is made before the pass starts and shared by the probes and the returned handle,
    // so cancel() reaches work already under way. The handle does not own that work: dropping it
    // cancels nothing.
    auto pass = std::make_shared<ProbePass>();
    common::spawn(selection::LatencyProbe::probeServerLatencies(
                      std::move(servers), pass->group,
                      [onResult](const common::Json& server, std::optional<int64_t> ms) {
                        onResult(server, ms);
                      }),
                  QStringLiteral("[Dashboard] server latency pass"));
    return std::shared_ptr<LatencyPassHandle>(pass);
  };
  s.isForeground = [] {
    return common::AppLifecycle::instance()->state() == common::AppLifecycle::State::Resumed;
  };
  return s;
}

// The one mutable set of services. current() hands out a reference to it, so a later install() is
// seen by whoever asks again.
DashboardServices& slot() {
  static DashboardServices services = defaults();
  return services;
}

}  // namespace

// STARTED, STOPPED and INVALID allow a toggle while the provider is not busy.
bool DashboardTunnel::canToggle() const {
  const QString s = status();
  return !busy() && s != QLatin1String("STARTING") && s != QLatin1String("STOPPING");
}

// The order matters: an object that is itself a DashboardTunnel wins, then the app's provider,
// then the adapters in order of registration, where the first non-null answer is taken.
DashboardTunnel* tunnelFace(QObject* provider) {
  if (!provider) return nullptr;
  if (auto* own = dynamic_cast<DashboardTunnel*>(provider)) return own;
  if (DashboardTunnel* face = qrkProviderFace(provider)) return face;
  for (const auto& adapter : adapters()) {
    if (DashboardTunnel* face = adapter(provider)) return face;
  }
  return nullptr;
}

void registerTunnelAdapter(TunnelAdapter adapter) { adapters().push_back(std::move(adapter)); }

DashboardServices& DashboardServices::current() { return slot(); }
DashboardServices DashboardServices::standard() { return defaults(); }
// Replaces the whole set. To change one service, start from standard(); a std::function left empty
// throws when called.
void DashboardServices::install(DashboardServices services) { slot() = std::move(services); }
void DashboardServices::reset() { slot() = defaults(); }

ForegroundSignal* ForegroundSignal::instance() {
  // Created once and not deleted, so dashboards can connect to it at any point of their life.
  static ForegroundSignal* signal = [] {
    auto* s = new ForegroundSignal;
    QObject::connect(common::AppLifecycle::instance(), &common::AppLifecycle::stateChanged, s,
                     [s](common::AppLifecycle::State state) {
                       if (state == common::AppLifecycle::State::Resumed) emit s->resumed();
                     });
    return s;
  }();
  return signal;
}

}  // namespace velmora::dashboard
