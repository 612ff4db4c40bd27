// Where a probe's sockets come from. The connector begins a TCP connection attempt and gives the
// TLS settings of the handshake. The system connector resolves host names and verifies
// certificates against the system's store only; tests and the demo build install a connector
// that sends chosen host:port pairs to loopback listeners and trusts the operator stand-in's CA.
#pragma once

#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <cstdint>

namespace velmora::selection {

class ProbeConnector {
 public:
  virtual ~ProbeConnector() = default;
  // A socket whose connection attempt to host:port has begun (the name resolves meanwhile).
  // The caller owns it. Throws std::exception when the attempt cannot begin.
  virtual QSslSocket* beginConnect(const QString& host, uint16_t port) = 0;
  // The base of a probe's TLS settings (certificate checks included).
  virtual QSslConfiguration tlsConfiguration() const = 0;

  // The process's connector: the installed one, else the build's default.
  static ProbeConnector& instance();
  // Not owned; nullptr goes back to the default.
  static void install(ProbeConnector* connector);
};

class SystemProbeConnector : public ProbeConnector {
 public:
  QSslSocket* beginConnect(const QString& host, uint16_t port) override;
  QSslConfiguration tlsConfiguration() const override;
};

// The build's default connector: the system one, or in a demo build the stand-in's routing.
ProbeConnector* makeDefaultProbeConnector();

}  // namespace velmora::selection
