// How the app's tunnel side joins the provider tree: the tunnel provider over the core channel
// client, and node selection with the connection-reset watcher bound to the app-state provider.
#pragma once

#include "app/shell/app_root_state.h"

namespace velmora::engine {
class BinaryMessenger;
}
namespace velmora::tunnel {
class QrkServiceClient;
}

namespace velmora::shell {

// The app's: the process's core channel client over the engine's messenger.
TunnelWiring appTunnelWiring(engine::BinaryMessenger* messenger);
// Over a given client (the whole-app tests make one per run).
TunnelWiring tunnelWiringOver(std::function<tunnel::QrkServiceClient&()> client);

}  // namespace velmora::shell
