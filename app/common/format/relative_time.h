// A short English text of how long ago a server time stamp was ("5 min ago", "Yesterday").
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <optional>

#include "app/common/time/date_time.h"

namespace velmora::common {

// A server time stamp read as UTC: "Z" is appended when the text does not end in "Z".
std::optional<DateTime> parseUtcTimestamp(const QString& text);

// "" for an empty text; the text itself when it does not parse; otherwise the age against the
// app clock's current time.
QString formatRelativeTime(const QString& text);
// The same rule for an age in microseconds (negative for the future).
QString formatAge(int64_t ageMicros);

class RelativeTime : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE QString format(const QString& text) const { return formatRelativeTime(text); }
};

}  // namespace velmora::common
