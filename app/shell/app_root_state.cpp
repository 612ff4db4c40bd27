#include "app/shell/app_root_state.h"

#include <QDebug>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickWindow>
#include <utility>

#include "app/api/api_client.h"
#include "app/api/service/api_service.h"
#include "app/api/service/session_prompt_hook.h"
#include "app/common/async/spawn.h"
#include "app/common/format/currency_texts.h"
#include "app/common/providers/provider_lookup.h"
#include "app/common/ui/theme.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/l10n.h"
#include "app/shell/app_router.h"
#include "app/shell/locale_resolution.h"
#include "app/shell/window_title_sync.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"

namespace velmora::shell {
namespace {

common::Theme::Mode themeModeFor(state::AppStateStore::ThemeMode mode) {
  switch (mode) {
    case state::AppStateStore::Light:
      return common::Theme::Light;
    case state::AppStateStore::Dark:
      return common::Theme::Dark;
    case state::AppStateStore::System:
      break;
  }
  return common::Theme::System;
}

}  // namespace

QString packageVersion() { return QStringLiteral(VELMORA_APP_VERSION); }

AppRootState::AppRootState(AppRootDeps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  themeFallback_.setSingleShot(true);
  themeFallback_.setInterval(2000);
  connect(&themeFallback_, &QTimer::timeout, this, [this] { applyPendingTheme(); });
  firstFrameLimit_.setSingleShot(true);
  firstFrameLimit_.setInterval(kFirstFrameWaitMs);
  connect(&firstFrameLimit_, &QTimer::timeout, this, [this] {
    if (std::exchange(firstFrameDrawn_, true)) return;
    emit firstFrameDrawn();
  });
}

AppRootState::~AppRootState() {
  api::setSessionPromptHook({});
  if (api_ && deps_.tunnel.detach) deps_.tunnel.detach();
  common::Providers::instance()->withdraw(store_);
  if (tunnel_) common::Providers::instance()->withdraw(tunnel_);
  if (api_) {
    common::Providers::instance()->withdraw(api_);
    api_->dispose();
  }
  // The providers are children of this object: they go now, while the wiring they were built
  // over (the tunnel client among it) still exists; ~QObject would delete them after it.
  qDeleteAll(findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly));
}

void AppRootState::setUp(QQuickItem* root) {
  root_ = root;
  // The prompt hook: a 401 that arrives before this point finds the slot empty.
  QPointer<AppRootState> self(this);
  api::setSessionPromptHook([self] {
    if (self) self->showSessionExpiredPrompt();
  });
  common::Providers& providers = *common::Providers::instance();
  providers.provide(store(), root);
  if (deps_.tunnel.makeProvider) {
    providers.provideLazy(
        common::Providers::Kind::Qrk, [self] { return self ? self->tunnelProvider() : nullptr; },
        root);
  }
  providers.provideLazy(
      common::Providers::Kind::Api,
      [self]() -> QObject* { return self ? self->apiProvider() : nullptr; }, root);
  if (root->window()) {
    titleSync_ = new WindowTitleSync(deps_.messenger, root->window(), this);
  }
  connect(store_, &state::AppStateStore::changed, this, &AppRootState::buildApp);
  buildApp();
  AppRouter* router = AppRouter::instance();
  router->setGuardContext(root);
  if (router->depth() == 0) router->start();
  watchFirstFrame(root->window());
}

void AppRootState::watchFirstFrame(QQuickWindow* window) {
  // A window that is never exposed draws nothing: the rest comes all the same, a little later.
  firstFrameLimit_.start();
  if (window == nullptr) return;
  // Queued: the frame may end on the render thread.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(
      window, &QQuickWindow::afterFrameEnd, this,
      [this, connection] {
        if (!*connection) return;
        QObject::disconnect(*connection);
        *connection = {};
        firstFrameLimit_.stop();
        if (std::exchange(firstFrameDrawn_, true)) return;
        emit firstFrameDrawn();
      },
      Qt::QueuedConnection);
}

state::AppStateStore* AppRootState::store() {
  if (store_ == nullptr) {
    state::AppStateStoreDeps storeDeps;
    storeDeps.preferences = deps_.preferences;
    storeDeps.packageVersion = deps_.packageVersion;
    storeDeps.routeModeSink = [service = deps_.service](bool global) {
      service->client().setRouteModeGlobal(global);
    };
    // Theme mode system, no preference, empty version: the store's own initial values; it
    // loads the stored ones on the next turn of the event loop and then completes `ready`.
    store_ = new state::AppStateStore(std::move(storeDeps), this);
  }
  return store_;
}

QObject* AppRootState::storeObject() { return store(); }

QObject* AppRootState::tunnelProvider() {
  if (!tunnel_ && deps_.tunnel.makeProvider) tunnel_ = createTunnelProvider();
  return tunnel_;
}

QObject* AppRootState::createTunnelProvider() {
  QObject* provider = deps_.tunnel.makeProvider(this);
  if (provider) QQmlEngine::setObjectOwnership(provider, QQmlEngine::CppOwnership);
  return provider;
}

state::ApiProvider* AppRootState::apiProvider() {
  if (!api_) api_ = createApiProvider();
  return api_;
}

state::ApiProvider* AppRootState::createApiProvider() {
  auto* api = new state::ApiProvider(*deps_.service, this);
  QQmlEngine::setObjectOwnership(api, QQmlEngine::CppOwnership);
  // The others first (made here when nobody has read them yet), so that whoever receives the
  // provider gets it fully wired.
  state::AppStateStore* appStore = store();
  QObject* tunnel = tunnelProvider();
  api->attachStore(appStore);
  if (tunnel && deps_.tunnel.control) api->setTunnelProvider(deps_.tunnel.control(tunnel));
  if (tunnel && deps_.tunnel.attach) deps_.tunnel.attach(tunnel, api, appStore);
  return api;
}

L10n* AppRootState::l10n() const {
  QQmlEngine* engine = root_ ? qmlEngine(root_) : nullptr;
  if (engine == nullptr) return nullptr;
  const int typeId = qmlTypeId("Velmora.L10n", 1, 0, "L10n");
  return typeId < 0 ? nullptr : engine->singletonInstance<L10n*>(typeId);
}

bool AppRootState::rightToLeft() const { return isRightToLeft(localeTag_); }

void AppRootState::setTheme(int mode) {
  const auto next = static_cast<common::Theme::Mode>(mode);
  common::Theme* theme = common::Theme::instance();
  if (pendingTheme_) {
    // A fade still waits for its picture: the newer choice wins, without a second fade.
    pendingTheme_ = mode;
    return;
  }
  if (next == theme->mode()) return;
  const bool nextDark =
      next == common::Theme::Dark || (next == common::Theme::System && theme->systemDark());
  QQuickWindow* window = root_ ? root_->window() : nullptr;
  if (nextDark == theme->isDark() || window == nullptr || !window->isExposed() ||
      !root_->isVisible()) {
    theme->setMode(next);
    return;
  }
  // The look changes on screen: the view cross-fades from a picture of the old one, taken on
  // the next frame. Should the picture never come (the window stopped drawing), the theme
  // changes without a fade.
  pendingTheme_ = mode;
  themeFallback_.start();
  emit themeFadeRequested();
}

bool AppRootState::applyPendingTheme() {
  if (!pendingTheme_) return false;
  const auto mode = static_cast<common::Theme::Mode>(*pendingTheme_);
  pendingTheme_.reset();
  themeFallback_.stop();
  common::Theme::instance()->setMode(mode);
  return true;
}

void AppRootState::buildApp() {
  state::AppStateStore* appStore = store();
  setTheme(themeModeFor(appStore->themeMode()));

  std::optional<AppLocale> locale;
  if (const auto& chosen = appStore->chosenLocale()) {
    locale = AppLocale(chosen->languageCode, {}, chosen->regionCode);
  } else {
    const QString platform =
        deps_.platformLocale ? deps_.platformLocale() : QLocale::system().uiLanguages().value(0);
    if (!platform.isEmpty()) locale = AppLocale::fromTag(platform);
  }
  const QString tag = supportedLanguageTag(locale);

  // The currency texts follow the new language before any page rebuilds with it.
  std::unique_ptr<AppLocalizations> catalogue;
  try {
    catalogue = lookupAppLocalizations(AppLocale::fromTag(tag));
  } catch (const UnsupportedLocaleError&) {
  }
  common::CurrencyTexts::instance()->setFromNames(catalogue ? catalogue->currencyAud() : QString(),
                                                  catalogue ? catalogue->currencyUsd() : QString());
  const bool languageChanged = tag != localeTag_;
  localeTag_ = tag;
  if (L10n* texts = l10n()) texts->setLocale(tag);
  if (titleSync_) {
    const QString name = catalogue ? catalogue->appName() : QString();
    titleSync_->refreshTitle(name.isEmpty() ? QStringLiteral("Velmora") : name);
  }
  if (languageChanged) qDebug().noquote() << "[Shell] language" << tag;
  emit changed();
}

void AppRootState::showSessionExpiredPrompt() {
  if (sessionPromptShowing_) return;
  sessionPromptShowing_ = true;
  emit changed();
  QQuickWindow* window = root_ ? root_->window() : nullptr;
  if (window == nullptr) {
    sessionPromptShowing_ = false;
    emit changed();
    return;
  }
  // After the next frame. A frame is asked for: a window with nothing moving draws none of its
  // own, and the prompt would wait for the next unrelated change.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(
      window, &QQuickWindow::afterFrameEnd, this,
      [this, connection] {
        if (!*connection) return;
        QObject::disconnect(*connection);
        *connection = {};
        if (!root_) {
          sessionPromptShowing_ = false;
          emit changed();
          return;
        }
        auto* appStore = qobject_cast<state::AppStateStore*>(
            common::Providers::instance()->findSettingsProvider(root_));
        const bool hasStoredConfig = appStore && appStore->hasEncodedConfig();
        emit sessionPromptRequested(hasStoredConfig);
      },
      Qt::QueuedConnection);
  window->requestUpdate();
}

void AppRootState::sessionPromptClosed(const QString& action) {
  // Skip: runs on every close.
  sessionPromptShowing_ = false;
  emit changed();
  if (action == QLatin1String("primary")) {
    common::spawn(signOutLocally(true), QStringLiteral("[Shell] session prompt sign-out"));
  } else if (action == QLatin1String("secondary")) {
    common::spawn(signOutLocally(false), QStringLiteral("[Shell] session prompt sign-out"));
  }
}

QCoro::Task<> AppRootState::signOutLocally(bool thenLogin) {
  QPointer<AppRootState> self(this);
  state::ApiProvider* api = qobject_cast<state::ApiProvider*>(
      common::Providers::instance()->findApiProvider(root_.data()));
  if (api != nullptr) co_await api->logout(true);
  if (!self) co_return;
  sessionPromptShowing_ = false;
  emit changed();
  if (thenLogin) AppRouter::instance()->go(QStringLiteral("/login"));
}

}  // namespace velmora::shell
