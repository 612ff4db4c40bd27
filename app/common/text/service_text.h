// Text that comes from the service (notice titles, product names, user and device names, ...),
// made safe to lay out: no direction control inside it can change the reading order of what is
// around it or of its own parts, and a huge text is cut before it reaches the layout.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

class QQmlEngine;
class QJSEngine;

namespace velmora::common {

// The most characters handed to the layout by default: far more than any card shows, small
// enough that laying out a runaway text costs nothing.
inline constexpr int kServiceTextMaxLength = 2000;

// The text as shown: the embedding and override controls (U+202A..U+202E) and the isolate
// controls (U+2066..U+2069) dropped, so that nothing inside can open a direction run or close
// the one around it; cut after at most `maxLength` characters on a character boundary (with "…"
// added where it was cut); and the whole enclosed in FIRST STRONG ISOLATE .. POP DIRECTIONAL
// ISOLATE, so that it takes its own direction from its first strong letter and neither leaks
// into the text it is joined with nor takes direction from it. An empty text stays empty. A
// `maxLength` below one means no cut.
QString isolatedServiceText(const QString& text, int maxLength = kServiceTextMaxLength);

// The function above for QML (the ServiceText control uses it).
class ServiceTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static ServiceTexts* create(QQmlEngine* qml, QJSEngine* js);

  Q_INVOKABLE QString display(const QString& text, int maxLength) const {
    return isolatedServiceText(text, maxLength);
  }

 private:
  using QObject::QObject;
};

}  // namespace velmora::common
