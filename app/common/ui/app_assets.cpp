/*
 * Works out the asset folder anew on each call, taking the folder given to setDir() first, so a
 * path built earlier does not follow a later change.
 */
#include "app/common/ui/app_assets.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>

namespace velmora::common {
namespace {

QString& configuredDir() {
  static QString d;
  return d;
}

// The folder of the executable or shared library this function was linked into.
QString ownBinaryDir() {
  Dl_info info{};
  // Looking up this function's own address finds the library holding it, even when the running
  // executable lies in another folder.
  if (dladdr(reinterpret_cast<void*>(&ownBinaryDir), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

}  // namespace

AppAssets* AppAssets::instance() {
  static AppAssets* a = new AppAssets;
  return a;
}

AppAssets* AppAssets::create(QQmlEngine*, QJSEngine*) {
  auto* a = instance();
  // Without this an engine could delete the object that other engines and C++ still share.
  QJSEngine::setObjectOwnership(a, QJSEngine::CppOwnership);
  return a;
}

QString AppAssets::dir() {
  if (!configuredDir().isEmpty()) return configuredDir();
  const QString env = qEnvironmentVariable("VELMORA_ASSETS_DIR");
  if (!env.isEmpty()) return env;
  return QDir(ownBinaryDir()).filePath(QStringLiteral("assets"));
}

void AppAssets::setDir(const QString& dir) {
  if (configuredDir() == dir) return;
  configuredDir() = dir;
  emit instance()->changed();
}

QString AppAssets::path(const QString& relativePath) { return QDir(dir()).filePath(relativePath); }

QUrl AppAssets::url(const QString& relativePath) { return QUrl::fromLocalFile(path(relativePath)); }

}  // namespace velmora::common
