/*
 * Writes each message as UTF-8 with its newline and flushes it while holding one process-wide
 * mutex, shared by standard output and error, so that lines logged from different threads do not
 * interleave.
 */
#include "host/host_log.h"

#include <cstdio>
#include <mutex>

namespace velmora::host {
namespace {

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

void WriteLine(FILE* stream, const QString& line) {
  const QByteArray bytes = line.toUtf8();
  std::lock_guard lock(LogMutex());
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

void HostLog(const QString& line) { WriteLine(stdout, line); }
void HostLogError(const QString& line) { WriteLine(stderr, line); }

}  // namespace velmora::host
