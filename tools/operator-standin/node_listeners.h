// The tunnel nodes of the stand-in: one loopback listener per node host, plain TCP or TLS under
// the stand-in's CA, so that a client's node and server probes open real sockets. A client
// reaches a node by mapping "host:port" to 127.0.0.1 at the listener's port (connectTo()).
//
// Each node can be switched to misbehave:
//   delay_ms           the node waits this long before it answers the TLS handshake (a loopback
//                      TCP connection itself always stands at once)
//   "refuse"           nothing listens: connections are refused
//   "silent"           connections are never accepted: a connect attempt hangs
//   "silent_handshake" connections are accepted, the TLS handshake is never answered
//   "handshake_failure" the node presents a certificate of another, untrusted CA
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/operator-standin/routes.h"

namespace velmora::standin {

enum class NodeMode { Normal, Refuse, Silent, SilentHandshake, HandshakeFailure };

const char* nodeModeName(NodeMode mode);
bool nodeModeFromName(const std::string& name, NodeMode* mode);

struct NodeBehaviour {
  NodeMode mode = NodeMode::Normal;
  int delayMs = 0;
};

struct NodeStats {
  int accepted = 0;     // connections taken
  int open = 0;         // connections not yet closed by either side
  int handshakes = 0;   // TLS handshakes completed
  int64_t bytesIn = 0;  // bytes read on connections whose handshake is never answered
};

class NodeListeners {
 public:
  // `certFile`/`keyFile`: the server certificate for every node name, under the trusted CA.
  NodeListeners(std::string certFile, std::string keyFile);
  ~NodeListeners();  // stops

  NodeListeners(const NodeListeners&) = delete;
  NodeListeners& operator=(const NodeListeners&) = delete;

  // Opens a listener on 127.0.0.1 for `host`:`port` (host in lower case) and answers its local
  // port. Adding a host twice answers the first listener's port.
  int add(const std::string& host, int port, bool tls);
  // Closes every listener and connection; waits for the connection threads.
  void stop();

  bool set(const std::string& host, NodeBehaviour behaviour);  // false for an unknown host
  // Another name for a node (a zone host): it reaches the same listener, with its behaviour.
  void addAlias(const std::string& alias, int port, const std::string& host);
  bool has(const std::string& host) const;
  void resetAll();  // every node back to normal, no delay
  NodeBehaviour behaviour(const std::string& host) const;
  NodeStats stats(const std::string& host) const;
  int localPort(const std::string& host) const;

  // "HOST:PORT:127.0.0.1:LOCALPORT" for every node.
  std::vector<std::string> connectTo() const;
  // [{"host", "port", "local_port", "tls", "mode", "delay_ms", "accepted", "open", "handshakes"}]
  Json describe() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace velmora::standin
