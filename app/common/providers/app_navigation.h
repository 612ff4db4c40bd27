// The app's navigation as screens see it: go (replace the location), push (stack a page over the
// current one, optionally waiting until it closes) and pop. The shell's router is the one
// backend; screens sit below the shell and reach it only through this face, so a lower layer
// never includes the shell. Without a backend (a page loaded alone in a test) every call is
// recorded and otherwise does nothing.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace velmora::common {

// What the router implements.
class NavigationBackend {
 public:
  virtual ~NavigationBackend() = default;
  virtual void go(const QString& location) = 0;
  // `onClosed` is called once with the popped page's result when the pushed page closes
  // (also when it is refused by the guard: then with an invalid QVariant).
  virtual void push(const QString& location, std::function<void(const QVariant&)> onClosed) = 0;
  virtual void pop(const QVariant& result) = 0;
  virtual bool canPop() const = 0;
  virtual QString location() const = 0;
};

class Navigation : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The current location with its query ("/profile?showLoginGuide=true").
  Q_PROPERTY(QString location READ location NOTIFY changed)

 public:
  static Navigation* instance();
  static Navigation* create(QQmlEngine*, QJSEngine*);

  void setBackend(NavigationBackend* backend);
  NavigationBackend* backend() const { return backend_; }
  // The router calls this after every change of location or stack.
  void notifyChanged() { emit changed(); }

  Q_INVOKABLE void go(const QString& location);
  Q_INVOKABLE void push(const QString& location);
  // A promise that resolves with the page's result when the pushed page closes.
  Q_INVOKABLE QJSValue pushAndWait(const QString& location);
  // The same for C++: `onClosed` is called once with the page's result when it closes (at once,
  // with none, without a backend).
  void push(const QString& location, std::function<void(const QVariant&)> onClosed);
  Q_INVOKABLE void pop(const QVariant& result = {});
  Q_INVOKABLE bool canPop() const;
  QString location() const;

  // Calls made without a backend, oldest first, as "go /login", "push /user", "pop" (tests).
  QStringList recorded() const { return recorded_; }
  void clearRecorded() { recorded_.clear(); }

 signals:
  void changed();

 private:
  explicit Navigation(QObject* parent = nullptr) : QObject(parent) {}
  NavigationBackend* backend_ = nullptr;
  QStringList recorded_;
};

}  // namespace velmora::common
