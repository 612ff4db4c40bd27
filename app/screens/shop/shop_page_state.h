// The shop tab's state: when the shop data is loaded and refreshed (first frame, return to the
// foreground, coming back to "/shop", the refresh button), the product cards with their texts,
// the bonus section's fold, the taps on products, membership and bonus cards, and the purchase
// flow around the checkout sheet (sign-in and guest checks, the checkout's arguments, and what
// follows a paid checkout). It keeps the sheets the page opens, which go with it.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <optional>
#include <vector>

#include "app/common/async/showing.h"
#include "app/common/messenger/qrk_messenger.h"
#include "app/l10n/l10n.h"
#include "app/state/api_provider.h"

namespace velmora::shop {

class ShopPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Set by the page: its provider, the catalogue the texts come from (the scope's `L10n`;
  // English without one) and where messages go (the app's message bar without one).
  Q_PROPERTY(velmora::state::ApiProvider* provider READ provider WRITE setProvider NOTIFY changed)
  Q_PROPERTY(L10n* catalogue READ catalogue WRITE setCatalogue NOTIFY changed)
  Q_PROPERTY(
      velmora::common::QrkMessenger* messenger READ messenger WRITE setMessenger NOTIFY changed)
  // The product grid's cards in display order, each with its texts: nameText, periodText,
  // badgeText, priceText, originalPriceText (shown when discounted), usdPriceText and
  // usdCompareAtText (empty for none). They follow the products, the language and the currency.
  Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
  // The bonus section's cards (title, chip, kind, ...) and the features every package gives,
  // in the catalogue's language.
  Q_PROPERTY(QVariantList bonusCards READ bonusCards NOTIFY changed)
  Q_PROPERTY(QStringList featureLines READ featureLines NOTIFY changed)
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(bool bonusSectionExpanded READ bonusSectionExpanded NOTIFY changed)
  // Moves on every rebuild the page asks for; bindings that read it re-evaluate.
  Q_PROPERTY(int revision READ revision NOTIFY changed)

 public:
  static constexpr int64_t kResumeThrottleMs = 30000;
  static constexpr int64_t kPurchaseThrottleMs = 1000;

  explicit ShopPageState(QObject* parent = nullptr);
  ~ShopPageState() override;

  state::ApiProvider* provider() const { return provider_; }
  void setProvider(state::ApiProvider* p);
  L10n* catalogue() const { return catalogue_; }
  void setCatalogue(L10n* catalogue);
  common::QrkMessenger* messenger() const;
  void setMessenger(common::QrkMessenger* messenger);
  QVariantList cards() const { return cards_; }
  QVariantList bonusCards() const { return bonusCards_; }
  QStringList featureLines() const;
  bool loaded() const { return loaded_; }
  bool bonusSectionExpanded() const { return bonusExpanded_; }
  int revision() const { return revision_; }
  const std::optional<QString>& lastUserKey() const { return lastUserKey_; }

  Q_INVOKABLE void loadAfterFirstFrame();
  // The shell keeps the page while another tab shows. Hidden, the state stops following the
  // app's return to the foreground and the locations, its sheets go and what it had started
  // (a purchase waiting on the guest's answer included) ends as it would with the page; shown
  // again, it starts over as a new state, its cards made anew (the page loads after it).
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

  // The purchase of `quantity` periods of `product` (the plan sheet's buy): stops with a message
  // for a signed-out visitor, asks a guest first (guestConfirmationRequested), else asks for the
  // checkout sheet (checkoutRequested).
  Q_INVOKABLE void purchase(const QVariantMap& product, int quantity);
  // The guest's answer: create an account (the registration page, then the checkout once the
  // account is no guest any more) or not.
  Q_INVOKABLE void continueAsRegistered();
  Q_INVOKABLE void dropPendingPurchase();
  bool hasPendingPurchase() const { return pending_.has_value(); }
  // The checkout sheet closed with `result` (none unless paid); `refused` when the service
  // refused the chosen method (the page then shows so). Lets the sheet go.
  Q_INVOKABLE void checkoutClosed(QObject* sheet, const QVariant& result, bool refused);

  // The sheets the page opens: kept until they close (release), and deleted with this state.
  Q_INVOKABLE void adoptSheet(QObject* sheet);
  Q_INVOKABLE void releaseSheet(QObject* sheet);
  int openSheetCount() const;

  // The purchase's first step: "" (stop), "guest" (ask the guest first) or "checkout".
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
  void guestConfirmationRequested();
  // Open the checkout sheet with these properties (checkoutArguments).
  void checkoutRequested(const QVariantMap& arguments);
  void methodRefused();

 private:
  void rebuild();
  common::ShowingGuard<ShopPageState> guard() { return {this, showings_}; }
  void followLifecycle();
  const AppLocalizations& texts() const;
  QVariantList makeCards() const;
  QVariantList makeBonusCards() const;
  void refreshCards();
  void dropSheets();

  struct PendingPurchase {
    QVariantMap product;
    int quantity = 1;
  };

  QPointer<state::ApiProvider> provider_;
  QPointer<L10n> catalogue_;
  QPointer<common::QrkMessenger> messenger_;
  QMetaObject::Connection providerChanged_;
  QMetaObject::Connection languageChanged_;
  QMetaObject::Connection currencyChanged_;
  std::vector<QPointer<QObject>> sheets_;
  bool hidden_ = false;
  common::Showings showings_;
  // From here on, every field starts over when the page is shown again.
  std::optional<PendingPurchase> pending_;
  QVariantList cards_;
  QVariantList bonusCards_;
  bool loaded_ = false;
  bool bonusExpanded_ = false;
  int revision_ = 0;
  std::optional<QString> lastUserKey_;
  std::optional<QString> lastLocation_;
  std::optional<int64_t> lastResumeRefreshMs_;
  QMetaObject::Connection lifecycle_;
};

}  // namespace velmora::shop
