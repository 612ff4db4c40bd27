#include "app/shell/tunnel_wiring.h"

#include "app/api/connection_reset_watcher.h"
#include "app/tunnel/qrk_provider.h"
#include "app/tunnel/qrk_service_client.h"

namespace velmora::shell {

TunnelWiring appTunnelWiring(engine::BinaryMessenger* messenger) {
  TunnelWiring wiring;
  wiring.makeProvider = [messenger](QObject* parent) -> QObject* {
    tunnel::QrkServiceClient::attach(messenger);
    return new tunnel::QrkProvider(tunnel::QrkServiceClient::instance(), parent);
  };
  wiring.control = [](QObject* provider) -> state::TunnelControl* {
    return qobject_cast<tunnel::QrkProvider*>(provider);
  };
  wiring.attach = [](QObject* provider, state::ApiProvider*, state::AppStateStore*) {
    QPointer<tunnel::QrkProvider> qrk = qobject_cast<tunnel::QrkProvider*>(provider);
    if (!qrk) return;
    api::ConnectionResetWatcher::instance().attach(
        qrk, [qrk] { return qrk ? qrk->status() : QStringLiteral("STOPPED"); });
  };
  return wiring;
}

}  // namespace velmora::shell
