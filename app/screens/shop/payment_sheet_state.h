// The checkout sheet's state machine: it creates the server order, offers the order's payment
// methods, creates the payment (with a processor card token for a card, and the applied promo
// code), shows the payment page as a QR code or opens it, polls the payment's status once per
// 15-second window, confirms the order, and ends with a result map; closing or retrying an
// unpaid checkout cancels its order on the server.
//
// Money stays in whole minor units. A paid order is never cancelled: before any cancellation the
// payment's status is asked once more. One status check runs at a time and the sheet completes
// once. The card fields live only in this object, are never logged and are wiped when the sheet
// closes.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/messenger/qrk_messenger.h"
#include "app/common/time/clock.h"
#include "app/l10n/l10n.h"
#include "app/screens/shop/card_rules.h"
#include "app/screens/shop/card_token_client.h"
#include "app/state/api_provider.h"

class AppLocalizations;

namespace velmora::shop {

class PaymentSheetState : public QObject {
  Q_OBJECT
  QML_ELEMENT

  // Set by the sheet before start(): the page's provider, the catalogue the texts come from (the
  // scope's `L10n`; English without one) and where messages go (the app's message bar without
  // one).
  Q_PROPERTY(velmora::state::ApiProvider* provider READ provider WRITE setProvider NOTIFY changed)
  Q_PROPERTY(L10n* catalogue READ catalogue WRITE setCatalogueObject NOTIFY changed)
  Q_PROPERTY(
      velmora::common::QrkMessenger* messenger READ messenger WRITE setMessenger NOTIFY changed)
  Q_PROPERTY(QVariantMap product READ product WRITE setProduct NOTIFY changed)
  // The amounts are whole minor units; doubles in QML, which has no 64-bit integer type.
  Q_PROPERTY(double amount READ amount WRITE setAmount NOTIFY changed)
  Q_PROPERTY(double balance READ balance WRITE setBalance NOTIFY changed)
  // False when `balance` is no wallet figure yet (no wallet load in this session): the sheet
  // then loads the wallet and takes its available balance.
  Q_PROPERTY(bool balanceKnown READ balanceKnown WRITE setBalanceKnown NOTIFY changed)
  Q_PROPERTY(int quantity READ quantity WRITE setQuantity NOTIFY changed)

  Q_PROPERTY(PaymentState paymentState READ paymentState NOTIFY changed)
  // The state's name as declared ("selectMethod", ..., "error"), for the views.
  Q_PROPERTY(QString stateName READ stateName NOTIFY changed)
  Q_PROPERTY(QString selectedMethod READ selectedMethod NOTIFY changed)
  Q_PROPERTY(QStringList paymentMethods READ paymentMethods NOTIFY changed)
  // One entry per offered method: id, enabled, loading, selected, and how its tile looks:
  // title, subtitle, glyph (a named icon, or none) or letter, accent colour, brands (the card
  // marks shown).
  Q_PROPERTY(QVariantList methodTiles READ methodTiles NOTIFY changed)
  // The header's title and the primary button's label for the current state.
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
  Q_PROPERTY(QString orderId READ orderIdText NOTIFY changed)
  Q_PROPERTY(QString redirectUrl READ redirectUrlText NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorTextShown NOTIFY changed)
  Q_PROPERTY(bool isClosing READ isClosing NOTIFY changed)
  Q_PROPERTY(bool isPaid READ isPaid NOTIFY changed)
  Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY changed)
  Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)
  Q_PROPERTY(bool closeEnabled READ closeEnabled NOTIFY changed)
  Q_PROPERTY(double cashbackAmount READ cashbackAmount NOTIFY changed)
  // The wallet's figures are being loaded for the balance tile.
  Q_PROPERTY(bool balanceLoading READ balanceLoading NOTIFY changed)
  // What the waiting pages add when status checks keep failing or the paid order could not be
  // confirmed yet; empty otherwise.
  Q_PROPERTY(QString checkNotice READ checkNotice NOTIFY changed)
  // The amount and the balance as money texts (never through a JavaScript number).
  Q_PROPERTY(QString amountText READ amountText NOTIFY changed)
  Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)

  Q_PROPERTY(QString cardType READ cardTypeText NOTIFY changed)
  Q_PROPERTY(int cvcMaxLength READ cvcMaxLength NOTIFY changed)
  Q_PROPERTY(bool cardNumberEmpty READ cardNumberEmpty NOTIFY changed)
  Q_PROPERTY(bool isCardNumberValid READ isCardNumberValid NOTIFY changed)
  Q_PROPERTY(bool isExpiryValid READ isExpiryValid NOTIFY changed)
  Q_PROPERTY(bool isCvcValid READ isCvcValid NOTIFY changed)

  Q_PROPERTY(QString promoText READ promoText NOTIFY changed)
  Q_PROPERTY(QString promoCode READ promoCodeText NOTIFY changed)
  Q_PROPERTY(int promoDiscount READ promoDiscountShown NOTIFY changed)
  Q_PROPERTY(QString promoError READ promoErrorText NOTIFY changed)
  Q_PROPERTY(bool promoApplying READ promoApplying NOTIFY changed)
  Q_PROPERTY(QString specialPromoCode READ specialPromoCode CONSTANT)

 public:
  enum class PaymentState {
    selectMethod,
    processing,
    cardInput,
    qrCode,
    redirecting,
    polling,
    success,
    error
  };
  Q_ENUM(PaymentState)

  static constexpr int64_t kPollIntervalSeconds = 15;
  static constexpr int kMaxChecks = 60;
  static constexpr int64_t kSuccessCloseMs = 1000;
  // Failed status checks in a row before the waiting pages say so.
  static constexpr int kFailedChecksNotice = 3;
  static const QStringList& knownMethods();
  static QString specialPromoCode();
  // ^(?:<special code>|[A-Z0-9]{8})$
  static bool promoCodeWellFormed(const QString& code);
  // Letters and digits only, upper case, at most 8 characters.
  static QString filterPromoInput(const QString& text);

  explicit PaymentSheetState(QObject* parent = nullptr);
  ~PaymentSheetState() override;

  void setProvider(state::ApiProvider* provider);
  L10n* catalogue() const { return catalogue_; }
  void setCatalogueObject(L10n* catalogue);
  common::QrkMessenger* messenger() const;
  void setMessenger(common::QrkMessenger* messenger);
  // For tests: the catalogue and the processor origin instead of the scope's and the build's;
  // `mobile` makes an http(s) payment page open in the browser.
  void setCatalogue(const AppLocalizations* l) { injectedCatalogue_ = l; }
  void setProcessorOrigin(const QString& origin);
  // Tests that drive the sheet through its view point every new sheet at the stand-in's
  // processor (a C++ seam only; the app always uses the build's origin).
  static void setProcessorOriginForTesting(const QString& origin);
  void setMobilePlatform(bool mobile) { mobile_ = mobile; }

  state::ApiProvider* provider() const { return provider_; }
  QVariantMap product() const { return product_; }
  void setProduct(const QVariantMap& p);
  qint64 amount() const { return amount_; }
  void setAmount(qint64 a);
  qint64 balance() const { return balance_; }
  void setBalance(qint64 b);
  bool balanceKnown() const { return balanceKnown_; }
  void setBalanceKnown(bool known);
  int quantity() const { return quantity_; }
  void setQuantity(int q);

  PaymentState paymentState() const { return state_; }
  QString stateName() const;
  QString selectedMethod() const { return selectedMethod_.value_or(QString()); }
  QStringList paymentMethods() const { return paymentMethods_; }
  QVariantList methodTiles() const;
  QString title() const;
  QString primaryLabel() const;
  Q_INVOKABLE bool methodEnabled(const QString& id) const;
  const std::optional<QString>& orderId() const { return orderId_; }
  QString orderIdText() const { return orderId_.value_or(QString()); }
  const std::optional<QString>& publishableKey() const { return publishableKey_; }
  const std::optional<int64_t>& paymentId() const { return paymentId_; }
  QString redirectUrlText() const { return redirectUrl_.value_or(QString()); }
  const std::optional<QString>& errorText() const { return errorText_; }
  QString errorTextShown() const;
  bool isClosing() const { return isClosing_; }
  bool isPaid() const { return isPaid_; }
  int pollCount() const { return pollCount_; }
  int secondsLeft() const { return secondsLeft_; }
  bool primaryEnabled() const;
  bool closeEnabled() const { return !isClosing_ && state_ != PaymentState::success; }
  // The cashback of an applied promo code of 1 to 99 percent, rounded once; 0 otherwise.
  qint64 cashbackAmount() const;
  bool isShown() const { return shown_; }
  bool balanceLoading() const { return balanceLoading_; }
  QString checkNotice() const;
  int failedChecks() const { return failedChecks_; }
  QString amountText() const;
  QString balanceText() const;

  CardType cardType() const { return cardType_; }
  QString cardTypeText() const { return cardTypeId(cardType_); }
  int cvcMaxLength() const { return shop::cvcMaxLength(cardType_); }
  bool cardNumberEmpty() const { return cardNumber_.isEmpty(); }
  bool isCardNumberValid() const { return isCardNumberValid_; }
  bool isExpiryValid() const { return isExpiryValid_; }
  bool isCvcValid() const { return isCvcValid_; }

  QString promoText() const { return promoText_; }
  QString promoCodeText() const { return promoCode_.value_or(QString()); }
  const std::optional<QString>& promoCode() const { return promoCode_; }
  const std::optional<int64_t>& promoDiscount() const { return promoDiscount_; }
  int promoDiscountShown() const { return int(promoDiscount_.value_or(0)); }
  QString promoErrorText() const { return promoError_.value_or(QString()); }
  bool promoApplying() const { return promoApplying_; }

  // ---- actions of the views ----
  Q_INVOKABLE void start();
  Q_INVOKABLE void selectMethod(const QString& id);
  Q_INVOKABLE void primaryAction();
  Q_INVOKABLE void closeSheet();
  // The field texts as the user edits them; each answers the text the field shows.
  Q_INVOKABLE QString editCardNumber(const QString& text, bool hasFocus);
  Q_INVOKABLE QString editExpiry(const QString& text, bool hasFocus);
  Q_INVOKABLE QString editCvc(const QString& text);
  Q_INVOKABLE QString editPromo(const QString& text);
  Q_INVOKABLE void applyPromoCode();
  Q_INVOKABLE void removePromoCode();
  // The sheet went away without a close (its view was destroyed): stop timers, wipe the card.
  Q_INVOKABLE void dispose();

  // ---- steps (public for tests) ----
  QCoro::Task<> createOrder();
  QCoro::Task<> createPayment(std::optional<QString> cardToken = std::nullopt);
  QCoro::Task<> payWithCard();
  QCoro::Task<std::optional<QString>> createCardToken();
  QCoro::Task<> checkPaymentStatus();
  QCoro::Task<> retryCheckout();
  QCoro::Task<> closeSheetAsync();
  QCoro::Task<> applyPromoCodeAsync();
  void onPollTick();
  void fail(const QString& message);
  // The result map the sheet closes with after a payment.
  QVariantMap resultMap() const;
  // Checks a number typed so far (the one test seam for the form's rules).
  void setCardFieldsForTesting(const QString& number, const QString& expiry, const QString& cvc);

 signals:
  void changed();
  // The sheet should close now, with this result (an invalid QVariant for none).
  void closeRequested(const QVariant& result);
  // The payment method was refused: the sheet closes and the page shows the refused-method
  // dialog.
  void methodNotAccepted();
  void focusExpiryRequested();
  void focusCvcRequested();

 private:
  const AppLocalizations& l10n() const;
  // How the tile of method `id` looks (the tile's entries besides its state).
  QVariantMap methodLook(const QString& id) const;
  std::optional<QString> token() const;
  void enter(PaymentState s);
  void startCreateOrder();
  void handleRedirect();
  void openRedirectUrl();
  void startPolling();
  void stopPolling();
  void completeSuccess();
  void resetCheckout();
  void requestClose(const QVariant& result);
  void wipeCardFields();
  void onCardNumberChanged();
  void onExpiryChanged(bool hasFocus);
  void onCvcChanged();
  // Asks the payment's status once more before a cancellation; true when it turned out paid
  // (the sheet then shows the paid state).
  QCoro::Task<bool> paidOnRecheck();
  // (error text or none, ok)
  QCoro::Task<std::pair<std::optional<QString>, bool>> cancelUnpaidOrder();
  QCoro::Task<bool> cancelOrderOnServer(QString order);
  QCoro::Task<> runCreateOrder();
  QCoro::Task<> runCreatePayment(std::optional<QString> cardToken);
  bool busy() const;
  // Called when order creation, payment creation or a status check ends: a close or retry that
  // waited for it goes on.
  void workEnded();
  // Runs `work` with the flag `running` raised; once it has ended (and the sheet is still there)
  // lowers the flag and reports the end of the work.
  QCoro::Task<> whileRunning(bool PaymentSheetState::*running, std::function<QCoro::Task<>()> work);
  QCoro::Task<> finishClose();
  QCoro::Task<> finishRetry();
  QCoro::Task<> runCheck();
  // Loads the wallet when its figures are not known yet, then takes its available balance.
  QCoro::Task<> loadBalance();
  // After an order request whose answer was lost: the orders read again, and whether one of them
  // is the order that request created (adopted then); none when the orders could not be read.
  QCoro::Task<std::optional<bool>> recoverLostOrder();
  // recoverLostOrder, with its outcome shown: true when that settled the sheet (the order was
  // found and taken over, its outcome is unknown and said so, or the sheet is gone), false when
  // no order was made and a new one may be asked for.
  QCoro::Task<bool> settleLostOrder(const AppLocalizations& l);
  // Confirms the paid order; false (the sheet keeps polling and says so) when that failed.
  QCoro::Task<bool> confirmPaidOrder();
  void notify() { emit changed(); }

  QPointer<state::ApiProvider> provider_;
  QPointer<L10n> catalogue_;
  QPointer<common::QrkMessenger> messenger_;
  QMetaObject::Connection languageChanged_;
  QMetaObject::Connection themeChanged_;
  const AppLocalizations* injectedCatalogue_ = nullptr;
  std::unique_ptr<CardTokenClient> cardClient_;
  QString processorOrigin_;
  bool mobile_ = false;

  QVariantMap product_;
  qint64 amount_ = 0, balance_ = 0;
  int quantity_ = 1;

  PaymentState state_ = PaymentState::selectMethod;
  std::optional<QString> selectedMethod_;
  QStringList paymentMethods_;
  std::optional<QString> orderId_;
  std::optional<QString> publishableKey_;
  std::optional<int64_t> paymentId_;
  std::optional<QString> redirectUrl_;
  std::optional<QString> errorText_;
  bool orderCreationRunning_ = false;
  bool paymentCreationRunning_ = false;
  bool isClosing_ = false;
  int closeFailures_ = 0;
  bool isPaid_ = false;
  bool completed_ = false;
  bool shown_ = false;
  bool started_ = false;
  std::unique_ptr<common::Timer> pollTimer_;
  std::unique_ptr<common::Timer> successTimer_;
  int pollCount_ = 0;
  int secondsLeft_ = 0;
  std::optional<int64_t> pollDeadlineMs_;  // monotonic
  bool checkInFlight_ = false;
  bool closeWaiting_ = false;
  bool retryWaiting_ = false;
  bool balanceKnown_ = true;
  bool balanceLoading_ = false;
  int failedChecks_ = 0;
  // The payment succeeded but its order is not confirmed yet.
  bool paymentSucceeded_ = false;
  bool confirmFailed_ = false;
  // The orders known before an order request whose answer was lost; while set, no new order is
  // asked for until the orders show whether that one was created.
  std::optional<QStringList> unsettledOrder_;

  QString cardNumber_, expiry_, cvc_;
  CardType cardType_ = CardType::unknown;
  bool isCardNumberValid_ = false, isExpiryValid_ = false, isCvcValid_ = false;

  QString promoText_;
  std::optional<QString> promoCode_;
  std::optional<int64_t> promoDiscount_;
  std::optional<QString> promoError_;
  bool promoApplying_ = false;
};

}  // namespace velmora::shop
