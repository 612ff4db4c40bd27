/*
 * Builds the absolute paths of the app's files from the executable's directory, without checking
 * that they exist.
 */
#include "engine/project.h"

#include <QCoreApplication>
#include <QDir>

namespace velmora::engine {

EngineProject EngineProject::fromFolder(const QString& relativeFolder) {
  EngineProject p;
  const QDir exeDir(QCoreApplication::applicationDirPath());
  // absoluteFilePath leaves an already absolute argument as it is; cleanPath then resolves ".."
  // parts.
  p.projectFolder = QDir::cleanPath(exeDir.absoluteFilePath(relativeFolder));
  const QDir folder(p.projectFolder);
  p.appLibraryPath = folder.absoluteFilePath(QStringLiteral("app.so"));
  p.assetsPath = folder.absoluteFilePath(QStringLiteral("assets"));
  p.icuDataPath = folder.absoluteFilePath(QStringLiteral("icudtl.dat"));
  return p;
}

}  // namespace velmora::engine
