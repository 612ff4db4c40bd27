#include "app/shell/shell_entry.h"

#include <QColor>
#include <QDebug>
#include <QPixmapCache>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <exception>
#include <memory>
#include <vector>

#include "app/api/connectivity.h"
#include "app/api/network_manager.h"
#include "app/api/service/api_service.h"
#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"
#include "app/common/providers/host_services.h"
#include "app/common/providers/url_launcher.h"
#include "app/common/providers/view_helpers.h"
#include "app/common/startup/startup_trace.h"
#include "app/common/storage/json_file_store.h"
#include "app/common/storage/secret_store.h"
#include "app/common/ui/app_assets.h"
#include "app/common/ui/theme.h"
#include "app/shell/app_root_state.h"
#include "app/shell/permission_gate.h"
#include "app/shell/route_table.h"
#include "app/shell/tunnel_wiring.h"
#include "app/state/app_settings.h"
#include "engine/engine_handle.h"
#include "engine/method_channel.h"

namespace velmora::shell {
namespace {

state::AppSettings& stores() {
  static auto* s = new state::AppSettings();
  return *s;
}

// Opens the settings file and hands the stores to the services that use them by default.
void useStores() {
  state::AppSettings& s = stores();
  api::NetworkManager::setDefaultPreferences(&s.file);
  api::ApiService::setDefaultStores(&s.file, &s.secrets);
}

// The landing page's colour, shown until the root view is there.
constexpr QRgb kLandingBackdrop = 0xFF151B20;
// At most this long the root view waits for the backdrop's frame.
constexpr int64_t kBackdropWaitMs = 500;

bool mayRequestRights() {
#ifdef VELMORA_NO_ELEVATION_PROMPT
  return false;
#else
  return common::isOutsideTestEnvironment();
#endif
}

// Creates the root view in the window's content item.
bool runRootView(engine::EngineHandle* engine, QString* error) {
  QQmlEngine* qml = engine->qmlEngine();
  // Sharing, saving pictures and opening web addresses go through the host's plug-ins.
  common::HostServices::instance().attach(engine->messenger());
  AppRootDeps deps{&api::ApiService::instance(),
                   engine->messenger(),
                   &stores().file,
                   appTunnelWiring(engine->messenger()),
                   {},
                   &packageVersion};
  auto* state = new AppRootState(std::move(deps), engine->window());
  QQmlComponent component(qml, QUrl(QString::fromLatin1(kAppRootUrl)));
  if (component.isError()) {
    *error = component.errorString();
    return false;
  }
  QObject* object = component.beginCreate(qml->rootContext());
  auto* root = qobject_cast<QQuickItem*>(object);
  if (root == nullptr) {
    delete object;
    *error = QStringLiteral("the root view is not an item");
    return false;
  }
  component.setInitialProperties(root,
                                 {{QStringLiteral("state"), QVariant::fromValue<QObject*>(state)}});
  // In the window before it completes: its set-up needs the window.
  root->setParentItem(engine->window()->contentItem());
  root->setParent(engine->window());
  component.completeCreate();
  return true;
}

// The window's first frame, before anything is read from the disk or the secret store: the
// landing's backdrop colour, with an empty item so that the host shows the window. The root view
// replaces it; until then the frame is all the window shows.
// The item is made from QML, which registers Qt Quick's types before the window can be seen: a
// screen reader that reads the shown window before they are registered leaves Qt Quick unable,
// for the rest of the process, to find any item's `Accessible` properties (every control would
// read as an unnamed filler).
class Backdrop {
 public:
  Backdrop(QQuickWindow* window, QQmlEngine* engine) : window_(window), colour_(window->color()) {
    window_->setColor(QColor(kLandingBackdrop));
    QQmlComponent component(engine);
    component.setData("import QtQuick\nItem {}", QUrl());
    item_ = qobject_cast<QQuickItem*>(component.create());
    if (item_.isNull()) {
      qWarning().noquote() << "[Entry] the backdrop does not load:" << component.errorString();
      item_ = new QQuickItem();
    }
    item_->setParentItem(window_->contentItem());
    // Drawn once, on the GUI thread's side of the frame: frameSwapped may come from the render
    // thread, so it is only relayed here.
    QObject::connect(
        window_, &QQuickWindow::frameSwapped, item_,
        [done = drawn_]() mutable { done.complete(true); }, Qt::QueuedConnection);
  }
  // Waits until the frame was shown, at most `limitMs` (a window that is never exposed draws
  // nothing; the root view must come all the same).
  QCoro::Task<> waitUntilDrawn(int64_t limitMs) {
    auto waiting = drawn_.future().waitFor(limitMs);
    co_await waiting;
  }
  // The root view is in the window: the backdrop goes, the window's own colour comes back.
  void remove() {
    delete item_.data();
    if (window_) window_->setColor(colour_);
  }

 private:
  QPointer<QQuickWindow> window_;
  QColor colour_;
  QPointer<QQuickItem> item_;
  common::Completer<bool> drawn_;
};

// The QML of the root view and of its first page (the landing), loaded on the QML engine's loader
// thread while the restore runs and the backdrop is drawn: most of that load is resolving the
// imports (Qt Quick's controls, the app's modules), which would otherwise hold the landing's
// first frame back. The root view's own components then find it loaded (or wait for the rest).
class RootViewPreload {
 public:
  explicit RootViewPreload(QQmlEngine* engine) {
    QStringList urls{QString::fromLatin1(kAppRootUrl)};
    if (const Route* landing = findRoute(QStringLiteral("/"))) urls.append(landing->pageUrl);
    // Children of the engine: should the engine go first, they go with it.
    for (const QString& url : urls)
      components_.emplace_back(
          new QQmlComponent(engine, QUrl(url), QQmlComponent::Asynchronous, engine));
  }
  ~RootViewPreload() {
    for (const auto& component : components_) delete component.data();
  }
  RootViewPreload(const RootViewPreload&) = delete;
  RootViewPreload& operator=(const RootViewPreload&) = delete;

 private:
  std::vector<QPointer<QQmlComponent>> components_;
};

// The host's connectivity plug-in is the app's one network watcher. It speaks over this engine's
// messenger, so it goes with this engine (before the messenger) and is no longer the app's watcher
// once gone: a later engine in the same process brings its own.
void watchConnectivity(engine::EngineHandle* engine) {
  auto* connectivity = new api::HostConnectivity(engine->messenger(), engine->qmlEngine());
  api::setAppConnectivity(connectivity);
  QObject::connect(connectivity, &QObject::destroyed, [connectivity] {
    if (api::appConnectivity() == connectivity) api::setAppConnectivity(nullptr);
  });
}

QCoro::Task<> runEntry(engine::EngineHandle* engine) {
  // The engine may go while the entry waits (its window closed during the gate or the restore):
  // its QML engine goes before the handle, so after every wait the entry checks that it is still
  // there before it touches the handle again.
  QPointer<QQmlEngine> alive(engine->qmlEngine());
  CorePermissionQueries queries(engine->messenger(), alive.data());
  const GateOutcome gate = co_await runPermissionGate(queries, {mayRequestRights()});
  if (alive.isNull()) co_return;
  if (gate == GateOutcome::End) {
    // An elevated copy runs in this one's place; the host ends this process.
    qDebug().noquote() << "[Entry] an elevated copy was started; this one shows no view";
    co_return;
  }
  // The first frame goes out now; the restore and the root view's loading follow behind it.
  Backdrop backdrop(engine->window(), engine->qmlEngine());
  // After the backdrop's item: Qt Quick's own types are registered before anything else loads.
  RootViewPreload preload(engine->qmlEngine());
  // The watcher's first answer has the host load its reachability backend (a few milliseconds on
  // this thread): asked now, that runs while the loader thread resolves the root view's imports
  // rather than before them. Nothing before this point goes to the network.
  watchConnectivity(engine);
  useStores();
  api::ApiService& service = api::ApiService::instance();
  try {
    co_await service.restoreFromStorage();
  } catch (const std::exception& e) {
    // Starting signed out beats a window without a view.
    qWarning().noquote() << "[Entry] the saved session could not be restored:" << e.what()
                         << "- starting signed out";
  }
  if (alive.isNull()) co_return;
  common::StartupTrace::mark(QStringLiteral("storage ready"));
  // Discovery, bootstrap and the session refresh run while the first frames are drawn.
  service.runStartupOnce();
  // The root view's loading would hold the backdrop's frame back: it waits for that frame.
  auto drawn = backdrop.waitUntilDrawn(kBackdropWaitMs);
  co_await drawn;
  if (alive.isNull()) co_return;
  QString error;
  if (!runRootView(engine, &error)) {
    qWarning().noquote() << "[Shell] the root view could not start:" << error;
  }
  backdrop.remove();
}

}  // namespace

int StartShell(engine::EngineHandle* engine, QString* error) {
  if (engine == nullptr || engine->qmlEngine() == nullptr || engine->window() == nullptr) {
    *error = QStringLiteral("no engine to run in");
    return 1;
  }
  common::StartupTrace::restart();
  // The view system's binding: style, assets and the stores the services use.
  common::applyAppStyle();
  common::AppAssets::setDir(QString::fromStdString(engine->assetsPath()));
  engine->qmlEngine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  // Web links open in the browser through the host's URL-launcher plug-in.
  common::UrlLauncher::instance().setBackend(
      [messenger = engine->messenger()->shared()](const QString& address) {
        // The messenger's safe handle: the launcher is the process's, the engine may go first.
        engine::MethodChannel channel(messenger.get(), common::kUrlLauncherChannel);
        channel.invokeMethod("launch", engine::EncodableValue(address.toStdString()),
                             [](const engine::MethodResponse& answer) {
                               if (answer.kind != engine::MethodResponse::Kind::Success)
                                 qWarning().noquote() << "[UrlLauncher] the address was not opened:"
                                                      << QString::fromStdString(answer.errorCode);
                             });
      });
  // Qt Quick's own image cache has no size knob; the process-wide pixmap cache has, and the
  // large pictures are decoded at the size they are shown.
  QPixmapCache::setCacheLimit(kImageCacheBytes / 1024);
  // Edge-to-edge system UI: a desktop window has no system bars to draw under.
  common::spawn(runEntry(engine), QStringLiteral("[Entry] start"));
  return 0;
}

}  // namespace velmora::shell
