// Qt Quick Test runner for the dashboard page: the page loaded offscreen over a scripted tunnel
// provider and a settings store without a file, in virtual time. With VELMORA_DASHBOARD_SHOTS set
// to a folder the tests also save pictures of the states they reach.
#include <QtQml/qqmlextensionplugin.h>

#include <QQmlEngine>
#include <QtQuickTest>

#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/provider_lookup.h"
#include "app/common/ui/theme.h"
#include "app/state/app_state_store.h"
#include "app/tunnel/dashboard/dashboard_ports.h"
#include "tests/app/tunnel/dashboard/fake_tunnel.h"
#include "tests/support/quick_test_setup.h"

Q_IMPORT_QML_PLUGIN(Velmora_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_DashboardPlugin)

namespace {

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

// Time moves in steps of 50 ms, and what each step sets off runs before the next.
class Setup : public velmora::testing::QuickTestSetup {
 public:
  Setup() { clock().setStepMs(50); }

 protected:
  void prepareApplication() override {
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
  void prepareEngine(QQmlEngine*) override {
    qmlRegisterSingletonInstance("Velmora.Testing", 1, 0, "TestWorld", &world_);
  }

 private:
  TestWorld world_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(dashboard_qml, Setup)

#include "qml_test_main.moc"
