// What every account screen's state object shares: the view it belongs to (for the provider
// look-ups, the catalogue and the messages), the providers found from that view after the first
// frame and followed until the screen goes, and one `changed()` signal for every change of its
// own values or of the providers.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"

class AppLocalizations;

namespace velmora::account {

class ScreenState : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  // The screen's root item; set once from QML.
  Q_PROPERTY(QObject* view READ view WRITE setView NOTIFY changed)
  Q_PROPERTY(QObject* api READ apiObject NOTIFY changed)
  Q_PROPERTY(QObject* store READ storeObject NOTIFY changed)
  Q_PROPERTY(bool hasApi READ hasApi NOTIFY changed)

 public:
  explicit ScreenState(QObject* parent = nullptr);
  ~ScreenState() override;

  QObject* view() const { return view_; }
  void setView(QObject* view);

  state::ApiProvider* api() const { return api_; }
  state::AppStateStore* store() const { return store_; }
  QObject* apiObject() const { return api_; }
  QObject* storeObject() const { return store_; }
  bool hasApi() const { return api_ != nullptr; }

  // Looks the providers up from the view and starts following them (the QML calls it after the
  // first frame); a second call changes nothing.
  Q_INVOKABLE void attach();
  // The catalogue of the view's language, or null.
  const AppLocalizations* catalogue() const;

 signals:
  void changed();

 protected:
  // After the providers were found (they may be null).
  virtual void onAttached() {}
  void showError(const QString& text) const;
  void showSuccess(const QString& text) const;
  void showInfo(const QString& text) const;
  void showWarning(const QString& text) const;

 private:
  QPointer<QObject> view_;
  QPointer<state::ApiProvider> api_;
  QPointer<state::AppStateStore> store_;
  QMetaObject::Connection apiConnection_, storeConnection_, l10nConnection_;
  bool attached_ = false;
};

}  // namespace velmora::account
