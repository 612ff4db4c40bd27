// The wallet page and its withdrawal sheet: the balance, the transactions under a filter, the
// minimum check before the sheet opens, and the withdrawal request itself: one request per
// confirmation, the sheet kept open with every field as typed when it fails.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include "app/common/controls/curves.h"
#include "app/common/models/record_list_model.h"
#include "app/screens/shop/withdrawal_rules.h"
#include "app/state/api_provider.h"

namespace velmora::shop {

class WalletPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(velmora::state::ApiProvider* api READ api WRITE setApi NOTIFY changed)
  Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
  // The transactions that pass the filter, as shown: updated in place by identifier, so a
  // reload keeps the list's delegates and its scroll position.
  Q_PROPERTY(velmora::common::RecordListModel* transactions READ transactions CONSTANT)
  Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
  Q_PROPERTY(QString heldText READ heldText NOTIFY changed)
  Q_PROPERTY(QString availableText READ availableText NOTIFY changed)
  Q_PROPERTY(bool hasHeld READ hasHeld NOTIFY changed)
  Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
  // The page's opacity while it fades in (500 ms, ease in and out).
  Q_PROPERTY(qreal fade READ fade NOTIFY fadeChanged)

 public:
  static constexpr int64_t kFadeMs = 500;

  explicit WalletPageState(QObject* parent = nullptr);

  state::ApiProvider* api() const { return api_; }
  void setApi(state::ApiProvider* api);
  QString filter() const { return filter_; }
  void setFilter(const QString& filter);
  common::RecordListModel* transactions() const { return transactions_; }
  QString balanceText() const;
  QString heldText() const;
  QString availableText() const;
  bool hasHeld() const { return api_ && api_->heldBalance() > 0; }
  bool submitting() const { return submitting_; }
  qreal fade() const;

  Q_INVOKABLE void startFade();
  Q_INVOKABLE QJSValue refresh();
  // refresh() once the events queued now are handled (the page's first pass is done).
  Q_INVOKABLE void refreshLater();
  // The withdraw button: the checks before the sheet; emits openWithdrawal when it may open.
  Q_INVOKABLE void withdraw();
  // The sheet's confirmation with its six texts.
  Q_INVOKABLE void submitWithdrawal(const QStringList& texts);

  QCoro::Task<> refreshWallet();
  QCoro::Task<> onWithdraw(int64_t available);
  QCoro::Task<bool> sendWithdrawal(QStringList texts);

 signals:
  void changed();
  void openWithdrawal(qint64 amount, const QVariantMap& payout);
  // The request was accepted: the sheet closes.
  void withdrawalDone();
  void fadeChanged();

 private:
  void rebuildTransactions();
  // After a withdrawal whose answer was lost: the wallet read again, and whether it shows a
  // withdrawal that was not there before the request (none when the wallet could not be read).
  QCoro::Task<std::optional<bool>> withdrawalLanded();

  QPointer<state::ApiProvider> api_;
  QMetaObject::Connection apiConnection_;
  QString filter_ = QStringLiteral("all");
  bool submitting_ = false;
  common::RecordListModel* transactions_;
  common::ProgressDriver fadeDriver_{kFadeMs};
  // The withdrawal transactions known before the last request whose answer was lost; while set,
  // the next confirmation first looks whether that request went through.
  std::optional<QStringList> unsettledWithdrawal_;
};

// What the withdrawal form asks for the selected currency, in the app's language (all empty
// without a currency).
class WithdrawalForm {
  Q_GADGET
  QML_VALUE_TYPE(withdrawalForm)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QString help MEMBER help)
  Q_PROPERTY(QString extraHelp MEMBER extraHelp)
  Q_PROPERTY(QString nameHint MEMBER nameHint)
  // One label and one hint per account field (one to three).
  Q_PROPERTY(QStringList accountLabels MEMBER accountLabels)
  Q_PROPERTY(QStringList accountHints MEMBER accountHints)
  Q_PROPERTY(bool needsAddress MEMBER needsAddress)
  Q_PROPERTY(bool needsCityAndPostal MEMBER needsCityAndPostal)
  Q_PROPERTY(QString postalLabel MEMBER postalLabel)
  Q_PROPERTY(QString postalHint MEMBER postalHint)
  Q_PROPERTY(bool hasSecondPostal MEMBER hasSecondPostal)
  Q_PROPERTY(QString secondPostalLabel MEMBER secondPostalLabel)
  Q_PROPERTY(QString secondPostalHint MEMBER secondPostalHint)
 public:
  QString label, help, extraHelp, nameHint;
  QStringList accountLabels, accountHints;
  bool needsAddress = false;
  bool needsCityAndPostal = false;
  QString postalLabel, postalHint;
  bool hasSecondPostal = false;
  QString secondPostalLabel, secondPostalHint;
};

// The withdrawal's figures as shown: the amount, the fees and the estimate received.
class WithdrawalSummary {
  Q_GADGET
  QML_VALUE_TYPE(withdrawalSummary)
  Q_PROPERTY(QString balance MEMBER balance)
  Q_PROPERTY(QString fee MEMBER fee)
  Q_PROPERTY(QString feePercent MEMBER feePercent)
  Q_PROPERTY(QString received MEMBER received)
 public:
  QString balance, fee, feePercent, received;
};

// The withdrawal sheet's currency choice, form texts and summary.
class WithdrawalSheetState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Whole minor units; a double in QML, which has no 64-bit integer type.
  Q_PROPERTY(double amount READ amount WRITE setAmount NOTIFY changed)
  Q_PROPERTY(QVariantMap payout READ payout WRITE setPayout NOTIFY changed)
  Q_PROPERTY(QVariantList currencies READ currencies NOTIFY changed)
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
  Q_PROPERTY(bool supported READ supported NOTIFY changed)
  Q_PROPERTY(velmora::shop::WithdrawalForm rules READ rules NOTIFY changed)
  Q_PROPERTY(velmora::shop::WithdrawalSummary summary READ summary NOTIFY changed)

 public:
  explicit WithdrawalSheetState(QObject* parent = nullptr) : QObject(parent) {}

  qint64 amount() const { return amount_; }
  void setAmount(qint64 amount);
  QVariantMap payout() const { return payoutVariant_; }
  void setPayout(const QVariantMap& payout);
  QVariantList currencies() const;
  QString code() const { return selected_ ? selected_->code : QString(); }
  void setCode(const QString& code);
  bool supported() const;
  WithdrawalForm rules() const;
  WithdrawalSummary summary() const;

  Q_INVOKABLE QVariantMap validate(const QVariantMap& fields) const;
  // The messages of `errors` that still hold for `fields`: a field that has become valid loses
  // its message at once; a field that was not flagged gets none before the next submit.
  Q_INVOKABLE QVariantMap settleErrors(const QVariantMap& errors, const QVariantMap& fields) const;
  Q_INVOKABLE bool isComplete(const QVariantMap& fields) const;
  Q_INVOKABLE QStringList requestTexts(const QVariantMap& fields) const;

 signals:
  void changed();

 private:
  qint64 amount_ = 0;
  QVariantMap payoutVariant_;
  common::Json payout_ = common::Json::object();
  CurrencySetup setup_ = setupCurrencies(common::Json::object());
  const WithdrawalCurrencyRules* selected_ = setup_.selected;
};

// The orders page: the summary, the filter chips with their counts, what the order area shows
// (a spinner, the error, the list or the empty view), one row per order for a list view that
// makes only the cards on screen, and the cards' entrance (a 1200 ms run, staggered by index).
class OrdersPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(velmora::state::ApiProvider* api READ api WRITE setApi NOTIFY changed)
  // The listed orders as shown, updated in place by identifier like the transactions.
  Q_PROPERTY(velmora::common::RecordListModel* orders READ orders CONSTANT)
  Q_PROPERTY(bool hasApi READ hasApi NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  // "spinner", "error", "list" or "empty": the first that applies.
  Q_PROPERTY(QString area READ area NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
  Q_PROPERTY(int totalOrders READ totalOrders NOTIFY changed)
  Q_PROPERTY(QString totalSpent READ totalSpent NOTIFY changed)
  Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
  Q_PROPERTY(qreal listProgress READ listProgress NOTIFY listProgressChanged)

 public:
  static constexpr int64_t kListEntranceMs = 1200;
  // What a figure that is not known yet reads (never a made-up zero).
  static QString unknownFigure();

  explicit OrdersPageState(QObject* parent = nullptr);

  state::ApiProvider* api() const { return api_; }
  void setApi(state::ApiProvider* api);
  common::RecordListModel* orders() const { return orders_; }
  bool hasApi() const { return api_ != nullptr; }
  bool loading() const;
  QString errorText() const;
  QString area() const;
  QString emptyText() const;
  int totalOrders() const;
  QString totalSpent() const;
  QVariantList chips() const;
  qreal listProgress() const { return listDriver_.value(); }

  // The opacity of the card at `index` at list progress `progress` (its shift down is
  // 20 x (1 - reveal)).
  Q_INVOKABLE static qreal revealAt(int index, qreal progress);
  // Runs the list entrance once; later calls change nothing.
  Q_INVOKABLE void startListEntrance();

  Q_INVOKABLE QJSValue refresh();
  // refresh() then startListEntrance() once the events queued now are handled (the page's
  // first pass is done).
  Q_INVOKABLE void startLater();
  Q_INVOKABLE void retry();
  Q_INVOKABLE void cancel(const QString& orderId);
  QCoro::Task<> refreshOrders();
  QCoro::Task<> cancelOrder(QString orderId);

 signals:
  void changed();
  void listProgressChanged();

 private:
  common::Json entries() const;
  void rebuildOrders();

  QPointer<state::ApiProvider> api_;
  QMetaObject::Connection apiConnection_;
  common::RecordListModel* orders_;
  common::ProgressDriver listDriver_{kListEntranceMs};
  bool listStarted_ = false;
};

}  // namespace velmora::shop
