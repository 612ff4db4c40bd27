// Where the host keeps its files: the app-data folder ($XDG_DATA_HOME, or ~/.local/share, followed
// by "/com.tarnwick.velmora") and the temporary folder, as functions so that tests can move them.
#pragma once

#include <functional>
#include <string>

namespace velmora::host {

inline constexpr const char* kAppFolderName = "com.tarnwick.velmora";

struct AppPaths {
  // The app-data folder, or "" when none can be found.
  std::function<std::string()> appDataFolder;
  // The temporary folder without a trailing "/", or "" when none can be found.
  std::function<std::string()> tempFolder;

  // The folders as the environment names them.
  static AppPaths fromEnvironment();
  // Fixed folders (tests).
  static AppPaths fixed(std::string appData, std::string temp = "/tmp");
};

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; then the app's folder name.
// "" when neither is usable.
std::string AppDataFolderFromEnvironment();
// $TMPDIR when set, else "/tmp", with one trailing "/" removed.
std::string TempFolderFromEnvironment();

// Creates a folder and any missing parents with mode 0700 (existing folders keep their mode).
// True when the path names a folder afterwards.
bool MakePrivateFolder(const std::string& path);

}  // namespace velmora::host
