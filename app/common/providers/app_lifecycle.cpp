/*
 * Maps Qt's application state to three states and signals changes; both the application's signal
 * and direct calls pass through report().
 */
#include "app/common/providers/app_lifecycle.h"

#include <QGuiApplication>

namespace velmora::common {

AppLifecycle::AppLifecycle(QObject* parent) : QObject(parent) {
  // Without a QGuiApplication nothing is connected: the state stays Resumed until report() is
  // called.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // The signal covers later changes only, so the present state is read here.
    state_ = fromApplicationState(app->applicationState());
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { report(fromApplicationState(s)); });
  }
}

AppLifecycle* AppLifecycle::instance() {
  // The first call must come after the application object exists, since parent and connection are
  // set up just once.
  static AppLifecycle* lifecycle = new AppLifecycle(QCoreApplication::instance());
  return lifecycle;
}

AppLifecycle* AppLifecycle::create(QQmlEngine*, QJSEngine*) {
  AppLifecycle* lifecycle = instance();
  QJSEngine::setObjectOwnership(lifecycle, QJSEngine::CppOwnership);
  return lifecycle;
}

AppLifecycle::State AppLifecycle::fromApplicationState(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return State::Resumed;
    case Qt::ApplicationInactive:
      return State::Paused;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
      return State::Hidden;
  }
  return State::Paused;
}

void AppLifecycle::report(State state) {
  if (state == state_) return;
  // Stored before the signals, so handlers that read state() see the new value.
  state_ = state;
  emit stateChanged(state);
  emit changed();
}

}  // namespace velmora::common
