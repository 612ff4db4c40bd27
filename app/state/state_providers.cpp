/*
 * Gives QML typed access to the process-wide provider registry. Registrations, withdrawals and
 * look-ups go straight to common::Providers, so no provider is stored here. The registry's change
 * signal is relayed as `changed`, which makes bindings read the current provider again, and each
 * object found is marked as owned by C++ before QML sees it.
 */
#include "app/state/state_providers.h"

#include <QJSEngine>

#include "app/common/providers/provider_lookup.h"

namespace velmora::state {

using common::Providers;

namespace {
// An object handed to QML from an invokable without a parent would become the JavaScript
// engine's to delete; the providers belong to the root view.
template <typename T>
T* keptByCpp(QObject* found) {
  // A look-up that found nothing passes through as null, with no ownership to set.
  if (found) QJSEngine::setObjectOwnership(found, QJSEngine::CppOwnership);
  // The cast is not checked at run time, so T has to agree with the kind and meta-object given to
  // the look-up that produced `found`.
  return static_cast<T*>(found);
}
}  // namespace

StateProviders::StateProviders(QObject* parent) : QObject(parent) {
  // One signal serves all three properties: a change to any registration makes bindings to `api`,
  // `settings` and `tunnel` read again.
  connect(Providers::instance(), &Providers::registrationsChanged, this, &StateProviders::changed);
}

ApiProvider* StateProviders::api() const {
  return keptByCpp<ApiProvider>(
      Providers::instance()->current(Providers::Kind::Api, &ApiProvider::staticMetaObject));
}

AppStateStore* StateProviders::settings() const {
  return keptByCpp<AppStateStore>(
      Providers::instance()->current(Providers::Kind::Settings, &AppStateStore::staticMetaObject));
}

QObject* StateProviders::tunnel() const {
  return keptByCpp<QObject>(Providers::instance()->current(Providers::Kind::Qrk));
}

StateProviders* StateProviders::create(QQmlEngine*, QJSEngine*) {
  // Built on the first call; later calls, also from another QML engine, get the same object.
  // Without C++ ownership an engine would delete the singleton on its own shutdown while others
  // may still use it.
  static StateProviders* one = new StateProviders;
  QJSEngine::setObjectOwnership(one, QJSEngine::CppOwnership);
  return one;
}

void StateProviders::provide(QObject* provider, QObject* scope) {
  Providers::instance()->provide(provider, scope);
}

void StateProviders::withdraw(QObject* provider) { Providers::instance()->withdraw(provider); }

ApiProvider* StateProviders::findApiProvider(QObject* context) const {
  return keptByCpp<ApiProvider>(
      Providers::instance()->find(context, Providers::Kind::Api, &ApiProvider::staticMetaObject));
}

AppStateStore* StateProviders::findSettingsProvider(QObject* context) const {
  return keptByCpp<AppStateStore>(Providers::instance()->find(context, Providers::Kind::Settings,
                                                              &AppStateStore::staticMetaObject));
}

QObject* StateProviders::findQrkProvider(QObject* context) const {
  return keptByCpp<QObject>(Providers::instance()->find(context, Providers::Kind::Qrk));
}

}  // namespace velmora::state
