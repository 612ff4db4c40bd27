#include "app/common/device/device_identity.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QFile>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSysInfo>

namespace velmora::common {
namespace {

constexpr const char kSerialPurpose[] = "com.tarnwick.velmora/device-serial";

QByteArray readMachineId(const DeviceIdentitySources& s) {
  static const QRegularExpression valid(QStringLiteral("^[0-9a-fA-F]{32}$"));
  for (const QString& path : s.machineIdPaths) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray id = f.read(256).trimmed();
    if (valid.match(QString::fromLatin1(id)).hasMatch()) return id.toLower();
  }
  return {};
}

}  // namespace

QString readEnvFileValue(const QString& path, const QString& key) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  const QByteArray prefix = key.toUtf8() + '=';
  while (!f.atEnd()) {
    const QByteArray line = f.readLine(4096).trimmed();
    if (!line.startsWith(prefix)) continue;
    QString value = QString::fromUtf8(line.mid(prefix.size())).trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
      value = value.mid(1, value.size() - 2);
      value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
      value.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    }
    return value;
  }
  return {};
}

QString appSpecificSerial(const QByteArray& machineId) {
  if (machineId.isEmpty()) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), machineId.constData(), machineId.size(),
            reinterpret_cast<const unsigned char*>(kSerialPurpose), sizeof(kSerialPurpose) - 1,
            digest, &length)) {
    return {};
  }
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), length).toHex());
}

QVariantMap deviceIdentity(const DeviceIdentitySources& s) {
  try {
    QString name = readEnvFileValue(s.machineInfoPath, QStringLiteral("PRETTY_HOSTNAME"));
    if (name.isEmpty()) name = s.hostName.isEmpty() ? QSysInfo::machineHostName() : s.hostName;

    QString distro, version;
    for (const QString& path : s.osReleasePaths) {
      distro = readEnvFileValue(path, QStringLiteral("ID"));
      version = readEnvFileValue(path, QStringLiteral("VERSION_ID"));
      if (!distro.isEmpty() || !version.isEmpty()) break;
    }
    QString system = QStringLiteral("linux ") + distro;
    if (!version.isEmpty())
      system += (distro.isEmpty() ? QString() : QStringLiteral(" ")) + version;

    return QVariantMap{{QStringLiteral("name"), name},
                       {QStringLiteral("serial"), appSpecificSerial(readMachineId(s))},
                       {QStringLiteral("system"), system}};
  } catch (...) {
    return QVariantMap{{QStringLiteral("name"), QStringLiteral("Unknown Device")},
                       {QStringLiteral("serial"), QStringLiteral("unknown")},
                       {QStringLiteral("system"), QStringLiteral("unknown")}};
  }
}

QCoro::Task<QVariantMap> collectDeviceIdentity(DeviceIdentitySources sources) {
  co_return deviceIdentity(sources);
}

}  // namespace velmora::common
