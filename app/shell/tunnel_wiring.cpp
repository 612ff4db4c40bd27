#include "app/shell/tunnel_wiring.h"

namespace velmora::shell {

TunnelWiring appTunnelWiring(engine::BinaryMessenger*) {
  // The tunnel provider is not part of the app yet: the tree holds the store and the app-state
  // provider only, and the landing's connection-engine check stays waiting.
  return {};
}

}  // namespace velmora::shell
