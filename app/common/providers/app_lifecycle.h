// The application's lifecycle as the providers and screens follow it: resumed (the window is
// active), paused (it lost the focus) and hidden (minimised or not shown). Fed by the
// application's state changes; one object for the whole process.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQmlEngine>

namespace velmora::common {

class AppLifecycle : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(State state READ state NOTIFY changed)

 public:
  enum class State { Resumed, Paused, Hidden };
  Q_ENUM(State)

  static AppLifecycle* instance();
  static AppLifecycle* create(QQmlEngine*, QJSEngine*);

  State state() const { return state_; }
  static State fromApplicationState(Qt::ApplicationState state);

  // Reports a change as the application would (tests; the application's own changes arrive
  // here too). Nothing is emitted when the state stays the same.
  void report(State state);

 signals:
  void changed();
  void stateChanged(velmora::common::AppLifecycle::State state);

 private:
  explicit AppLifecycle(QObject* parent = nullptr);
  State state_ = State::Resumed;
};

}  // namespace velmora::common
