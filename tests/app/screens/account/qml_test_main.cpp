// Qt Quick Test runner for the account screens: the Material style is set before any QML loads,
// the modules' static plugins are imported, the asset folder is the build's, and the whole run
// uses virtual time that the tests advance through TestClock.
#include <QtQml/qqmlextensionplugin.h>

#include <QQmlEngine>
#include <QtQuickTest>

#include "app/common/providers/click_throttle.h"
#include "app/common/time/clock.h"
#include "app/common/ui/app_assets.h"
#include "app/common/ui/theme.h"

Q_IMPORT_QML_PLUGIN(Velmora_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_StatePlugin)
Q_IMPORT_QML_PLUGIN(Velmora_AccountPlugin)

namespace {

velmora::common::VirtualTime* virtualTime() {
  static auto* time = [] {
    auto* t = new velmora::common::VirtualTime;
    t->install();
    return t;
  }();
  return time;
}

class TestClock : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE void advance(int ms) { virtualTime()->advanceMillis(ms); }
  Q_INVOKABLE void resetThrottle() { velmora::common::ClickThrottle::reset(); }
};

class Setup : public QObject {
  Q_OBJECT
 public slots:
  void applicationAvailable() {
    qputenv("VELMORA_TEST_RUN", "1");
    velmora::common::applyAppStyle();
    velmora::common::AppAssets::setDir(QStringLiteral(VELMORA_TEST_ASSETS_DIR));
    virtualTime();
    velmora::common::Theme::instance()->setSystemScheme(nullptr);
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    qmlRegisterSingletonInstance("Velmora.Testing", 1, 0, "TestClock", &clock_);
  }

 private:
  TestClock clock_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(account_qml, Setup)

#include "qml_test_main.moc"
