// Qt Quick Test runner for the dashboard page: the page loaded offscreen over a scripted tunnel
// provider and a settings store without a file, in virtual time. With VELMORA_DASHBOARD_SHOTS set
// to a folder the tests also save pictures of the states they reach.
#include <QtQml/qqmlextensionplugin.h>

#include <QQmlEngine>
#include <QtQuickTest>

#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/provider_lookup.h"
#include "app/common/time/clock.h"
#include "app/common/ui/app_assets.h"
#include "app/common/ui/theme.h"
#include "app/state/app_state_store.h"
#include "app/tunnel/dashboard/dashboard_ports.h"
#include "tests/app/tunnel/dashboard/fake_tunnel.h"

Q_IMPORT_QML_PLUGIN(Velmora_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_DashboardPlugin)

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
  Q_INVOKABLE void advance(int ms) {
    for (int done = 0; done < ms; done += 50) {
      virtualTime()->advanceMillis(std::min(50, ms - done));
      QCoreApplication::processEvents();
    }
  }
};

class TestWorld : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* tunnel READ tunnel CONSTANT)
  Q_PROPERTY(QObject* store READ store CONSTANT)
  Q_PROPERTY(QString shotsDir READ shotsDir CONSTANT)
  Q_PROPERTY(QString message READ message)
 public:
  velmora::dashboard::testing::FakeTunnel fake;
  std::unique_ptr<velmora::state::AppStateStore> settings;

  QObject* tunnel() { return &fake; }
  QObject* store() { return settings.get(); }
  QString shotsDir() const { return qEnvironmentVariable("VELMORA_DASHBOARD_SHOTS"); }
  QString message() const { return velmora::common::QrkMessenger::instance()->barMessage(); }
  Q_INVOKABLE void setDark(bool dark) {
    velmora::common::Theme::instance()->setMode(dark ? velmora::common::Theme::Dark
                                                     : velmora::common::Theme::Light);
  }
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
    velmora::state::AppStateStoreDeps deps;
    world_.settings = std::make_unique<velmora::state::AppStateStore>(std::move(deps));
    auto* providers = velmora::common::Providers::instance();
    providers->provide(world_.settings.get());
    providers->provide(&world_.fake);
    velmora::dashboard::DashboardServices services =
        velmora::dashboard::DashboardServices::current();
    services.hasNetworkConnection = []() -> QCoro::Task<bool> { co_return true; };
    services.isForeground = [] { return true; };
    velmora::dashboard::DashboardServices::install(std::move(services));
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    qmlRegisterSingletonInstance("Velmora.Testing", 1, 0, "TestClock", &clock_);
    qmlRegisterSingletonInstance("Velmora.Testing", 1, 0, "TestWorld", &world_);
  }

 private:
  TestClock clock_;
  TestWorld world_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(dashboard_qml, Setup)

#include "qml_test_main.moc"
