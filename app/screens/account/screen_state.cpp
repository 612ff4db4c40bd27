/*
 * Holds the provider and the store for a screen's state and turns their changes, and a change of
 * language, into its own changed(), which makes QML read the properties again. The setters may run
 * before or after attach(); before it they only keep the pointer, and attach() makes the
 * connections. Derived states hook in through onAttached().
 */
#include "app/screens/account/screen_state.h"

#include <QQmlEngine>

#include "app/common/messenger/qrk_messenger.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/l10n.h"

namespace velmora::account {

ScreenState::ScreenState(QObject* parent) : QObject(parent) {}

ScreenState::~ScreenState() {
  disconnect(apiConnection_);
  disconnect(storeConnection_);
  disconnect(l10nConnection_);
}

void ScreenState::setApi(state::ApiProvider* api) {
  if (api_ == api) return;
  // The old connection goes first, or the former provider would still trigger changed().
  disconnect(apiConnection_);
  api_ = api;
  if (attached_ && api_)
    apiConnection_ = connect(api_, &state::ApiProvider::changed, this, &ScreenState::changed);
  emit changed();
}

void ScreenState::setStore(state::AppStateStore* store) {
  if (store_ == store) return;
  disconnect(storeConnection_);
  store_ = store;
  if (attached_ && store_)
    storeConnection_ = connect(store_, &state::AppStateStore::changed, this, &ScreenState::changed);
  emit changed();
}

void ScreenState::attachLater() {
  // Queued, the call runs from the event loop after the current code returns, so properties set
  // meanwhile are already in place.
  QMetaObject::invokeMethod(this, &ScreenState::attach, Qt::QueuedConnection);
}

void ScreenState::attach() {
  // A second run would connect again and forward each change twice.
  if (attached_) return;
  attached_ = true;
  if (api_)
    apiConnection_ = connect(api_, &state::ApiProvider::changed, this, &ScreenState::changed);
  if (store_)
    storeConnection_ = connect(store_, &state::AppStateStore::changed, this, &ScreenState::changed);
  // Texts taken from the catalogue follow a change of language.
  if (auto* engine = qmlEngine(this)) {
    // An unregistered type gives a negative id, and language changes are then not followed.
    const int typeId = qmlTypeId("Velmora.L10n", 1, 0, "L10n");
    if (typeId >= 0) {
      if (auto* l10n = engine->singletonInstance<L10n*>(typeId))
        l10nConnection_ = connect(l10n, &L10n::changed, this, &ScreenState::changed);
    }
  }
  // Runs before changed(), so bindings read what the derived state has set up.
  onAttached();
  emit changed();
}

const AppLocalizations* ScreenState::catalogue() const { return AppLocalizations::of(this); }

// Messages go to the app's message bar; a state that is gone no longer closes its own.
void ScreenState::showError(const QString& text) {
  common::QrkMessenger::instance()->showErrorMessage(this, text);
}
void ScreenState::showSuccess(const QString& text) {
  common::QrkMessenger::instance()->showSuccessMessage(this, text);
}
void ScreenState::showInfo(const QString& text) {
  common::QrkMessenger::instance()->showInfoMessage(this, text);
}
void ScreenState::showWarning(const QString& text) {
  common::QrkMessenger::instance()->showWarningMessage(this, text);
}

}  // namespace velmora::account
