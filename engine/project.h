// Where the engine finds the app: the folder "data" next to the executable, holding the compiled
// app library "app.so" and the asset folder "assets".
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace velmora::engine {

struct EngineProject {
  QString projectFolder;  // absolute
  QString appLibraryPath;
  QString assetsPath;
  QString icuDataPath;  // "icudtl.dat"; optional on this platform (system ICU serves)
  std::vector<std::string> entrypointArguments;

  // Resolves a folder relative to the executable's own directory (never the working directory).
  static EngineProject fromFolder(const QString& relativeFolder = QStringLiteral("data"));
};

}  // namespace velmora::engine
