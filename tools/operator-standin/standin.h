// A local stand-in for the operator's service, for tests and the demo build: one HTTPS server on
// 127.0.0.1 that answers, by host name, the operator API under "/v1", every endpoint-discovery
// source and a control API for tests (see hosts.h for the names). Its certificate comes from a
// test CA made at start and written to <state dir>/ca.pem; clients trust that file.
//
// Tests start it in-process and drive it through faults(), requests(), discovery() and model();
// scripts drive the same switches through https://control.velmora.test/_control/...
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/operator-standin/discovery.h"
#include "tools/operator-standin/faults.h"
#include "tools/operator-standin/model.h"
#include "tools/operator-standin/node_listeners.h"
#include "tools/operator-standin/signing_key.h"

namespace velmora::standin {

struct StandinOptions {
  std::string stateDir;  // created when missing (0700); holds ca.pem, keys, state and standin.json
  int port = 0;          // 0 = any free port
};

class OperatorStandin {
 public:
  // Makes the state folder, the certificates, the signing key and the model. Throws
  // std::runtime_error on failure.
  explicit OperatorStandin(StandinOptions options);
  ~OperatorStandin();  // stops

  OperatorStandin(const OperatorStandin&) = delete;
  OperatorStandin& operator=(const OperatorStandin&) = delete;

  // Listens on 127.0.0.1 and writes standin.json. Throws when the port cannot be bound.
  void start();
  // Stops listening, releases held requests and closes open connections; waits for the
  // server's threads. Safe to call more than once.
  void stop();
  bool isRunning() const;

  int port() const;
  const std::string& stateDir() const;
  std::string caPath() const;           // <state dir>/ca.pem
  std::string descriptionPath() const;  // <state dir>/standin.json
  std::string publicKeyPath() const;    // <state dir>/ed25519.pub
  // libcurl connect-to entries that send every host of hosts.h to this server.
  std::vector<std::string> connectTo() const;

  const SigningKey& signingKey() const;
  OperatorModel& model();
  FaultTable& faults();
  RequestLog& requests();
  DiscoveryContent& discovery();
  // The tunnel nodes' loopback listeners (one per server address of the seeded servers, plus
  // each server's zone host); valid once started.
  NodeListeners& nodes();
  // "HOST:PORT:127.0.0.1:LOCALPORT" entries that send every node and zone host to its listener.
  std::vector<std::string> probeConnectTo() const;

  // The newest code mailed to `email` for `purpose` ("register", "reset", "delete") that is not
  // used yet; "" when there is none. Tests read it instead of an e-mail.
  std::string mailedCode(const std::string& email, const std::string& purpose);

  // Lets every held request go on (they then answer as usual). Returns how many were held.
  int releaseHeld();
  int heldCount() const;

  // Every fault and refusal off, held requests released, the request log and the discovery
  // content back to their defaults; with `data` also the operator data is seeded afresh.
  void reset(bool data = false);

  // What standin.json holds: port, CA path, hosts, connect-to entries, public key.
  Json describe() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace velmora::standin
