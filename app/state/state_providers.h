// The QML face of the provider look-up: the singleton `Providers` of Velmora.State. The root view
// registers the providers with `Providers.provide(obj)` (for the whole app) or
// `Providers.provide(obj, scopeItem)` (for the items below it); a screen finds the nearest one
// with `Providers.findApiProvider(this)` and gets a typed `ApiProvider` (or null), so QML and its
// tooling know the properties it reads. The registry itself is common::Providers.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQmlEngine>

#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"

namespace velmora::state {

class StateProviders : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Providers)
  QML_SINGLETON
  // The app's providers, typed: what a page binds to (null until the root view provides one).
  Q_PROPERTY(velmora::state::ApiProvider* api READ api NOTIFY changed)
  Q_PROPERTY(velmora::state::AppStateStore* settings READ settings NOTIFY changed)
  // The tunnel's provider (its type lives in a higher layer).
  Q_PROPERTY(QObject* tunnel READ tunnel NOTIFY changed)

 public:
  static StateProviders* create(QQmlEngine*, QJSEngine*);

  Q_INVOKABLE void provide(QObject* provider, QObject* scope = nullptr);
  Q_INVOKABLE void withdraw(QObject* provider);
  // The nearest ApiProvider above `context`, or null; registers no dependency.
  Q_INVOKABLE velmora::state::ApiProvider* findApiProvider(QObject* context) const;
  // The nearest AppStateStore above `context`, or null.
  Q_INVOKABLE velmora::state::AppStateStore* findSettingsProvider(QObject* context) const;
  // The nearest tunnel provider above `context`, or null (its type lives in a higher layer).
  Q_INVOKABLE QObject* findQrkProvider(QObject* context) const;

  ApiProvider* api() const;
  AppStateStore* settings() const;
  QObject* tunnel() const;

 signals:
  void changed();

 private:
  explicit StateProviders(QObject* parent = nullptr);
};

}  // namespace velmora::state
