// The description of this computer that the account requests send: {"name", "serial",
// "system"}. On Linux: the name is the pretty host name (else the host name), the serial an
// app-specific SHA-256 hash of the machine id (the raw id is never sent), and the system
// "linux " followed by the distribution and its version from os-release.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

namespace velmora::common {

// Where the identity is read from; tests point these at files of their own.
struct DeviceIdentitySources {
  QString machineIdPaths[2] = {QStringLiteral("/etc/machine-id"),
                               QStringLiteral("/var/lib/dbus/machine-id")};
  QString machineInfoPath = QStringLiteral("/etc/machine-info");
  QString osReleasePaths[2] = {QStringLiteral("/etc/os-release"),
                               QStringLiteral("/usr/lib/os-release")};
  // Empty: the system's host name.
  QString hostName;
};

// The identity map, or {"name": "Unknown Device", "serial": "unknown", "system": "unknown"} when
// the device information cannot be read at all.
QVariantMap deviceIdentity(const DeviceIdentitySources& sources = {});
QCoro::Task<QVariantMap> collectDeviceIdentity(DeviceIdentitySources sources = {});

// The serial for a machine id: lower-case hex of HMAC-SHA256 keyed with the id over an
// identifier of this app. Empty for an empty id.
QString appSpecificSerial(const QByteArray& machineId);

// A value of a KEY=value file (os-release, machine-info), unquoted; empty when absent.
QString readEnvFileValue(const QString& path, const QString& key);

}  // namespace velmora::common
