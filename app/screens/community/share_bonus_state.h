// The share-bonus sheet's state: the chosen target, the referral code and links of the share,
// the message, and the claim of the share bonus once a share happened. A share the user
// dismissed, or one that could not be made, claims nothing.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include "app/state/api_provider.h"

namespace velmora::community {

// What the share dialog's buttons do: copy through the host (the clipboard here when no host
// answers) or open a messenger's https address.
class ShareActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static ShareActions* create(QQmlEngine*, QJSEngine*);
  Q_INVOKABLE void copy(const QString& text);
  Q_INVOKABLE bool open(const QString& url);

 private:
  explicit ShareActions(QObject* parent = nullptr) : QObject(parent) {}
};

struct ReferralShareLinks {
  QString code, shortLink, webLink;
  QString shareLink() const { return shortLink.isEmpty() ? webLink : shortLink; }
};

class ShareBonusState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(velmora::state::ApiProvider* api READ api WRITE setApi NOTIFY changed)
  Q_PROPERTY(QVariantMap bonus READ bonus WRITE setBonus NOTIFY changed)
  Q_PROPERTY(int selected READ selected WRITE setSelected NOTIFY changed)
  // A share runs (the sheet may have closed): the sheet stays until `finished`.
  Q_PROPERTY(bool running READ running NOTIFY changed)

 public:
  // How the in-app share dialog ended.
  enum class Outcome { Shared, Dismissed, Failed };
  Q_ENUM(Outcome)

  explicit ShareBonusState(QObject* parent = nullptr) : QObject(parent) {}

  state::ApiProvider* api() const { return api_; }
  void setApi(state::ApiProvider* api) {
    api_ = api;
    emit changed();
  }
  QVariantMap bonus() const { return bonus_; }
  void setBonus(const QVariantMap& bonus) {
    bonus_ = bonus;
    emit changed();
  }
  int selected() const { return selected_; }
  void setSelected(int index) {
    if (index < 0 || index > 2 || index == selected_) return;
    selected_ = index;
    emit changed();
  }
  QString bonusName() const;
  bool running() const { return running_; }

  // The share button: loads the code and links, then shares through the chosen target.
  Q_INVOKABLE void share();
  // The in-app share dialog (target 0) closed: `shared` when the user copied or opened a target.
  Q_INVOKABLE void systemShareFinished(bool shared);

  static QCoro::Task<QString> loadShareReferralCode(QPointer<state::ApiProvider> provider);
  static QCoro::Task<ReferralShareLinks> buildShareLinks(QPointer<state::ApiProvider> provider,
                                                         QString code);
  QCoro::Task<> shareWith(int index);
  QCoro::Task<> claimShareBonus();

  // The messengers' share hosts (settings).
  static QString whatsAppHost();
  static QString telegramHost();

 signals:
  void changed();
  // Close the sheet (the share goes on without it).
  void closeRequested();
  // Open the in-app share dialog for `text` with these targets; the dialog answers through
  // systemShareFinished.
  void systemShareRequested(const QString& text, const QVariantList& targets);
  // The share has ended, claimed or not.
  void finished();

 private:
  QPointer<state::ApiProvider> api_;
  QVariantMap bonus_;
  int selected_ = 0;
  bool running_ = false;
  void setRunning(bool on);
  // Tells the shop, through the store, that a share happened.
  void markShared();
};

}  // namespace velmora::community
