#include "app/screens/account/screen_state.h"

#include <QQmlEngine>

#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/provider_lookup.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/l10n.h"

namespace velmora::account {

ScreenState::ScreenState(QObject* parent) : QObject(parent) {}

ScreenState::~ScreenState() {
  disconnect(apiConnection_);
  disconnect(storeConnection_);
  disconnect(l10nConnection_);
}

void ScreenState::setView(QObject* view) {
  if (view_ == view) return;
  view_ = view;
  emit changed();
}

void ScreenState::attach() {
  if (attached_) return;
  attached_ = true;
  auto* providers = common::Providers::instance();
  api_ = qobject_cast<state::ApiProvider*>(providers->findApiProvider(view_));
  store_ = qobject_cast<state::AppStateStore*>(providers->findSettingsProvider(view_));
  if (api_)
    apiConnection_ = connect(api_, &state::ApiProvider::changed, this, &ScreenState::changed);
  if (store_)
    storeConnection_ = connect(store_, &state::AppStateStore::changed, this, &ScreenState::changed);
  // Texts taken from the catalogue follow a change of language.
  if (auto* engine = qmlEngine(view_ ? view_.data() : this)) {
    const int typeId = qmlTypeId("Velmora.L10n", 1, 0, "L10n");
    if (typeId >= 0) {
      if (auto* l10n = engine->singletonInstance<L10n*>(typeId))
        l10nConnection_ = connect(l10n, &L10n::changed, this, &ScreenState::changed);
    }
  }
  onAttached();
  emit changed();
}

const AppLocalizations* ScreenState::catalogue() const { return AppLocalizations::of(view_); }

void ScreenState::showError(const QString& text) const {
  common::QrkMessenger::instance()->showErrorMessage(view_, text);
}
void ScreenState::showSuccess(const QString& text) const {
  common::QrkMessenger::instance()->showSuccessMessage(view_, text);
}
void ScreenState::showInfo(const QString& text) const {
  common::QrkMessenger::instance()->showInfoMessage(view_, text);
}
void ScreenState::showWarning(const QString& text) const {
  common::QrkMessenger::instance()->showWarningMessage(view_, text);
}

}  // namespace velmora::account
