// In a demo build the client talks to the local operator stand-in: every host name is sent to
// 127.0.0.1 at the stand-in's port and its test CA is trusted besides the system's. Both are
// read from "standin.json" in $VELMORA_DEMO_STATE_DIR, which the stand-in writes at start.
#pragma once

#include <QString>
#include <optional>

namespace velmora::api {

class NetworkManager;

struct DemoStandIn {
  int port = 0;
  QString caFile;
  QString publicKey;  // the stand-in's Ed25519 key (base64), when it names one
};

// Reads "<folder>/standin.json"; nothing when it is missing or unreadable.
std::optional<DemoStandIn> readDemoStandIn(const QString& folder);

// Demo builds only, once per process: routes the HTTP client to the stand-in and trusts its key.
void applyDemoRoutingOnce(NetworkManager& manager);

}  // namespace velmora::api
