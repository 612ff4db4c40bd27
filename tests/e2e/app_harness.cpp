#include "tests/e2e/app_harness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QTest>
#include <QThread>

#include "app/api/api_client.h"
#include "app/api/connectivity.h"
#include "app/api/network_manager.h"
#include "app/api/service/api_service.h"
#include "app/api/shared_http_client.h"
#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/app_navigation.h"
#include "app/common/providers/host_services.h"
#include "app/common/storage/json_file_store.h"
#include "app/common/storage/secret_store.h"
#include "app/common/ui/app_assets.h"
#include "app/common/ui/theme.h"
#include "app/screens/community/notice_popup_tracker.h"
#include "app/shell/app_root_state.h"
#include "app/shell/app_router.h"
#include "app/shell/shell_entry.h"
#include "app/shell/tunnel_wiring.h"
#include "app/state/api_provider.h"
#include "app/state/app_settings.h"
#include "app/state/app_state_store.h"
#include "app/tunnel/qrk_service_client.h"
#include "app/tunnel/selection/latency_probe.h"
#include "app/tunnel/selection/routing/routed_probe_connector.h"
#include "core/tessary_testing.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "engine/view_controller.h"
#include "host/branding_channel.h"
#include "host/platform/connectivity_plugin.h"
#include "host/platform/gallery_saver_plugin.h"
#include "host/platform/share_plugin.h"
#include "host/service/core_channel_bridge.h"
#include "tests/app/api/standin_fixture.h"
#include "tests/host/service/service_test_support.h"
#include "tools/operator-standin/hosts.h"
#include "tools/operator-standin/model.h"
#include "tools/operator-standin/service_data.h"
#include "tools/operator-standin/standin.h"

namespace velmora::e2e {
namespace {

// Every item below `item`, the item first.
void collect(QQuickItem* item, QList<QQuickItem*>& out) {
  // Parents are appended before their children, so a search of the list meets an outer item before
  // one nested in it. The null check ends the walk for a window without a content item.
  if (item == nullptr) return;
  out.append(item);
  for (QQuickItem* child : item->childItems()) collect(child, out);
}

// Visible all the way up to the window's content item.
bool shownInWindow(QQuickItem* item) {
  // Only the item's own size is tested, because a parent of zero size does not by itself hide its
  // children. Opacity needs the walk upwards: an item keeps opacity 1 of its own while a parent at
  // 0 makes it invisible. Position is not looked at, so an item scrolled out of view still counts
  // as shown.
  if (item->window() == nullptr || item->width() <= 0 || item->height() <= 0) return false;
  for (QQuickItem* node = item; node; node = node->parentItem()) {
    if (!node->isVisible() || node->opacity() <= 0) return false;
  }
  return true;
}

}  // namespace

AppHarness::AppHarness(HarnessOptions options) : options_(std::move(options)) {}

standin::OperatorStandin& AppHarness::standin() { return api::testing::sharedStandin(); }

void AppHarness::start() {
  auto* bars = common::QrkMessenger::instance();
  // The messenger is a singleton that outlives this harness and the lambda captures this without a
  // context object, so the connection is kept and the destructor has to cut it.
  barWatch_ = QObject::connect(bars, &common::QrkMessenger::changed, [this, bars] {
    // The signal can fire repeatedly for one bar, so a message equal to the last one recorded is
    // skipped. The sequence A, A, B, A is stored as A, B, A.
    if (bars->barVisible() && (barsShown_.isEmpty() || barsShown_.last() != bars->barMessage()))
      barsShown_.append(bars->barMessage());
  });
  community::NoticePopupTracker::instance()->setSuppressedForTesting(!options_.noticePopUps);
  standin().reset(true);
  if (options_.prepareStandin) options_.prepareStandin(standin());
  api::testing::routeToStandin();
  // Dropped after the routing is set, so that a client pooled earlier is not reused.
  api::dropPooledHttpClient();
  // Server and node probes reach the stand-in's node listeners, as in the demo build.
  std::vector<QString> probeRoutes;
  for (const std::string& entry : standin().probeConnectTo())
    probeRoutes.push_back(QString::fromStdString(entry));
  probeConnector_ = std::make_unique<selection::RoutedProbeConnector>(
      probeRoutes, QString::fromStdString(standin().caPath()));
  // Only a raw pointer is handed over. The harness keeps ownership, and the destructor uninstalls
  // the connector before freeing it.
  selection::ProbeConnector::install(probeConnector_.get());
  // The domain in force is saved before it is overwritten, so that the destructor can put it back
  // for the rest of the process.
  nodeDomain_ = selection::LatencyProbe::nodeDomain();
  selection::LatencyProbe::setNodeDomain(QString::fromLatin1(
      standin::kZoneHostSuffix.data(), static_cast<qsizetype>(standin::kZoneHostSuffix.size())));

  // The style is chosen once per process, before any QML loads.
  static const bool styled = [] {
    common::applyAppStyle();
    return true;
  }();
  Q_UNUSED(styled);
  common::AppAssets::setDir(QStringLiteral(VELMORA_E2E_ASSETS_DIR));
  // From here each object holds pointers or references to the ones made before it: the network
  // manager uses the settings, the client uses the network manager, the service uses all of these.
  // The destructor therefore frees service, client and network in that order.
  settings_ =
      std::make_unique<common::JsonFileStore>(dir_.path() + QStringLiteral("/settings.json"));
  secrets_ = std::make_unique<common::MemorySecretStore>();
  network_ = std::make_unique<api::NetworkManager>(api::testing::standinSettings());
  network_->setPreferences(settings_.get());
  client_ = std::make_unique<api::ApiClient>(*network_);
  service_ = std::make_unique<api::ApiService>(*client_, settings_.get(), secrets_.get());

  window_ = std::make_unique<QQuickWindow>();
  window_->resize(options_.windowSize);
  messenger_ = std::make_unique<engine::Messenger>();
  // The host's end of the title channel, as the host answers it.
  branding_ =
      std::make_unique<engine::MethodChannel>(messenger_->hostEnd(), host::kBrandingChannel);
  branding_->setMethodCallHandler(
      [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        host::AnswerBrandingCall(call, *result, window_.get());
        // The title is read back from the window after the call, not taken from the call's
        // arguments, so the list holds what the window really carried.
        if (result->answered()) titles_.append(window_->title());
      });
  // The host's share and gallery plug-ins, the pictures going into this run's own home.
  engine::PluginRegistrar shareRegistrar(host::kSharePluginName, messenger_->hostEnd(),
                                         window_.get());
  hostPlugins_.push_back(host::RegisterSharePlugin(&shareRegistrar));
  engine::PluginRegistrar galleryRegistrar(host::kGallerySaverPluginName, messenger_->hostEnd(),
                                           window_.get());
  hostPlugins_.push_back(host::RegisterGallerySaverPlugin(&galleryRegistrar, galleryFolder()));
  common::HostServices::instance().attach(messenger_->appEnd());

  // The network watcher is the host's connectivity plug-in, over the channels, as in the app.
  engine::PluginRegistrar registrar(host::kConnectivityPluginName, messenger_->hostEnd(),
                                    window_.get());
  // The host side is registered before the app side is constructed, so that a call from the app
  // side finds a handler.
  connectivityPlugin_ = host::RegisterConnectivityPlugin(&registrar);
  connectivity_ = std::make_unique<api::HostConnectivity>(messenger_->appEnd());
  api::setAppConnectivity(connectivity_.get());

  if (options_.withCoreHost) startCoreHost();

  engine_ = std::make_unique<QQmlEngine>();
  engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));

  // The saved session is restored before the root view, as the app's entry does.
  bool restored = false;
  // Service and flag are passed as parameters, not captured, because a coroutine copies its
  // parameters into its frame while captures stay in the lambda object. The catch lets a failed
  // restore set the flag too, so the wait below ends at once instead of running to its limit.
  auto restore = [](api::ApiService* service, bool* done) -> QCoro::Task<> {
    try {
      co_await service->restoreFromStorage();
    } catch (...) {
    }
    *done = true;
  };
  auto task = restore(service_.get(), &restored);
  // The result is not checked: after the limit the start goes on with whatever session has been
  // restored by then.
  waitUntil([&] { return restored; }, 10000);
  service_->runStartupOnce();

  // The factory below and the destroyed handler share this holder. The client inside is made on
  // the first request for it, and emptying the holder frees it even while a copy of the factory
  // still exists.
  auto client = std::make_shared<std::unique_ptr<tunnel::QrkServiceClient>>();
  engine::BinaryMessenger* appEnd = messenger_->appEnd();
  shell::AppRootDeps deps;
  deps.service = service_.get();
  deps.messenger = appEnd;
  deps.preferences = settings_.get();
  deps.tunnel = shell::tunnelWiringOver([client, appEnd]() -> tunnel::QrkServiceClient& {
    if (!*client) *client = std::make_unique<tunnel::QrkServiceClient>(appEnd);
    return **client;
  });
  deps.platformLocale = [locale = options_.platformLocale] { return locale; };
  deps.packageVersion = &shell::packageVersion;
  // The state is tracked by a QPointer, which owns nothing; the destructor deletes it after the
  // root view that reads it.
  auto* state = new shell::AppRootState(std::move(deps));
  state_ = state;
  // The client outlives the tunnel provider that uses it: both go with the state.
  QObject::connect(state, &QObject::destroyed, [client] { client->reset(); });

  QQmlComponent component(engine_.get(), QUrl(QString::fromLatin1(shell::kAppRootUrl)));
  // Creation is split in two so that the state property is set before completeCreate() finishes
  // the bindings and runs the completion handlers. A plain create() would let the view start
  // without its state.
  QObject* object = component.beginCreate(engine_->rootContext());
  root_ = qobject_cast<QQuickItem*>(object);
  // This covers both a component that failed to load, where object is null and the delete does
  // nothing, and a root that is not an item. The window is then never shown, though rootState() is
  // already set.
  if (!root_) {
    qWarning().noquote() << "[E2E] the root view did not load:" << component.errorString();
    delete object;
    return;
  }
  component.setInitialProperties(root_,
                                 {{QStringLiteral("state"), QVariant::fromValue<QObject*>(state)}});
  // This sets the visual parent only, not the QObject owner, so the window does not delete the
  // root view; the destructor does.
  root_->setParentItem(window_->contentItem());
  component.completeCreate();
  window_->show();
  if (!QTest::qWaitForWindowExposed(window_.get()))
    qWarning() << "[E2E] the window was not exposed";
}

void AppHarness::startCoreHost() {
  // The tunnel core keeps its state for the whole process, so it is reset before this run's bridge
  // is built on it.
  TessaryTestReset();
  const std::string appData =
      (dir_.path() + QStringLiteral("/host/com.tarnwick.velmora")).toStdString();
  host::DebugLog::Options options = host::DebugLog::defaultOptions();
  options.appDataFolder = [appData] { return appData; };
  options.verbose = [] { return false; };
  hostLog_ = std::make_unique<host::DebugLog>(options);
  // A global pointer to an object this harness owns; the destructor sets it back to null while the
  // log still exists.
  host::testing::coreLogTarget() = hostLog_.get();
  hostSetup_ = std::make_unique<host::CoreSetup>();
  host::CoreChannelBridge::Context context;
  context.service.setup = hostSetup_.get();
  context.service.log = hostLog_.get();
  // Data and temporary paths both lie in the harness's temporary folder, so the host writes
  // nothing into the real user's folders.
  context.service.paths =
      host::AppPaths::fixed(appData, (dir_.path() + QStringLiteral("/host/tmp")).toStdString());
  context.service.console = host::Console{[](const std::string&) {}, [](const std::string&) {}};
  context.service.coreLogCallback = &host::testing::testCoreLogCallback;
  context.elevation = std::make_shared<host::Elevation>(
      std::make_shared<host::testing::AdminSystem>(), context.service.console);
  // The context carries raw pointers to the setup and the log. Both members are declared before
  // the bridge, so they outlive it even under default member destruction.
  coreHost_ = std::make_unique<host::CoreChannelBridge>(std::move(context));
  coreHost_->RegisterChannels(messenger_->hostEnd());
}

bool AppHarness::startAndLand(int limitMs) {
  start();
  return waitForLocation(QStringLiteral("/dashboard"), limitMs);
}

AppHarness::~AppHarness() {
  QObject::disconnect(barWatch_);
  // The root view first, then its state (providers), then the engine and window; the service
  // and its client last. Background requests are let go first.
  standin().releaseHeld();
  waitUntil([&] { return !client_ || client_->pendingRequests() == 0; }, 15000);
  delete root_.data();
  velmora::testing::drainEvents();
  // The window and what is left in it (pop-ups in its overlay) go while their engine is alive.
  window_.reset();
  velmora::testing::drainEvents();
  delete state_.data();
  // Router and navigation are singletons; clearing them keeps this run's location and backend from
  // reaching the next harness.
  shell::AppRouter::instance()->reset();
  common::Navigation::instance()->setBackend(nullptr);
  velmora::testing::drainEvents();
  engine_.reset();
  common::HostServices::instance().reset();
  hostPlugins_.clear();
  branding_.reset();
  if (coreHost_) {
    TessaryTestReset();  // releases a core call that a test left stalled
    // Shutdown comes before the reset, with the event queue drained between them, so that events
    // posted during shutdown are delivered while the bridge still exists.
    coreHost_->Shutdown();
    velmora::testing::drainEvents();
    coreHost_.reset();
    host::testing::coreLogTarget() = nullptr;
  }
  // The global pointer is cleared before its object is freed. The app side then goes before the
  // host plug-in, and the messenger that joins them goes last.
  api::setAppConnectivity(nullptr);
  connectivity_.reset();
  connectivityPlugin_.reset();
  velmora::testing::drainEvents();
  messenger_.reset();
  velmora::testing::drainEvents();
  // The connector exists only if start() ran, so an unused harness does not overwrite the node
  // domain with its empty saved value.
  if (probeConnector_) {
    selection::ProbeConnector::install(nullptr);
    selection::LatencyProbe::setNodeDomain(nodeDomain_);
    probeConnector_.reset();
  }
  service_.reset();
  client_.reset();
  network_.reset();
  api::dropPooledHttpClient();
  velmora::testing::drainEvents();
  // Routing is lifted only once the clients are gone, so that no request of this run can leave for
  // a real host.
  api::HttpClient::setTestRouting({});
}

shell::AppRootState* AppHarness::rootState() const { return state_; }

state::ApiProvider* AppHarness::apiProvider() const {
  return state_ ? state_->apiProvider() : nullptr;
}

state::AppStateStore* AppHarness::store() const { return state_ ? state_->store() : nullptr; }

// Names may occur more than once, for instance on a hidden page and on the current one. With a
// hidden match first and a shown one later, the shown one is returned.
QQuickItem* AppHarness::find(const QString& objectName) const {
  if (!window_) return nullptr;
  QList<QQuickItem*> items;
  collect(window_->contentItem(), items);
  // The first hidden match is the fallback, so textOf() can read an item that is not on screen.
  // Callers that need a shown item test the result again.
  QQuickItem* any = nullptr;
  for (QQuickItem* item : items) {
    if (item->objectName() != objectName) continue;
    if (shownInWindow(item)) return item;
    if (!any) any = item;
  }
  return any;
}

QQuickItem* AppHarness::findInside(const QString& container, const QString& name) const {
  QQuickItem* box = find(container);
  if (!box) return nullptr;
  // The search goes level by level, so a match nearer the container wins over a deeper one. The
  // container itself is never a candidate.
  QList<QQuickItem*> pending = box->childItems();
  while (!pending.isEmpty()) {
    QQuickItem* item = pending.takeFirst();
    if (item->objectName() == name && item->isVisible() && item->width() > 0) return item;
    pending.append(item->childItems());
  }
  return nullptr;
}

bool AppHarness::isShown(const QString& objectName) const {
  QQuickItem* item = find(objectName);
  return item && shownInWindow(item);
}

namespace {

// The text inside the FIRST STRONG ISOLATE .. POP DIRECTIONAL ISOLATE that encloses service text.
QString withoutIsolate(const QString& text) {
  // The size test keeps front() and back() off an empty string and a lone mark from passing as a
  // pair. Five letters between the two marks make size 7, and mid(1, 5) returns just the letters.
  // Only the outermost pair is removed.
  if (text.size() >= 2 && text.front() == QChar(0x2068) && text.back() == QChar(0x2069))
    return text.mid(1, text.size() - 2);
  return text;
}

}  // namespace

QString AppHarness::textOf(const QString& objectName) const {
  QQuickItem* item = find(objectName);
  // A missing item, an item without a text property and an empty text all give an empty string, so
  // a test that must tell them apart needs find() or isShown().
  return item ? withoutIsolate(item->property("text").toString()) : QString();
}

QString AppHarness::readText(const QQuickItem* item) {
  return item ? withoutIsolate(item->property("text").toString()) : QString();
}

bool AppHarness::showsText(const QString& text) const {
  if (!window_) return false;
  QList<QQuickItem*> items;
  collect(window_->contentItem(), items);
  for (QQuickItem* item : items) {
    const QVariant value = item->property("text");
    // Without the validity test, a search for an empty text would match any shown item that has no
    // text property, since an invalid variant also converts to an empty string.
    if (value.isValid() && withoutIsolate(value.toString()) == text && shownInWindow(item))
      return true;
  }
  return false;
}

QString AppHarness::location() const { return shell::AppRouter::instance()->location(); }

// One turn of the event loop as the app's own loop runs it: processEvents alone leaves the
// deferred deletions of objects (pages a router closed, dialogs that went) for a loop level that
// a test never returns to, so gone pages would stay alive and visible.
void AppHarness::pumpEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The short sleep gives other threads time to run and keeps a polling wait from spinning at full
  // load.
  QThread::msleep(2);
}

// ThreadSanitizer runs the whole app several times slower: a limit that is generous for a plain
// build is not for it. The limits only bound a wait; nothing is asserted of how long it took.
#if defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 4;
#else
constexpr int kSlowdown = 1;
#endif

bool AppHarness::waitUntil(const std::function<bool()>& done, int limitMs) {
  // The limit is widened before the multiplication, so a large int limit times the factor cannot
  // overflow. With a factor of 4, a limit of 10000 becomes 40000 ms.
  QDeadlineTimer deadline(qint64(limitMs) * kSlowdown);
  // The condition is tested before the deadline, so one that already holds returns true without
  // turning the loop, and one met during the last turn still counts even if time ran out
  // meanwhile.
  while (!done()) {
    if (deadline.hasExpired()) return false;
    pumpEvents();
  }
  return true;
}

bool AppHarness::waitFor(const QString& objectName, int limitMs) {
  return waitUntil([&] { return isShown(objectName); }, limitMs);
}

bool AppHarness::waitForText(const QString& text, int limitMs) {
  return waitUntil([&] { return showsText(text); }, limitMs);
}

bool AppHarness::waitForMessage(const QString& text, int limitMs) {
  // The recorded bars catch a message that has already gone; the tree search also accepts the same
  // text shown elsewhere on the page.
  return waitUntil([&] { return barsShown_.contains(text) || showsText(text); }, limitMs);
}

bool AppHarness::waitForLocation(const QString& location, int limitMs) {
  return waitUntil([&] { return this->location() == location; }, limitMs);
}

void AppHarness::settle(int ms) {
  // Not multiplied by kSlowdown: this is a fixed pause that is always spent in full, not a bound
  // on a wait.
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    pumpEvents();
  }
}

bool AppHarness::tap(const QString& objectName) {
  QQuickItem* item = find(objectName);
  if (!item || !shownInWindow(item)) return false;
  // An item of 101 by 40 at (10, 20) has its centre at (60.5, 40), which rounds to (61, 40). The
  // click goes through the window like a real one, so something lying over the item receives it,
  // and true means only that the click was sent.
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  return true;
}

bool AppHarness::type(const QString& objectName, const QString& text) {
  QQuickItem* item = find(objectName);
  if (!item || !shownInWindow(item)) return false;
  // The key events below go to the window, which passes them to the item with active focus, so
  // focus must be set first. Text already in the field is not cleared.
  item->forceActiveFocus();
  for (const QChar ch : text) {
    // The key code is 0 and only the text is filled in: text fields insert it, but a handler that
    // looks for a particular key does not react.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(window_.get(), &press);
    QCoreApplication::sendEvent(window_.get(), &release);
  }
  return true;
}

bool AppHarness::signInDemo() {
  return signIn(QString::fromLatin1(standin::kDemoUserEmail),
                QString::fromLatin1(standin::kDemoUserPassword));
}

bool AppHarness::signIn(const QString& account, const QString& password) {
  // Empty means that the login has not ended, which a plain false could not tell from a refusal. A
  // login still running at the limit is reported as false.
  std::optional<bool> result;
  auto run = [](state::ApiProvider* api, QString account, QString password,
                std::optional<bool>* out) -> QCoro::Task<> {
    *out = co_await api->login(account, password);
  };
  auto task = run(apiProvider(), account, password, &result);
  waitUntil([&] { return result.has_value(); }, 20000);
  return result.value_or(false);
}

bool AppHarness::signOutLocally() {
  bool done = false;
  auto run = [](state::ApiProvider* api, bool* finished) -> QCoro::Task<> {
    co_await api->logout(true);
    *finished = true;
  };
  auto task = run(apiProvider(), &done);
  waitUntil([&] { return done; }, 10000);
  // Both must hold: the call ended in time and the provider no longer counts the user as logged
  // in. As in signIn(), start() must have run, since the provider is used without a null check.
  return done && !apiProvider()->isLoggedIn();
}

// Neither go() nor push() waits for the new page; a test follows them with waitForLocation() or
// waitFor().
void AppHarness::go(const QString& location) { common::Navigation::instance()->go(location); }

void AppHarness::push(const QString& location) { common::Navigation::instance()->push(location); }

QString AppHarness::homePath() const { return dir_.path() + QStringLiteral("/home"); }

QString AppHarness::galleryFolder() const {
  return homePath() + QStringLiteral("/Pictures/Velmora");
}

// Before start() there is no window, and the result is a null image.
QImage AppHarness::grab() { return window_ ? window_->grabWindow() : QImage(); }

}  // namespace velmora::e2e
