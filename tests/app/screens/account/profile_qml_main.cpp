// Qt Quick Test runner for the profile side's pages against the operator stand-in over HTTPS, in
// real time: `TestWorld` (module Velmora.Testing) wires the API service, the store and the
// provider as the root view does, signs in and out, and reports what the pages did (navigation,
// messages, clipboard).
#include <QtQml/qqmlextensionplugin.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "app/api/service/api_service.h"
#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/app_navigation.h"
#include "app/common/providers/click_throttle.h"
#include "app/common/providers/provider_lookup.h"
#include "app/common/storage/json_file_store.h"
#include "app/common/storage/secret_store.h"
#include "app/state/api_provider.h"
#include "app/state/app_settings.h"
#include "app/state/app_state_store.h"
#include "tests/app/api/standin_fixture.h"
#include "tests/support/quick_test_setup.h"

// Statically linked QML modules must be named like this, or the linker may leave their plugins out
// and the imports in the tests fail.
Q_IMPORT_QML_PLUGIN(Velmora_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_AccountPlugin)

namespace {

using namespace velmora;
namespace si = velmora::standin;
using api::testing::processEventsUntil;

// A fixed device identity, so the store does not depend on the machine the tests run on. It has
// nothing to wait for.
QCoro::Task<QVariantMap> identity() {
  co_return QVariantMap{{"name", "qml-test"}, {"serial", "serial-qml-test"}, {"system", "linux"}};
}

class TestWorld : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* api READ apiObject CONSTANT)
  Q_PROPERTY(QObject* store READ storeObject CONSTANT)

 public:
  TestWorld() {
    api::testing::sharedStandin().reset(true);
    api::testing::routeToStandin();
    api::dropPooledHttpClient();
    memory_ = std::make_unique<common::MemoryKeyValueStore>();
    network_ = std::make_unique<api::NetworkManager>(api::testing::standinSettings());
    network_->setPreferences(memory_.get());
    network_->setConnectivity(&connectivity_);
    client_ = std::make_unique<api::ApiClient>(*network_);
    file_ = std::make_unique<common::JsonFileStore>(dir_.path() + "/settings.json");
    network_->setPreferences(file_.get());
    service_ = std::make_unique<api::ApiService>(*client_, file_.get(), &secrets_);
    state::AppStateStoreDeps deps;
    deps.preferences = file_.get();
    deps.deviceIdentity = identity;
    deps.packageVersion = [] { return QStringLiteral("2.1.0+9"); };
    store_ = std::make_unique<state::AppStateStore>(std::move(deps));
    provider_ = std::make_unique<state::ApiProvider>(*service_);
    provider_->attachStore(store_.get());
    // The registry gets plain pointers and this object keeps the ownership, so the registry has to
    // be cleared before the world is destroyed.
    common::Providers::instance()->provide(provider_.get());
    common::Providers::instance()->provide(store_.get());
  }

  QObject* apiObject() { return provider_.get(); }
  QObject* storeObject() { return store_.get(); }

  // Restores the (empty) session and finds the endpoint.
  Q_INVOKABLE bool start() {
    // Repeated calls cost nothing. The flag is set only after everything succeeded, so a start
    // that failed or timed out is tried again by the next call.
    if (started_) return true;
    if (!run(service_->restoreFromStorage())) return false;
    auto startup = service_->runStartupOnce();
    // A call from QML cannot await, so events are processed until both the startup task and the
    // store are ready, for at most 20 seconds.
    if (!processEventsUntil([&] { return startup.isReady() && store_->isReady(); }, 20000))
      return false;
    started_ = true;
    return true;
  }
  Q_INVOKABLE bool signInDemo() {
    // Like the other ways to sign in, this starts the world first, so a test may call it without
    // calling start.
    return start() && result(provider_->login("demo@velmora.test", si::kDemoUserPassword));
  }
  Q_INVOKABLE bool signInGuest() {
    return start() && result(provider_->createGuestAccountSilently());
  }
  Q_INVOKABLE bool registerUsername(const QString& name, const QString& password) {
    // No address and no code: the name alone identifies the account.
    return start() && result(provider_->registerAccount(std::nullopt, password, {}, name, {}));
  }
  // An e-mail account registered with its mailed code.
  Q_INVOKABLE bool registerEmail(const QString& email, const QString& password) {
    // The order matters: the code exists only after the service was asked for it, and it is filed
    // under the purpose "register". If none was mailed, no registration is attempted.
    if (!start() || !result(provider_->sendRegistrationCode(email, password))) return false;
    const QString code = mailedCode(email, QStringLiteral("register"));
    return !code.isEmpty() && result(provider_->registerAccount(email, password, {}, {}, code));
  }
  // The code the stand-in last "mailed" to `email` for `purpose` ("register", "delete").
  Q_INVOKABLE QString mailedCode(const QString& email, const QString& purpose) const {
    return QString::fromStdString(
        api::testing::sharedStandin().mailedCode(email.toStdString(), purpose.toStdString()));
  }
  // logout yields JSON, which run does not take, so asTask turns it into a bool. The outcome is
  // dropped.
  Q_INVOKABLE void signOut() { run(asTask(provider_->logout(true))); }
  // Waits until no request of the client is out and the provider is not loading.
  Q_INVOKABLE bool waitIdle(int ms = 15000) {
    return processEventsUntil(
        [&] {
          // All four must hold at the same moment: the provider can still be loading while no
          // request is out, for instance between two of them.
          return client_->pendingRequests() == 0 && network_->pendingWork() == 0 &&
                 !provider_->isLoading() && !provider_->isRefreshingMembership();
        },
        ms);
  }
  Q_INVOKABLE int storedRating() {
    const auto stars = resultOf(provider_->loadRating());
    // Two layers of optional: the outer is empty when the load did not finish in time, the inner
    // when there is no rating. Both give -1.
    return stars && *stars ? int(**stars) : -1;
  }
  Q_INVOKABLE QStringList navigation() const { return common::Navigation::instance()->recorded(); }
  Q_INVOKABLE void clearNavigation() {
    common::Navigation::instance()->clearRecorded();
    // In real time a tap soon after the last one would be held back, so the throttle starts afresh
    // together with the record.
    common::ClickThrottle::reset();
  }
  Q_INVOKABLE QString message() const { return common::QrkMessenger::instance()->barMessage(); }
  Q_INVOKABLE void clearMessages() { common::QrkMessenger::instance()->reset(); }
  Q_INVOKABLE QString clipboard() const { return QGuiApplication::clipboard()->text(); }
  Q_INVOKABLE void setTheme(int mode) {
    // The number is cast as it comes, so the caller must pass the value of a ThemeMode.
    store_->setThemeMode(state::AppStateStore::ThemeMode(mode));
  }

 private:
  // The task is taken by value, so the coroutine keeps it alive while it is suspended.
  static QCoro::Task<bool> asTask(QCoro::Task<common::Json> task) {
    co_await task;
    co_return true;
  }
  // Turns a task into a blocking call: driveInto puts the outcome in p while events are processed
  // here. After 25 seconds without one the answer is nullopt.
  template <typename T>
  std::optional<T> resultOf(QCoro::Task<T>&& task) {
    api::testing::Pending<T> p;
    auto driving = api::testing::driveInto<T>(std::move(task), &p);
    if (!processEventsUntil([&] { return p.done(); }, 25000)) return std::nullopt;
    return p.value;
  }
  // True only for a task that finished in time and returned true; a timeout counts as false.
  bool result(QCoro::Task<bool>&& task) { return resultOf(std::move(task)).value_or(false); }
  bool run(QCoro::Task<>&& task) {
    return resultOf(api::testing::asBool(std::move(task))).has_value();
  }
  // Asks only whether the task finished: one that returned false gives true here, but false from
  // result.
  bool run(QCoro::Task<bool>&& task) { return resultOf(std::move(task)).has_value(); }

  // The order of the members is the order of their dependencies. Destruction runs backwards, so
  // the provider goes before the store and the service it uses, and the directory goes last, after
  // the store that keeps its file there.
  QTemporaryDir dir_;
  api::testing::FakeConnectivity connectivity_;
  std::unique_ptr<common::MemoryKeyValueStore> memory_;
  std::unique_ptr<api::NetworkManager> network_;
  std::unique_ptr<api::ApiClient> client_;
  std::unique_ptr<common::JsonFileStore> file_;
  common::MemorySecretStore secrets_;
  std::unique_ptr<api::ApiService> service_;
  std::unique_ptr<state::AppStateStore> store_;
  std::unique_ptr<state::ApiProvider> provider_;
  bool started_ = false;
};

// Real time: the pages wait for real requests.
class Setup : public velmora::testing::QuickTestSetup {
  Q_OBJECT
 public:
  Setup() : QuickTestSetup(false) {}

 public slots:
  // Clears the registry first, as it still points to the provider and the store that go with the
  // world.
  void cleanupTestCase() {
    common::Providers::instance()->clear();
    world_.reset();
  }

 private:
  void prepareEngine(QQmlEngine*) override {
    world_ = std::make_unique<TestWorld>();
    // Registers the existing object, which the world pointer still owns. It must happen before a
    // test file importing Velmora.Testing is loaded.
    qmlRegisterSingletonInstance("Velmora.Testing", 1, 0, "TestWorld", world_.get());
  }

  std::unique_ptr<TestWorld> world_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(account_profile_qml, Setup)

#include "profile_qml_main.moc"
