/*
 * Builds the set of functions through which the provider tree creates, controls, binds and
 * releases the tunnel side. The functions capture the client getter rather than a client, so it is
 * called only when a provider is made or bound, or when node selection asks for the status.
 */
#include "app/shell/tunnel_wiring.h"

#include "app/api/connection_reset_watcher.h"
#include "app/tunnel/qrk_provider.h"
#include "app/tunnel/qrk_service_client.h"
#include "app/tunnel/selection/node_selection.h"

namespace velmora::shell {

TunnelWiring appTunnelWiring(engine::BinaryMessenger* messenger) {
  return tunnelWiringOver([messenger]() -> tunnel::QrkServiceClient& {
    // Runs on every use of the getter, before the instance is handed out.
    tunnel::QrkServiceClient::attach(messenger);
    return tunnel::QrkServiceClient::instance();
  });
}

TunnelWiring tunnelWiringOver(std::function<tunnel::QrkServiceClient&()> client) {
  TunnelWiring wiring;
  wiring.makeProvider = [client](QObject* parent) -> QObject* {
    return new tunnel::QrkProvider(client(), parent);
  };
  wiring.control = [](QObject* provider) -> state::TunnelControl* {
    return qobject_cast<tunnel::QrkProvider*>(provider);
  };
  wiring.attach = [client](QObject* provider, state::ApiProvider* api,
                           state::AppStateStore* store) {
    QPointer<tunnel::QrkProvider> qrk = qobject_cast<tunnel::QrkProvider*>(provider);
    // An object of another type is left unbound, just as control returns null for it.
    if (!qrk) return;
    selection::NodeSelection::instance().bindToProviders(
        api, store, [client] { return client().getQrkStatus(); }, qrk);
    // The guarded pointer is tested at each call, so a provider destroyed meanwhile reads as
    // "STOPPED".
    api::ConnectionResetWatcher::instance().attach(
        qrk, [qrk] { return qrk ? qrk->status() : QStringLiteral("STOPPED"); });
  };
  wiring.detach = [] {
    api::ConnectionResetWatcher::instance().detach();
    selection::NodeSelection::instance().detach();
  };
  return wiring;
}

}  // namespace velmora::shell
