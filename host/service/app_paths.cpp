/*
 * Works out the host's folders from environment variables and creates private ones. The functions
 * from fromEnvironment look the variables up at each call, while those from fixed return copies
 * they captured. The lookups only build texts and touch no disk; creating a folder is a separate
 * step.
 */
#include "host/service/app_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace velmora::host {
namespace {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string AppDataFolderFromEnvironment() {
  std::string base = environmentValue("XDG_DATA_HOME");
  // Relative values are invalid by the XDG rules and are ignored.
  if (base.empty() || base.front() != '/') {
    const std::string home = environmentValue("HOME");
    if (home.empty() || home.front() != '/') return {};
    base = home + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/" + kAppFolderName;
}

std::string TempFolderFromEnvironment() {
  std::string temp = environmentValue("TMPDIR");
  if (temp.empty()) temp = "/tmp";
  if (temp.size() > 1 && temp.back() == '/') temp.pop_back();
  return temp;
}

AppPaths AppPaths::fromEnvironment() {
  return AppPaths{&AppDataFolderFromEnvironment, &TempFolderFromEnvironment};
}

AppPaths AppPaths::fixed(std::string appData, std::string temp) {
  return AppPaths{[appData] { return appData; }, [temp] { return temp; }};
}

bool MakePrivateFolder(const std::string& path) {
  if (path.empty()) return false;
  // Starting at 1 skips the root "/". For "/a/b" the prefixes made are "/a", then "/a/b". EEXIST
  // passes even when a plain file has the name, so the full path is checked once more at the end.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string prefix = path.substr(0, pos);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return isFolder(path);
}

}  // namespace velmora::host
