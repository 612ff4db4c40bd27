// The whole app in one test process: the operator stand-in over real HTTPS on 127.0.0.1, the
// API client pointed at it the way a demo build is (every host sent to the stand-in, its CA
// trusted), the app's settings file in a temporary folder, and the app's own root view in an
// offscreen window, with the host's title, share and gallery channels answering on the other end
// of the messenger.
// Tests and the screenshot program drive it by objectName: tap, type, wait for an item or a
// text, read what is shown.
#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

namespace velmora::api {
class ApiClient;
class ApiService;
class HostConnectivity;
class NetworkManager;
}  // namespace velmora::api
namespace velmora::common {
class JsonFileStore;
class MemorySecretStore;
}  // namespace velmora::common
namespace velmora::engine {
class Messenger;
class MethodChannel;
}  // namespace velmora::engine
namespace velmora::host {
class CoreChannelBridge;
class CoreSetup;
class DebugLog;
class HostPlugin;
}  // namespace velmora::host
namespace velmora::state {
class ApiProvider;
class AppStateStore;
}  // namespace velmora::state
namespace velmora::standin {
class OperatorStandin;
}
namespace velmora::selection {
class ProbeConnector;
}
class QQmlEngine;

namespace velmora::shell {
class AppRootState;
}

namespace velmora::e2e {

struct HarnessOptions {
  QSize windowSize{1165, 720};
  // The platform's preferred locale the root view sees ("en", "ar_EG", "zh_CN").
  QString platformLocale = QStringLiteral("en");
  // A host on the other end of the core channel: the core bridge over the stand-in tunnel core
  // (running as administrator), so that the tunnel can be started. Without it the tunnel
  // provider sees a stopped tunnel.
  bool withCoreHost = false;
  // Runs once the stand-in has been reset, before the app starts: faults or data that the start
  // itself must meet.
  std::function<void(standin::OperatorStandin&)> prepareStandin;
  // Notice pop-ups as the bells open them. Off, no bell opens one: the stand-in's seeded unread
  // notices would cover the first page of every journey.
  bool noticePopUps = false;
};

class AppHarness {
 public:
  explicit AppHarness(HarnessOptions options = {});
  ~AppHarness();

  // The stand-in of the whole process (started once, reset by every harness).
  static standin::OperatorStandin& standin();

  // Builds the root view and shows the window; the landing page runs its checks.
  void start();
  // start(), then waits until the landing has left for the dashboard.
  bool startAndLand(int limitMs = 30000);

  QQuickWindow* window() const { return window_.get(); }
  QQmlEngine* engine() const { return engine_.get(); }
  shell::AppRootState* rootState() const;
  api::ApiService& service() const { return *service_; }
  state::ApiProvider* apiProvider() const;
  state::AppStateStore* store() const;

  // ---- reading ----
  // The shown item with that objectName (visible, in the window), else any with it; null when
  // there is none.
  QQuickItem* find(const QString& objectName) const;
  // The shown item named `name` inside the item named `container` (for names that stand in
  // several places, such as the buttons of two link boxes); null when there is none.
  QQuickItem* findInside(const QString& container, const QString& name) const;
  bool isShown(const QString& objectName) const;
  // The text of the item (its "text" property) as read, "" when none: service text is shown
  // enclosed in a direction isolate, which is not part of what it says.
  QString textOf(const QString& objectName) const;
  // True when a shown item's text, as read, equals `text`.
  bool showsText(const QString& text) const;
  // An item's "text" property as read, without the direction isolate around service text.
  static QString readText(const QQuickItem* item);
  QString location() const;

  // ---- waiting (the limits are generous and fail a test only when something is wrong) ----
  bool waitUntil(const std::function<bool()>& done, int limitMs = 10000);
  bool waitFor(const QString& objectName, int limitMs = 10000);
  bool waitForText(const QString& text, int limitMs = 10000);
  bool waitForLocation(const QString& location, int limitMs = 10000);
  // Until the message bar has shown `text` at any time since the app started: a bar may come and
  // go between two looks when the machine is slow.
  bool waitForMessage(const QString& text, int limitMs = 10000);
  // Lets animations and transitions end (real time, no condition).
  void settle(int ms = 400);
  // One turn of the event loop, deferred deletions included.
  static void pumpEvents();

  // ---- acting ----
  // A mouse click at the centre of the shown item; false when there is none.
  bool tap(const QString& objectName);
  // Focuses the item and types `text` into it.
  bool type(const QString& objectName, const QString& text);
  // The stand-in's demo user through the app-state provider; false when it was refused.
  bool signInDemo();
  // Any account through the app-state provider (the administrator's, a new one).
  bool signIn(const QString& account, const QString& password);
  // Signed out on this device only (no request), as the session prompt's buttons do.
  bool signOutLocally();
  void go(const QString& location);
  void push(const QString& location);

  // The window's current frame.
  QImage grab();
  // The titles the host was asked to set, oldest first.
  const QStringList& titlesSet() const { return titles_; }
  // The user's home of this run (in the harness's temporary folder) and the pictures folder in
  // it, where the host's gallery plug-in saves: <home>/Pictures/Velmora.
  QString homePath() const;
  QString galleryFolder() const;

 private:
  void startCoreHost();

  HarnessOptions options_;
  QTemporaryDir dir_;
  std::unique_ptr<common::JsonFileStore> settings_;
  std::unique_ptr<host::HostPlugin> connectivityPlugin_;
  std::unique_ptr<api::HostConnectivity> connectivity_;
  std::unique_ptr<common::MemorySecretStore> secrets_;
  std::unique_ptr<api::NetworkManager> network_;
  std::unique_ptr<api::ApiClient> client_;
  std::unique_ptr<api::ApiService> service_;
  std::unique_ptr<engine::Messenger> messenger_;
  std::unique_ptr<engine::MethodChannel> branding_;
  std::vector<std::unique_ptr<host::HostPlugin>> hostPlugins_;
  std::unique_ptr<host::DebugLog> hostLog_;
  std::unique_ptr<host::CoreSetup> hostSetup_;
  std::unique_ptr<host::CoreChannelBridge> coreHost_;
  std::unique_ptr<selection::ProbeConnector> probeConnector_;
  QString nodeDomain_;
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  QPointer<shell::AppRootState> state_;
  QPointer<QQuickItem> root_;
  QStringList titles_;
  QStringList barsShown_;
  QMetaObject::Connection barWatch_;
};

}  // namespace velmora::e2e
