/*
 * Keeps one stamped text log per process, which many threads may write to. The first use with an
 * app-data folder fixes the path and empties the file; each message then reopens it, checks its
 * size, and appends its cleaned lines in one go. One mutex covers initialisation and writing,
 * while the TRACE/DEBUG filter is decided before it is taken. A failed open or write is swallowed,
 * so logging never reports an error to its caller.
 */
#include "host/service/debug_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef VELMORA_APP_VERSION
#define VELMORA_APP_VERSION "0.0.0+0"
#endif

namespace velmora::host {
namespace {

constexpr char kEscape = 27;
constexpr const char* kLineEnd = "\r\n";
// Created private; never through a symbolic link planted at the log's place.
constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kFileMode = 0600;

// Loops because write may accept only part of the bytes; a signal that interrupts it causes a
// retry. On any other error, what was already written stays in the file.
bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Also removes a carriage return left by a "\r\n" message, since the log adds its own line ending.
// A piece made only of blanks becomes empty.
std::string trimmed(std::string_view piece) {
  const char* blanks = " \t\r\n";
  const size_t first = piece.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const size_t last = piece.find_last_not_of(blanks);
  return std::string(piece.substr(first, last - first + 1));
}

}  // namespace

DebugLog::Options DebugLog::defaultOptions() {
  Options options;
  options.appDataFolder = &AppDataFolderFromEnvironment;
  options.localTime = [] {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
  };
  // Presence alone counts: the variable set to "0" or to nothing also turns verbose logging on.
  options.verbose = [] { return std::getenv(kVerboseVariable) != nullptr; };
  options.version = VELMORA_APP_VERSION;
  return options;
}

DebugLog::DebugLog(Options options) : options_(std::move(options)) {}

DebugLog& DebugLog::process() {
  // Never destroyed: the tunnel core may log from its own threads until the process ends.
  static DebugLog* log = new DebugLog(defaultOptions());
  return *log;
}

std::string DebugLog::DebugLogPath() const {
  const std::string folder = options_.appDataFolder ? options_.appDataFolder() : std::string();
  if (folder.empty()) return {};
  return folder + "/" + kFileName;
}

std::string DebugLog::FormatStamp(const std::tm& time) {
  char text[64];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &time);
  return std::string(text, n);
}

void DebugLog::InitDebugLog() {
  std::lock_guard lock(mutex_);
  initLocked();
}

std::string DebugLog::initializedPath() {
  std::lock_guard lock(mutex_);
  return path_;
}

void DebugLog::initLocked() {
  if (initialized_) return;
  const std::string path = DebugLogPath();
  if (path.empty()) return;  // stays uninitialised: the next use tries again
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) MakePrivateFolder(path.substr(0, slash));
  // Both are set before the file is opened, so a failed open does not repeat the initialisation.
  // Repeating it later would truncate lines already appended.
  path_ = path;
  initialized_ = true;

  const int fd = ::open(path_.c_str(), kOpenFlags | O_TRUNC, kFileMode);
  if (fd < 0) return;  // later writes try to append
  const std::string stamp = FormatStamp(options_.localTime());
  writeAll(fd, "[" + stamp + "] App version: " + options_.version + kLineEnd + "[" + stamp +
                   "] Log file initialized" + kLineEnd);
  ::close(fd);
}

bool DebugLog::verbose() {
  // The once flag guards this value instead of the mutex, which lets the filter run before the
  // mutex is taken.
  std::call_once(verboseOnce_, [this] { verbose_ = options_.verbose && options_.verbose(); });
  return verbose_;
}

bool DebugLog::IsTraceOrDebug(std::string_view message) {
  std::string_view text = message;
  if (text.size() >= 2 && text[0] == kEscape && text[1] == '[') {
    // For ESC "[36mDEBUG x" the "m" is at index 4, so the comparison starts at index 5 with
    // "DEBUG". An unfinished sequence leaves nothing to compare, and the message is not filtered
    // out.
    const size_t m = text.find('m', 2);
    text = m == std::string_view::npos ? std::string_view() : text.substr(m + 1);
  }
  return text.starts_with("TRACE") || text.starts_with("DEBUG");
}

std::string DebugLog::StripAnsiSequences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kEscape && i + 1 < text.size() && text[i + 1] == '[') {
      const size_t m = text.find('m', i + 2);
      if (m == std::string_view::npos) break;  // an unfinished sequence ends the text
      i = m;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

void DebugLog::WriteDebugLog(const char* message) {
  // The filter needs no lock.
  const bool dropped = message != nullptr && !verbose() && IsTraceOrDebug(message);

  std::lock_guard lock(mutex_);
  // Runs even for a null or filtered message, so the first call of any kind creates the file with
  // its header.
  initLocked();
  if (path_.empty() || message == nullptr || dropped) return;

  int fd = ::open(path_.c_str(), kOpenFlags | O_APPEND, kFileMode);
  if (fd < 0) return;
  std::string bytes;
  struct stat info {};
  // The size is tested before the new message is added, so the file can grow past the limit by one
  // message; at exactly 8388608 bytes it is still appended to.
  if (::fstat(fd, &info) == 0 && info.st_size > kRotateAboveBytes) {
    ::close(fd);
    fd = ::open(path_.c_str(), kOpenFlags | O_TRUNC | O_APPEND, kFileMode);
    if (fd < 0) return;
    bytes = "[log rotated: previous " + std::to_string(kRotateAboveBytes) + " bytes discarded]" +
            kLineEnd;
  }

  const std::string clean = StripAnsiSequences(message);
  const std::string stamp = FormatStamp(options_.localTime());
  size_t start = 0;
  // "a\n\nb" has size 4 and gives the pieces "a", "" and "b"; the empty one is skipped, so two
  // lines are written. Both share one stamp.
  while (start <= clean.size()) {
    size_t end = clean.find('\n', start);
    if (end == std::string::npos) end = clean.size();
    const std::string piece = trimmed(std::string_view(clean).substr(start, end - start));
    if (!piece.empty()) bytes += "[" + stamp + "] " + piece + kLineEnd;
    start = end + 1;
  }
  // One append for the whole message: the app may read or empty the file meanwhile.
  writeAll(fd, bytes);
  ::close(fd);
}

}  // namespace velmora::host
