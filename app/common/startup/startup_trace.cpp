/*
 * Records when each start-up label was first reached, in milliseconds on the monotonic clock, and
 * logs it once. Marks and start time sit in one process-wide state that C++ and QML callers share.
 */
#include "app/common/startup/startup_trace.h"

#include "app/common/time/clock.h"

namespace velmora::common {

Q_LOGGING_CATEGORY(lcStartupTrace, "StartupTrace")

namespace {

struct TraceState {
  QHash<QString, int64_t> marks;
  bool running = false;
  int64_t startedAt = 0;  // monotonic ms
};

TraceState& state() {
  static TraceState* s = new TraceState;  // lives for the whole process
  return *s;
}

}  // namespace

void StartupTrace::restart() {
  auto& s = state();
  s.marks.clear();
  s.startedAt = TimeSource::clock().monotonicMillis();
  s.running = true;
  // Must come after the clearing, or an earlier "main()" mark would suppress this one.
  mark(QStringLiteral("main()"));
}

void StartupTrace::mark(const QString& label, const std::optional<QString>& detail) {
  auto& s = state();
  if (s.marks.contains(label)) return;
  const int64_t now = TimeSource::clock().monotonicMillis();
  // A mark made before any restart starts the stopwatch itself and reads +0 ms.
  if (!s.running) {
    s.running = true;
    s.startedAt = now;
  }
  const int64_t ms = now - s.startedAt;
  s.marks.insert(label, ms);
  qCDebug(lcStartupTrace).noquote() << formatLine(ms, label, detail);
}

std::optional<int64_t> StartupTrace::markedAt(const QString& label) {
  auto& s = state();
  auto it = s.marks.constFind(label);
  if (it == s.marks.constEnd()) return std::nullopt;
  return *it;
}

QString StartupTrace::formatLine(int64_t ms, const QString& label,
                                 const std::optional<QString>& detail) {
  // The label goes in last, so a "%1" inside it is not taken for a placeholder.
  QString line = QStringLiteral("+%1 ms  %2").arg(ms).arg(label);
  if (detail) line += QStringLiteral("  (") + *detail + QLatin1Char(')');
  return line;
}

void StartupTraceQml::mark(const QString& label, const QVariant& detail) const {
  if (!detail.isValid()) {
    StartupTrace::mark(label);
  } else {
    StartupTrace::mark(label, detail.toString());
  }
}

}  // namespace velmora::common
