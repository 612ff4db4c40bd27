// Shared pieces of the host service tests (and of the app's tests over a real host): a temporary
// folder, file helpers, a console that collects lines, a fixed clock, the routing of the core's
// log callback to a test's log and a system with administrator rights.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/service/console.h"
#include "host/service/debug_log.h"
#include "host/service/elevation.h"

namespace velmora::host::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velmora-service-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline mode_t modeOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Splits CRLF-terminated lines (the log's format); a last piece without its line end is kept
// with a marker so that a missing "\r\n" shows.
inline std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Lines written to the console, from any thread.
class ConsoleRecorder {
 public:
  Console console() {
    return Console{[this](const std::string& line) { add("out: " + line); },
                   [this](const std::string& line) { add("err: " + line); }};
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool contains(const std::string& line) {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
      if (l == line) return true;
    return false;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  void add(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// 2026-03-14 09:05:07, plus `tick` seconds per reading when asked to advance.
class FixedClock {
 public:
  explicit FixedClock(bool advance = false) : advance_(advance) {}
  std::tm now() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 14;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7 + (advance_ ? readings_++ : 0);
    std::time_t normalised = ::timegm(&t);
    std::tm out{};
    ::gmtime_r(&normalised, &out);
    return out;
  }

 private:
  bool advance_;
  std::atomic<int> readings_{0};
};

inline DebugLog::Options logOptions(std::string folder, FixedClock* clock, bool verbose = false) {
  DebugLog::Options options;
  options.appDataFolder = [folder] { return folder; };
  options.localTime = [clock] { return clock->now(); };
  options.verbose = [verbose] { return verbose; };
  options.version = "1.2.3+45";
  return options;
}

// The core's log callback is a plain function; tests point it at their own log.
inline std::atomic<DebugLog*>& coreLogTarget() {
  static std::atomic<DebugLog*> target{nullptr};
  return target;
}
inline void testCoreLogCallback(const char* message) {
  if (DebugLog* log = coreLogTarget().load()) log->WriteDebugLog(message);
}

// The host process runs with administrator rights: the tunnel starts without a prompt, and
// nothing is relaunched or ended.
class AdminSystem : public ElevationSystem {
 public:
  uid_t effectiveUid() override { return 0; }
  std::string processStatus() override { return {}; }
  std::string searchPath() override { return {}; }
  std::string executablePath() override { return "/opt/velmora/velmora"; }
  std::optional<std::string> environmentValue(const std::string&) override { return std::nullopt; }
  RelaunchOutcome runElevated(const std::vector<std::string>&,
                              const std::vector<std::string>&) override {
    return {RelaunchOutcome::Kind::Failed, 1};
  }
  void scheduleExit(std::chrono::milliseconds) override {}
};

}  // namespace velmora::host::testing
