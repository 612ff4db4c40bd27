// How the app's tunnel side joins the provider tree: the tunnel provider over the core channel
// client, and node selection with the connection-reset watcher bound to the app-state provider.
#pragma once

#include "app/shell/app_root_state.h"

namespace velmora::engine {
class BinaryMessenger;
}

namespace velmora::shell {

TunnelWiring appTunnelWiring(engine::BinaryMessenger* messenger);

}  // namespace velmora::shell
