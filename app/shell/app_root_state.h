// The root view's state: the provider tree every screen reads (the app store, the tunnel
// provider and the app-state provider, each made on its first look-up), the build of the router
// app on every change of the store (theme mode, language with its right-to-left mirroring, the
// currency texts, the window title), and the session-expired prompt, at most one at a time.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "app/l10n/app_locale.h"

class AppLocalizations;
class QQuickWindow;
class L10n;

namespace velmora::api {
class ApiService;
}
namespace velmora::common {
class KeyValueStore;
}
namespace velmora::engine {
class BinaryMessenger;
}
namespace velmora::state {
class ApiProvider;
class AppStateStore;
class TunnelControl;
}  // namespace velmora::state

namespace velmora::shell {

class WindowTitleSync;

// The tunnel side of the provider tree. `makeProvider` makes the tunnel provider (the object
// screens find); `control` is its face for the app-state provider; `attach` binds node
// selection and the connection-reset watcher once the app-state provider exists.
struct TunnelWiring {
  std::function<QObject*(QObject* parent)> makeProvider;
  std::function<state::TunnelControl*(QObject* provider)> control;
  std::function<void(QObject* provider, state::ApiProvider* api, state::AppStateStore* store)>
      attach;
  // Undoes `attach` when the tree goes.
  std::function<void()> detach;
};

struct AppRootDeps {
  api::ApiService* service = nullptr;  // not owned
  // The title channel's messenger (the app's end); null: no title sync.
  engine::BinaryMessenger* messenger = nullptr;
  // The settings file the app store reads and writes (not owned).
  common::KeyValueStore* preferences = nullptr;
  TunnelWiring tunnel;
  // The platform's first preferred locale; empty: the system's.
  std::function<QString()> platformLocale;
  // The app's package version ("1.0.0+1"); empty: the application's own version.
  std::function<QString()> packageVersion;
};

// The version this build of the app was packaged as ("1.0.0+1").
QString packageVersion();

class AppRootState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The app's entry makes the root view's state.")
  Q_PROPERTY(QObject* store READ storeObject CONSTANT)
  // The language the interface shows ("en", "zh_SG") and whether it reads right to left.
  Q_PROPERTY(QString localeTag READ localeTag NOTIFY changed)
  Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY changed)
  Q_PROPERTY(bool sessionPromptShowing READ sessionPromptShowing NOTIFY changed)

 public:
  explicit AppRootState(AppRootDeps deps, QObject* parent = nullptr);
  ~AppRootState() override;

  // The root view has been created: registers the prompt hook, the providers for the items
  // below `root`, the title sync on its window, builds once and opens the first location.
  Q_INVOKABLE void setUp(QQuickItem* root);

  // The provider tree. The store exists from the first build on; the others are made on their
  // first look-up (or here).
  state::AppStateStore* store();
  QObject* tunnelProvider();
  state::ApiProvider* apiProvider();
  QObject* storeObject();

  QString localeTag() const { return localeTag_; }
  bool rightToLeft() const;
  bool sessionPromptShowing() const { return sessionPromptShowing_; }
  WindowTitleSync* titleSync() const { return titleSync_; }

  // What the API client's 401 callback runs: schedules one prompt for after the next frame.
  void showSessionExpiredPrompt();
  // The prompt closed: "primary" (Login Again), "secondary" (Cancel) or "skip" (Skip, a tap
  // outside, the back key). Skip's step runs on every close, before the button's own.
  Q_INVOKABLE void sessionPromptClosed(const QString& action);

  // Puts the theme mode that a fade is waiting for into effect (the view calls it once it holds
  // a picture of the old look). False when there was none: a fallback applied it already.
  Q_INVOKABLE bool applyPendingTheme();

  // At most this long the root view waits for its first frame before it makes the rest.
  static constexpr int kFirstFrameWaitMs = 500;

 signals:
  void changed();
  // The view opens the prompt; `showSecondary` when a tunnel configuration is stored.
  void sessionPromptRequested(bool showSecondary);
  // The theme is about to change the look of a shown window: the view takes a picture of it,
  // calls applyPendingTheme() and fades the picture out over 200 ms.
  void themeFadeRequested();
  // Once, after setUp(): the window has drawn the first page (or has drawn nothing for
  // kFirstFrameWaitMs). What no first page shows is made from here on.
  void firstFrameDrawn();

 private:
  void buildApp();
  void watchFirstFrame(QQuickWindow* window);
  void setTheme(int mode);
  QObject* createTunnelProvider();
  state::ApiProvider* createApiProvider();
  QCoro::Task<> signOutLocally(bool thenLogin);
  L10n* l10n() const;

  AppRootDeps deps_;
  QPointer<QQuickItem> root_;
  state::AppStateStore* store_ = nullptr;
  QPointer<QObject> tunnel_;
  QPointer<state::ApiProvider> api_;
  QString localeTag_;
  bool sessionPromptShowing_ = false;
  WindowTitleSync* titleSync_ = nullptr;
  std::optional<int> pendingTheme_;  // a common::Theme::Mode
  QTimer themeFallback_;
  QTimer firstFrameLimit_;
  bool firstFrameDrawn_ = false;
};

}  // namespace velmora::shell
