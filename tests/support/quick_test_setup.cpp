/*
 * Brings a Qt Quick Test process to a fixed starting state and lets its tests move time by hand.
 * The application slot runs before the engine slot, so style, assets and virtual time are in place
 * before QML loads. The clock given to QML and the C++ side share one process-wide virtual time,
 * created on first use and never deleted.
 */
#include "tests/support/quick_test_setup.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <algorithm>

#include "app/common/providers/click_throttle.h"
#include "app/common/time/clock.h"
#include "app/common/ui/app_assets.h"
#include "app/common/ui/theme.h"

namespace velmora::testing {

common::VirtualTime& quickTestTime() {
  static auto* time = [] {
    auto* t = new common::VirtualTime;
    t->install();
    return t;
  }();
  return *time;
}

void QuickTestClock::advance(int ms) {
  if (stepMs_ <= 0) {
    quickTestTime().advanceMillis(ms);
    return;
  }
  // With a step of 16, advance(40) moves 16, 16 and then 8, so the total is exact.
  for (int done = 0; done < ms; done += stepMs_) {
    quickTestTime().advanceMillis(std::min(stepMs_, ms - done));
    QCoreApplication::processEvents();
  }
}

int QuickTestClock::activeTimers() const { return quickTestTime().activeTimers(); }

void QuickTestClock::resetThrottle() { common::ClickThrottle::reset(); }

void QuickTestSetup::applicationAvailable() {
  qputenv("VELMORA_TEST_RUN", "1");
  common::applyAppStyle();
  common::AppAssets::setDir(QStringLiteral(VELMORA_TEST_ASSETS_DIR));
  if (virtualTime_) quickTestTime();
  common::Theme::instance()->setSystemScheme(nullptr);
  prepareApplication();
}

void QuickTestSetup::qmlEngineAvailable(QQmlEngine* engine) {
  engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
  if (virtualTime_) qmlRegisterSingletonInstance("Velmora.Testing", 1, 0, "TestClock", &clock_);
  prepareEngine(engine);
}

}  // namespace velmora::testing
