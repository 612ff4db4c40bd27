// The host's debug log: one text file per run ("debug.log" in the app-data folder) that holds
// every message of the tunnel core and of the tunnel service, one stamped line per message line.
// The app reads it for its service-log panel and may empty it at any time.
#pragma once

#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "host/service/app_paths.h"

namespace velmora::host {

class DebugLog {
 public:
  // The file is emptied when a message is about to be written and it is larger than this.
  static constexpr long long kRotateAboveBytes = 8388608;
  static constexpr const char* kFileName = "debug.log";
  static constexpr const char* kVerboseVariable = "TARNWICK_VERBOSE_LOG";

  struct Options {
    // The app-data folder ("" when there is none).
    std::function<std::string()> appDataFolder;
    // The local time to stamp lines with.
    std::function<std::tm()> localTime;
    // Whether TRACE and DEBUG messages are kept; asked once, at the first message.
    std::function<bool()> verbose;
    // The build's version text, major.minor.patch+build.
    std::string version;
  };

  // The defaults: the environment's app-data folder, the system's local time, the verbose
  // variable and this build's version.
  static Options defaultOptions();

  explicit DebugLog(Options options);
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;

  // The log of this process (what the tunnel core's log callback writes to).
  static DebugLog& process();

  // Where the log lives, or "" when there is no app-data folder.
  std::string DebugLogPath() const;
  // Once per run: creates the folder and empties the file, leaving the two header lines. Without
  // an app-data folder nothing happens and the next use tries again.
  void InitDebugLog();
  // Writes one message (null writes nothing): filtered, colour sequences removed, one stamped
  // line per non-empty line.
  void WriteDebugLog(const char* message);
  // The path fixed by the first initialisation ("" before it, or without an app-data folder).
  std::string initializedPath();

  // Removes terminal colour sequences (escape, "[", up to and including the next "m").
  static std::string StripAnsiSequences(std::string_view text);
  // Whether the filter drops a message: it begins with "TRACE" or "DEBUG", also after one leading
  // colour sequence.
  static bool IsTraceOrDebug(std::string_view message);
  static std::string FormatStamp(const std::tm& time);

 private:
  void initLocked();
  bool verbose();

  Options options_;
  std::mutex mutex_;  // the initialisation and every write
  std::string path_;
  bool initialized_ = false;
  std::once_flag verboseOnce_;
  bool verbose_ = false;
};

// The process's log, under the names the service code uses.
inline std::string DebugLogPath() { return DebugLog::process().DebugLogPath(); }
inline void InitDebugLog() { DebugLog::process().InitDebugLog(); }
inline void WriteDebugLog(const char* message) { DebugLog::process().WriteDebugLog(message); }

}  // namespace velmora::host
