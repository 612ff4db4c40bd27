/*
 * Keeps an account page's state in step with its provider and sends its messages out. A change of
 * the provider, of its contents or of a field stored through set() ends in the one `changed`
 * signal, so QML bindings on it are read again. The show methods pass a text to the shared
 * messenger first and then emit it.
 */
#include "app/screens/account/auth_page_state.h"

namespace velmora::account {

using common::QrkMessenger;
using common::QrkMessengerType;

AuthPageState::AuthPageState(QObject* parent) : QObject(parent), texts_(this) {}

// Cuts the link before the members are destroyed, ahead of the disconnect that QObject does in its
// own destructor.
AuthPageState::~AuthPageState() { QObject::disconnect(providerConnection_); }

void AuthPageState::setApiProvider(QObject* object) {
  // An object of another type casts to null and so counts as no provider.
  auto* provider = qobject_cast<state::ApiProvider*>(object);
  if (provider == provider_) return;
  // Without this the page would go on announcing changes of the provider it has left.
  QObject::disconnect(providerConnection_);
  provider_ = provider;
  if (provider)
    providerConnection_ =
        connect(provider, &state::ApiProvider::changed, this, &AuthPageState::changed);
  emit changed();
}

void AuthPageState::set(QString& field, const QString& value) {
  // An equal value emits nothing, which keeps two-way bindings from looping.
  if (field == value) return;
  field = value;
  emit changed();
}

void AuthPageState::showError(const QString& text) {
  QrkMessenger::instance()->showErrorMessage(this, text);
  emit messageShown(int(QrkMessengerType::Error), text);
}

void AuthPageState::showSuccess(const QString& text) {
  QrkMessenger::instance()->showSuccessMessage(this, text);
  emit messageShown(int(QrkMessengerType::Success), text);
}

void AuthPageState::showInfo(const QString& text, int durationMs) {
  QrkMessenger::instance()->showInfoMessage(this, text, durationMs);
  emit messageShown(int(QrkMessengerType::Info), text);
}

QString AuthPageState::refusalText(const state::ApiProvider* provider, const QString& fallback) {
  const QString error = provider ? provider->errorMessageText() : QString();
  return error.isEmpty() ? fallback : error;
}

}  // namespace velmora::account
