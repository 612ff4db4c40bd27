// Opens the app's bottom sheets over the window of a view and hands back a promise of the value
// the sheet was closed with (undefined when it was closed by a tap outside, a downward drag,
// Escape or closeAction, or when the item that opened it goes first, with the sheet).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <functional>
#include <vector>

class QQmlComponent;

namespace velmora::common {

// Runs a function when a sheet's closed() signal fires (the popup type has no public header).
class SheetCloseWatcher : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  std::function<void()> onClosed;
 public slots:
  void fire() {
    if (onClosed) onClosed();
  }
};

class Sheets : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(int openCount READ openCount NOTIFY changed)

 public:
  static Sheets* create(QQmlEngine* qml, QJSEngine* js);

  // options: {title, icon, accent, content, action}; content and action are Components (made
  // inside the sheet) or items.
  Q_INVOKABLE QJSValue showAppBottomSheet(QObject* context, const QJSValue& options);
  // Closes, without a result, the sheet `context` sits in, else the latest sheet opened.
  Q_INVOKABLE void closeAction(QObject* context);
  int openCount() const { return int(open_.size()); }

 signals:
  void changed();

 private:
  explicit Sheets(QQmlEngine* engine);
  QJSValue deferred() const;
  QQmlEngine* engine_;
  QQmlComponent* component_ = nullptr;
  std::vector<QPointer<QObject>> open_;
};

}  // namespace velmora::common
