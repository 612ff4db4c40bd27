// What the sign-in and registration pages' states share: the app-state provider found above the
// page (each of its changes is a change of the page), the catalogue the texts come from, and the
// message bar, where each message shown also goes out as `messageShown`.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/common/messenger/qrk_messenger.h"
#include "app/screens/account/auth_texts.h"
#include "app/state/api_provider.h"

namespace velmora::account {

class AuthPageState : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  // The app-state provider found above the page (null: the page sends nothing).
  Q_PROPERTY(QObject* apiProvider READ apiProviderObject WRITE setApiProvider NOTIFY changed)
  Q_PROPERTY(bool hasProvider READ hasProvider NOTIFY changed)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)

 public:
  explicit AuthPageState(QObject* parent = nullptr);
  ~AuthPageState() override;

  QObject* apiProviderObject() const { return provider_.data(); }
  void setApiProvider(QObject* provider);
  state::ApiProvider* provider() const { return provider_.data(); }
  bool hasProvider() const { return provider_ != nullptr; }
  bool isLoading() const { return provider_ && provider_->isLoading(); }

  // The catalogue the texts come from; by default the page's own (tests give one).
  AuthTexts& texts() { return texts_; }

 signals:
  void changed();
  // Each message shown in the message bar, as it is shown.
  void messageShown(int level, const QString& text);

 protected:
  void set(QString& field, const QString& value);
  void showError(const QString& text);
  void showSuccess(const QString& text);
  void showInfo(const QString& text, int durationMs = common::QrkMessenger::kInfoMs);
  // A refused request: the reason the service gave, else `fallback`.
  static QString refusalText(const state::ApiProvider* provider, const QString& fallback);
  void showRefusal(const state::ApiProvider* provider, const QString& fallback) {
    showError(refusalText(provider, fallback));
  }
  // Once a request has ended: the catalogue to word its outcome in, or null when the page went
  // meanwhile (`self` is null) or has no catalogue, and nothing more is to be done.
  template <typename Page>
  static const AppLocalizations* outcomeTexts(const QPointer<Page>& self) {
    return self ? self->texts().catalogue() : nullptr;
  }

  QPointer<state::ApiProvider> provider_;
  AuthTexts texts_;

 private:
  QMetaObject::Connection providerConnection_;
};

}  // namespace velmora::account
