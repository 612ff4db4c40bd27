/*
 * Hands probing code its process-wide source of sockets and TLS settings: an installed connector
 * wins whenever one is set, and otherwise a default is built on first need and kept as long as the
 * process lives.
 */
#include "app/tunnel/selection/probe_connector.h"

namespace velmora::selection {

namespace {
ProbeConnector* installed = nullptr;
}

ProbeConnector& ProbeConnector::instance() {
  if (installed) return *installed;
  static ProbeConnector* fallback = makeDefaultProbeConnector();
  return *fallback;
}

void ProbeConnector::install(ProbeConnector* connector) { installed = connector; }

QSslSocket* SystemProbeConnector::beginConnect(const QString& host, uint16_t port) {
  auto* socket = new QSslSocket();
  socket->connectToHost(host, port);
  return socket;
}

QSslConfiguration SystemProbeConnector::tlsConfiguration() const {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setPeerVerifyMode(QSslSocket::VerifyPeer);
  return config;
}

}  // namespace velmora::selection
