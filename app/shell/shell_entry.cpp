#include "app/shell/shell_entry.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <memory>

#include "app/api/api_client.h"
#include "app/api/network_manager.h"
#include "app/api/service/api_service.h"
#include "app/common/async/spawn.h"
#include "app/common/startup/startup_trace.h"
#include "app/common/storage/json_file_store.h"
#include "app/common/storage/secret_store.h"
#include "app/common/ui/app_assets.h"
#include "app/common/ui/theme.h"
#include "app/shell/startup_status.h"
#include "app/state/settings_preferences.h"
#include "engine/engine_handle.h"
#include "engine/method_channel.h"

namespace velmora::shell {
namespace {

// Keeps the app's channels alive as long as its root item; the engine destroys the app's items
// before its messenger.
class ShellRoot : public QObject {
 public:
  ShellRoot(engine::BinaryMessenger* messenger, QObject* parent)
      : QObject(parent), branding_(messenger, kBrandingChannel) {}
  engine::MethodChannel& branding() { return branding_; }

 private:
  engine::MethodChannel branding_;
};

// The app's stores, for the life of the process: one settings file in the app-data folder, the
// secret store beside it.
struct Stores {
  common::JsonFileStore settings{common::appDataFolder() + QStringLiteral("/settings.json")};
  state::SettingsPreferences preferences{settings};
  common::SystemSecretStore secrets{&settings};
};

Stores& stores() {
  static Stores* s = new Stores();
  return *s;
}

// Restores the saved session, then finds and bootstraps the service's endpoint.
QCoro::Task<> startServices() {
  api::ApiService& service = api::ApiService::instance();
  co_await service.restoreFromStorage();
  common::StartupTrace::mark(QStringLiteral("storage ready"));
  auto run = service.runStartupOnce();
  const bool settled = co_await run.wait();
  api::ApiClient& client = api::ApiClient::instance();
  if (settled && client.hasEndpoint()) {
    StartupStatus::instance()->setConnected(QUrl(client.baseUrl()).host());
  } else {
    const auto failure = client.discoveryFailure();
    StartupStatus::instance()->setFailed(
        failure ? api::toString(failure->reason).section(u'.', 1) : QStringLiteral("unknown"));
  }
}

}  // namespace

int StartShell(engine::EngineHandle* engine, QString* error) {
  if (engine == nullptr || engine->qmlEngine() == nullptr || engine->window() == nullptr) {
    *error = QStringLiteral("no engine to run in");
    return 1;
  }
  common::StartupTrace::restart();
  common::applyAppStyle();
  common::AppAssets::setDir(QString::fromStdString(engine->assetsPath()));
  Stores& s = stores();
  api::NetworkManager::setDefaultPreferences(&s.preferences);
  api::ApiService::setDefaultStores(&s.preferences, &s.secrets);

  QQmlEngine* qml = engine->qmlEngine();
  qml->addImportPath(QStringLiteral("qrc:/qt/qml"));

  QQmlComponent component(qml, QUrl(QString::fromLatin1(kFirstPageUrl)));
  if (component.isError()) {
    *error = component.errorString();
    return 1;
  }
  QObject* object = component.beginCreate(qml->rootContext());
  auto* page = qobject_cast<QQuickItem*>(object);
  if (page == nullptr) {
    delete object;
    *error = QStringLiteral("the first page is not an item");
    return 1;
  }
  page->setParentItem(engine->window()->contentItem());
  component.completeCreate();

  auto* root = new ShellRoot(engine->messenger(), page);
  root->branding().invokeMethod("setTitle", "Velmora", [](const engine::MethodResponse& answer) {
    if (answer.kind != engine::MethodResponse::Kind::Success) {
      qWarning().noquote() << "[Shell] the title was not set:"
                           << QString::fromStdString(answer.errorCode);
    }
  });
  common::spawn(startServices(), QStringLiteral("[Shell] start-up"));
  return 0;
}

}  // namespace velmora::shell
