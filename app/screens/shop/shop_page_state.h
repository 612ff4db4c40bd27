// The shop tab's state: when the shop data is loaded and refreshed (first frame, return to the
// foreground, coming back to "/shop", the refresh button), the bonus section's fold, the taps on
// products, membership and bonus cards, and the purchase flow around the checkout sheet (sign-in
// and guest checks, the checkout's arguments, and what follows a paid checkout).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <optional>

#include "app/common/async/showing.h"

namespace velmora::state {
class ApiProvider;
}

namespace velmora::shop {

// Set by the share-bonus sheet after a completed share; the shop's next resume clears it and
// reloads the bonuses once.
bool& bonusShareDone();

class ShopPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* view READ view WRITE setView NOTIFY changed)
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(bool bonusSectionExpanded READ bonusSectionExpanded NOTIFY changed)
  // Moves on every rebuild the page asks for; bindings that read it re-evaluate.
  Q_PROPERTY(int revision READ revision NOTIFY changed)

 public:
  static constexpr int64_t kResumeThrottleMs = 30000;
  static constexpr int64_t kPurchaseThrottleMs = 1000;

  explicit ShopPageState(QObject* parent = nullptr);
  ~ShopPageState() override;

  void setProvider(state::ApiProvider* p) { injectedProvider_ = p; }

  QObject* view() const { return view_; }
  void setView(QObject* v);
  bool loaded() const { return loaded_; }
  bool bonusSectionExpanded() const { return bonusExpanded_; }
  int revision() const { return revision_; }
  const std::optional<QString>& lastUserKey() const { return lastUserKey_; }

  Q_INVOKABLE void loadAfterFirstFrame();
  // The shell keeps the page while another tab shows. Hidden, the state stops following the
  // app's return to the foreground and the locations, and what it had started ends as it would
  // with the page; shown again, it starts over as a new state (the page loads after it).
  Q_INVOKABLE void hidden();
  Q_INVOKABLE void shown();
  Q_INVOKABLE void handleShopResume();
  Q_INVOKABLE void onRouteChanged(const QString& location);
  Q_INVOKABLE QJSValue manualRefresh();
  Q_INVOKABLE void toggleBonusSection();

  // Card taps: true when the plan sheet should open for the card.
  Q_INVOKABLE bool onProductCardTap(const QVariantMap& card);
  // The display entry the plan sheet opens with on renew / trial upgrade; empty for nothing.
  Q_INVOKABLE QVariantMap renewMembership();
  Q_INVOKABLE QVariantMap onTrialUpgrade();
  // A signed-in tap on an available bonus: "share" (the share bonus), "claim" (claimed here),
  // or "" (refused).
  Q_INVOKABLE QString onBonusCardTap(const QString& name);
  Q_INVOKABLE void onGuestBonusCardTap(const QString& name);

  // The purchase: "" (stop), "guest" (ask the guest first) or "checkout".
  Q_INVOKABLE QString beginPurchase(const QVariantMap& product, int quantity);
  Q_INVOKABLE bool isGuest() const;
  // {product (with "quantity"), amount, balance, quantity}; amount = unit price x quantity.
  Q_INVOKABLE QVariantMap checkoutArguments(const QVariantMap& product, int quantity) const;
  // After the checkout sheet closed: a promise of whether a payment succeeded.
  Q_INVOKABLE QJSValue finishPurchase(const QVariant& result);
  Q_INVOKABLE void purchaseFailed();

  QCoro::Task<> refreshShopOnResume(bool sub = false);
  QCoro::Task<bool> finishPurchaseAsync(QVariant result);
  QCoro::Task<> claimBonusFromCard(QString name);

 signals:
  void changed();

 private:
  state::ApiProvider* provider() const;
  void rebuild();
  common::ShowingGuard<ShopPageState> guard() { return {this, showings_}; }
  void followLifecycle();

  QPointer<QObject> view_;
  state::ApiProvider* injectedProvider_ = nullptr;
  bool hidden_ = false;
  common::Showings showings_;
  // From here on, every field starts over when the page is shown again.
  bool loaded_ = false;
  bool bonusExpanded_ = false;
  int revision_ = 0;
  std::optional<QString> lastUserKey_;
  std::optional<QString> lastLocation_;
  std::optional<int64_t> lastResumeRefreshMs_;
  QMetaObject::Connection lifecycle_;
};

}  // namespace velmora::shop
