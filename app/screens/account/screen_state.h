// What every account screen's state object shares: the app's providers, set by its page and
// followed from the first frame until the screen goes, the catalogue of its QML scope, the
// messages, and one `changed()` signal for every change of its own values, of the providers or
// of the language.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"

class AppLocalizations;

namespace velmora::account {

// Subclasses name this base in full (velmora::account::ScreenState): the QML type tooling
// finds a base class only by its qualified name.
class ScreenState : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(velmora::state::ApiProvider* api READ api WRITE setApi NOTIFY changed)
  Q_PROPERTY(velmora::state::AppStateStore* store READ store WRITE setStore NOTIFY changed)
  Q_PROPERTY(bool hasApi READ hasApi NOTIFY changed)

 public:
  explicit ScreenState(QObject* parent = nullptr);
  ~ScreenState() override;

  state::ApiProvider* api() const { return api_; }
  void setApi(state::ApiProvider* api);
  state::AppStateStore* store() const { return store_; }
  void setStore(state::AppStateStore* store);
  bool hasApi() const { return api_ != nullptr; }

  // Starts following the providers (the QML calls it after the first frame); a second call
  // changes nothing.
  Q_INVOKABLE void attach();
  // attach() once the events already queued have been handled (a page calls it as it is made,
  // so that the providers are followed from the first frame on).
  Q_INVOKABLE void attachLater();
  // The catalogue of the QML scope's language, or null.
  const AppLocalizations* catalogue() const;

 signals:
  void changed();

 protected:
  // After attach() (the providers may be null).
  virtual void onAttached() {}
  void showError(const QString& text);
  void showSuccess(const QString& text);
  void showInfo(const QString& text);
  void showWarning(const QString& text);

 private:
  QPointer<state::ApiProvider> api_;
  QPointer<state::AppStateStore> store_;
  QMetaObject::Connection apiConnection_, storeConnection_, l10nConnection_;
  bool attached_ = false;
};

}  // namespace velmora::account
