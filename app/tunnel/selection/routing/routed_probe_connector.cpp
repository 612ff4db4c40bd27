/*
 * Each accepted entry becomes a row in a map keyed by lower-case host and port; beginConnect looks
 * the wanted pair up there and dials the mapped loopback port on a hit, or the host as asked on a
 * miss. The TLS settings are built once in the constructor, for the caller to apply.
 * readDemoRouting produces the constructor's two arguments.
 */
#include "app/tunnel/selection/routing/routed_probe_connector.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <stdexcept>

#include "app/common/json/json_variant.h"

namespace velmora::selection {

RoutedProbeConnector::RoutedProbeConnector(const std::vector<QString>& connectTo,
                                           const QString& caFile) {
  for (const QString& entry : connectTo) {
    const QStringList parts = entry.split(u':');
    // Four parts are needed, so an IPv6 host, with its extra colons, is skipped.
    if (parts.size() != 4 || parts[2] != QStringLiteral("127.0.0.1")) continue;
    bool portOk = false, localOk = false;
    const uint port = parts[1].toUInt(&portOk);
    const uint local = parts[3].toUInt(&localOk);
    // The range is checked before the narrowing below, where 65979 would wrap to 443.
    if (!portOk || !localOk || port == 0 || port > 65535 || local == 0 || local > 65535) continue;
    route(parts[0], uint16_t(port), uint16_t(local));
  }
  tls_ = QSslConfiguration::defaultConfiguration();
  tls_.setPeerVerifyMode(QSslSocket::VerifyPeer);
  // This replaces the default list, so the system's roots no longer count.
  tls_.setCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
}

void RoutedProbeConnector::route(const QString& host, uint16_t port, uint16_t localPort) {
  routes_[host.toLower() + u':' + QString::number(port)] = localPort;
}

QSslSocket* RoutedProbeConnector::beginConnect(const QString& host, uint16_t port) {
  // The socket has no parent: the caller owns it.
  auto* socket = new QSslSocket();
  auto it = routes_.find(host.toLower() + u':' + QString::number(port));
  // On a hit the socket's peer name is the loopback address, so the caller must set the probe's
  // server name for verification.
  if (it != routes_.end())
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost).toString(), it->second);
  else
    socket->connectToHost(host, port);
  return socket;
}

std::optional<std::pair<std::vector<QString>, QString>> RoutedProbeConnector::readDemoRouting(
    const QString& folder) {
  QFile file(QDir(folder).filePath(QStringLiteral("standin.json")));
  // An empty folder would otherwise mean the working directory.
  if (folder.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  // With exceptions off, malformed text gives a discarded value, which is not an object.
  const auto json = common::Json::parse(file.readAll().toStdString(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  auto entries = json.find("probe_connect_to");
  auto ca = json.find("ca");
  if (entries == json.end() || !entries->is_array() || ca == json.end() || !ca->is_string())
    return std::nullopt;
  std::vector<QString> connectTo;
  for (const auto& e : *entries)
    if (e.is_string()) connectTo.push_back(QString::fromStdString(e.get<std::string>()));
  QString caFile = QString::fromStdString(ca->get<std::string>());
  if (QDir::isRelativePath(caFile)) caFile = QDir(folder).filePath(caFile);
  return std::make_pair(std::move(connectTo), caFile);
}

}  // namespace velmora::selection
