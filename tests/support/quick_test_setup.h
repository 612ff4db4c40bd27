// What every Qt Quick Test runner of the app's QML shares: the Material style set before any QML
// loads, the asset folder of the build, the system's colour scheme left out, the QML modules
// found in the resources, and (unless a runner keeps real time) virtual time for the whole run
// that the tests move on through the `TestClock` singleton (module Velmora.Testing). A runner
// imports its modules' static plugins and names this class, or one made from it, in
// QUICK_TEST_MAIN_WITH_SETUP.
#pragma once

#include <QObject>

class QQmlEngine;

namespace velmora::common {
class VirtualTime;
}

namespace velmora::testing {

// The virtual time of the run, installed the first time it is asked for.
common::VirtualTime& quickTestTime();

class QuickTestClock : public QObject {
  Q_OBJECT
 public:
  // With a step, time moves in steps of at most `stepMs` and the events of each step are
  // handled before the next; without one it moves at once.
  void setStepMs(int stepMs) { stepMs_ = stepMs; }

  Q_INVOKABLE void advance(int ms);
  Q_INVOKABLE int activeTimers() const;
  // Lets the next tap through every click throttle.
  Q_INVOKABLE void resetThrottle();

 private:
  int stepMs_ = 0;
};

class QuickTestSetup : public QObject {
  Q_OBJECT
 public:
  // Without virtual time the run keeps real time and has no TestClock.
  explicit QuickTestSetup(bool virtualTime = true) : virtualTime_(virtualTime) {}

 public slots:
  void applicationAvailable();
  void qmlEngineAvailable(QQmlEngine* engine);

 protected:
  QuickTestClock& clock() { return clock_; }
  // A runner's own steps, after the shared ones.
  virtual void prepareApplication() {}
  virtual void prepareEngine(QQmlEngine*) {}

 private:
  bool virtualTime_;
  QuickTestClock clock_;
};

}  // namespace velmora::testing
