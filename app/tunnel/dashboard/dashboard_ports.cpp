#include "app/tunnel/dashboard/dashboard_ports.h"

#include <QGuiApplication>
#include <vector>

#include "app/api/connectivity.h"

namespace velmora::dashboard {

namespace {

std::vector<TunnelAdapter>& adapters() {
  static std::vector<TunnelAdapter> list;
  return list;
}

class NoPass : public LatencyPassHandle {
 public:
  void cancel() override {}
};

DashboardServices defaults() {
  DashboardServices s;
  s.prepareCoreConfig = [](QString config, bool, std::optional<QString>) -> QCoro::Task<QString> {
    co_return config;
  };
  s.hasNetworkConnection = []() -> QCoro::Task<bool> {
    try {
      static api::SystemConnectivity* watcher = new api::SystemConnectivity;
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
    // Without a prober every server reports no latency.
    for (const auto& server : servers) onResult(server, std::nullopt);
    return std::shared_ptr<LatencyPassHandle>(std::make_shared<NoPass>());
  };
  s.isForeground = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
  return s;
}

DashboardServices& slot() {
  static DashboardServices services = defaults();
  return services;
}

}  // namespace

bool DashboardTunnel::canToggle() const {
  const QString s = status();
  return !busy() && s != QLatin1String("STARTING") && s != QLatin1String("STOPPING");
}

DashboardTunnel* tunnelFace(QObject* provider) {
  if (!provider) return nullptr;
  if (auto* own = dynamic_cast<DashboardTunnel*>(provider)) return own;
  for (const auto& adapter : adapters()) {
    if (DashboardTunnel* face = adapter(provider)) return face;
  }
  return nullptr;
}

void registerTunnelAdapter(TunnelAdapter adapter) { adapters().push_back(std::move(adapter)); }

DashboardServices& DashboardServices::current() { return slot(); }
void DashboardServices::install(DashboardServices services) { slot() = std::move(services); }
void DashboardServices::reset() { slot() = defaults(); }

ForegroundSignal* ForegroundSignal::instance() {
  static ForegroundSignal* signal = [] {
    auto* s = new ForegroundSignal;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QObject::connect(app, &QGuiApplication::applicationStateChanged, s,
                       [s](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) emit s->resumed();
                       });
    }
    return s;
  }();
  return signal;
}

}  // namespace velmora::dashboard
