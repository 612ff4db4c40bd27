// Network-connectivity watcher: which kinds of network the machine is on now, and a stream of
// changes. Reachability comes from QNetworkInformation where a backend serves (NetworkManager);
// the kinds come from the interfaces that are up, running and hold a routable address.
//
// Channel "tarnwick/connectivity" (standard method codec):
//   "check"  -> list of kinds, in this order and each once: "wifi", "ethernet", "vpn", "other";
//               ["none"] when nothing is connected.
//   "status" -> {"reachability": "unknown"|"disconnected"|"local"|"site"|"online",
//                "kinds": as "check", "interfaces": [{"name", "kind"}]}
// Event channel "tarnwick/connectivity_status": on listen the current kinds (as "check"), then
// the new kinds after every change.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/platform/host_plugin.h"

namespace velmora::host {

inline constexpr char kConnectivityChannel[] = "tarnwick/connectivity";
inline constexpr char kConnectivityEventChannel[] = "tarnwick/connectivity_status";
inline constexpr char kConnectivityPluginName[] = "ConnectivityPlugin";

enum class Reachability { Unknown, Disconnected, Local, Site, Online };

struct InterfaceState {
  std::string name;
  std::string kind;  // "wifi", "ethernet", "vpn", "other" or "loopback"
  bool up = false;
  bool running = false;
  bool routableAddress = false;  // an address that is not loopback or link-local
};

// The kinds that count as connected, in the fixed order; ["none"] when there are none or the
// system says the network is disconnected.
std::vector<std::string> ConnectionKinds(Reachability reachability,
                                         const std::vector<InterfaceState>& interfaces);

const char* ReachabilityName(Reachability reachability);

// The system's reachability now (Unknown without a QNetworkInformation backend).
Reachability CurrentReachability();

// The machine's interfaces now (QNetworkInterface).
std::vector<InterfaceState> CurrentInterfaces();

std::unique_ptr<HostPlugin> RegisterConnectivityPlugin(engine::PluginRegistrar* registrar);

}  // namespace velmora::host
