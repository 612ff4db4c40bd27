#include "app/api/demo_routing.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include "app/api/api_build_settings.h"
#include "app/api/http/http_client.h"
#include "app/api/network_manager.h"
#include "app/common/json/json_parse.h"
#include "app/common/json/json_variant.h"

namespace velmora::api {

std::optional<DemoStandIn> readDemoStandIn(const QString& folder) {
  QFile file(QDir(folder).filePath(QStringLiteral("standin.json")));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  try {
    const auto json = common::parseJson(file.readAll().toStdString());
    DemoStandIn s;
    s.port = json.value("port", 0);
    // The first of these names that holds a string wins; a name with another type of value is
    // passed over.
    for (const char* key : {"ca_file", "ca", "ca_pem"}) {
      if (json.contains(key) && json[key].is_string()) {
        s.caFile = QString::fromStdString(json[key].get<std::string>());
        break;
      }
    }
    // A relative path is taken from the state folder, not the working directory: "ca.pem" in
    // "/tmp/demo" becomes "/tmp/demo/ca.pem".
    if (!s.caFile.isEmpty() && QDir::isRelativePath(s.caFile))
      s.caFile = QDir(folder).filePath(s.caFile);
    for (const char* key : {"ed25519_public_key", "public_key"}) {
      if (json.contains(key) && json[key].is_string()) {
        s.publicKey = QString::fromStdString(json[key].get<std::string>());
        break;
      }
    }
    // Port and CA file are both required, and a missing port has become 0 by now. The public key
    // may stay empty.
    if (s.port <= 0 || s.caFile.isEmpty()) return std::nullopt;
    return s;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void applyDemoRoutingOnce(NetworkManager& manager) {
  if constexpr (!build::kDemo) return;
  static bool applied = false;
  if (applied) return;
  // Set before the file is looked for, so a failed first call is not repeated and its warning
  // appears once.
  applied = true;
  const QString folder = qEnvironmentVariable("VELMORA_DEMO_STATE_DIR");
  const auto standIn = folder.isEmpty() ? std::nullopt : readDemoStandIn(folder);
  if (!standIn) {
    qWarning().noquote() << "[Demo] No operator stand-in found in VELMORA_DEMO_STATE_DIR";
    return;
  }
  // An empty host in a connect-to entry matches every host name.
  HttpClient::setTestRouting(
      {{"::127.0.0.1:" + std::to_string(standIn->port)}, standIn->caFile, true});
  if (!standIn->publicKey.isEmpty() && manager.settings().trustedKey.isEmpty()) {
    ApiSettings s = manager.settings();
    s.trustedKey = standIn->publicKey;
    manager.setSettings(s);
  }
  qDebug().noquote() << "[Demo] Routing every host to the operator stand-in on port"
                     << standIn->port;
}

}  // namespace velmora::api
