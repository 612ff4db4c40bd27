// One-shot timing marks of the app's start: each label is logged once, with the milliseconds
// since the trace was restarted at the app's entry, under the log category "StartupTrace".
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

namespace velmora::common {

Q_DECLARE_LOGGING_CATEGORY(lcStartupTrace)

class StartupTrace {
 public:
  // Empties the marks, restarts the stopwatch at zero and marks "main()".
  static void restart();
  // Logs "+<ms> ms  <label>[  (<detail>)]" the first time `label` is marked; later marks of the
  // same label (whatever their detail) do nothing.
  static void mark(const QString& label, const std::optional<QString>& detail = std::nullopt);

  // The milliseconds recorded for a label, if it was marked (for tests and diagnostics).
  static std::optional<int64_t> markedAt(const QString& label);
  // The log line for a mark, as `mark` writes it.
  static QString formatLine(int64_t ms, const QString& label, const std::optional<QString>& detail);
};

// QML face of the trace: `StartupTrace.mark("landing first frame")`.
class StartupTraceQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(StartupTrace)
  QML_SINGLETON
 public:
  using QObject::QObject;
  // `detail` undefined or omitted means no detail; any other value is used as text.
  Q_INVOKABLE void mark(const QString& label, const QVariant& detail = QVariant()) const;
};

}  // namespace velmora::common
