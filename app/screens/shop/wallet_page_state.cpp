/*
 * Turns the API provider's wallet and order records into display-ready rows and texts, and runs
 * the refresh, withdrawal and cancel requests behind them. Both page states follow the provider's
 * changed signal: they rebuild their row model first, then emit their own changed so bindings read
 * fresh values. A withdrawal passes through three stages: withdraw() checks login, fees and the
 * minimum, the sheet state turns typed fields into six texts, and sendWithdrawal() sends them.
 * Coroutines hold the page and the provider through QPointer, because either may be destroyed
 * while a request is pending.
 */
#include "app/screens/shop/wallet_page_state.h"

#include <QJSEngine>
#include <algorithm>

#include "app/api/models/models.h"
#include "app/api/request_guard.h"
#include "app/api/service/commerce.h"
#include "app/common/async/js_promise.h"
#include "app/common/async/spawn.h"
#include "app/common/format/relative_time.h"
#include "app/common/messenger/qrk_messenger.h"
#include "app/common/time/clock.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/screens/shop/product_helper.h"
#include "app/screens/shop/wallet_orders_rules.h"

namespace velmora::shop {

using common::Json;

namespace {
// Runs the task whether or not the owner belongs to a QML engine. With an engine the caller gets a
// promise for it; without one the task is spawned under the name in what and the result is an
// undefined value.
QJSValue promiseOf(QObject* owner, QCoro::Task<> task, const char* what) {
  QJSEngine* engine = qjsEngine(owner);
  if (engine == nullptr) {
    common::spawn(std::move(task), QString::fromLatin1(what));
    return {};
  }
  return common::toJsPromise(engine, std::move(task));
}
}  // namespace

// ---- wallet ----

namespace {
// The fields a transaction row shows, besides the record's own keys.
const QStringList kTransactionFields = {
    QStringLiteral("id"),        QStringLiteral("title"),        QStringLiteral("amountText"),
    QStringLiteral("colour"),    QStringLiteral("icon"),         QStringLiteral("when"),
    QStringLiteral("typeTitle"), QStringLiteral("absoluteText"), QStringLiteral("positive"),
    QStringLiteral("created_at")};

std::string textOf(const Json& t, const char* key) {
  // A missing key, a null or a number all read as an empty text, so callers need no type check of
  // their own.
  return t.contains(key) && t[key].is_string() ? t[key].get<std::string>() : std::string();
}
}  // namespace

WalletPageState::WalletPageState(QObject* parent)
    : QObject(parent),
      transactions_(new common::RecordListModel(kTransactionFields, QStringLiteral("id"), this)) {
  // The driver only advances a number; this hook turns each tick into the signal that makes QML
  // read fade() again.
  fadeDriver_.onTick = [this] { emit fadeChanged(); };
}

qreal WalletPageState::fade() const {
  // The driver's raw progress is eased here, on reading, so the driver itself knows nothing of the
  // curve. The curve is static because it is the same for every page and every tick.
  static const common::CubicCurve easeInOut{0.42, 0, 0.58, 1};
  return easeInOut.transform(fadeDriver_.value());
}

void WalletPageState::startFade() {
  fadeDriver_.forward([this] { emit fadeChanged(); });
}

void WalletPageState::setApi(state::ApiProvider* api) {
  if (api_ == api) return;
  // The old provider is disconnected before the pointer is replaced; otherwise its later changes
  // would still rebuild this page's rows.
  if (apiConnection_) disconnect(apiConnection_);
  api_ = api;
  if (api_)
    apiConnection_ = connect(api_, &state::ApiProvider::changed, this, [this] {
      // The rows are rebuilt before the signal goes out, so a handler of changed finds the list
      // and the balance texts in step.
      rebuildTransactions();
      emit changed();
    });
  // The new provider may already hold data and need not signal again, so the rows are filled now.
  // A null provider empties the list.
  rebuildTransactions();
  emit changed();
}

void WalletPageState::setFilter(const QString& filter) {
  // Setting the current filter again does nothing, which spares a rebuild and keeps a two-way
  // binding from looping.
  if (filter == filter_) return;
  filter_ = filter;
  rebuildTransactions();
  emit changed();
}

void WalletPageState::rebuildTransactions() {
  Json rows = Json::array();
  if (api_) {
    const AppLocalizations& l = localizationsFor(this);
    // Without a products model the titles are worked out against an empty list, so the
    // transactions still show before the catalogue is there.
    const Json products = api_->productsModel() ? api_->productsModel()->records() : Json::array();
    for (const Json& t : api_->walletTransactions()) {
      if (!t.is_object() || !passesTransactionFilter(t, filter_)) continue;
      // The row starts as a copy of the record, so its own keys, the id the model matches rows by
      // among them, stay beside the display fields added below.
      Json row = t;
      const int64_t amount = signedAmount(t);
      row["title"] = transactionTitle(l, t, products).toStdString();
      row["amountText"] = transactionAmountText(t).toStdString();
      row["colour"] = transactionColor(t).name(QColor::HexArgb).toStdString();
      row["icon"] = transactionIcon(t);
      row["when"] =
          common::formatRelativeTime(QString::fromStdString(textOf(t, "created_at"))).toStdString();
      row["typeTitle"] = reasonTitle(l, QString::fromStdString(textOf(t, "reason"))).toStdString();
      // The sign is dropped here and kept in "positive": amounts of -1250 and 1250 give the same
      // text, and only the second is positive. Zero counts as not positive.
      row["absoluteText"] = formatMoney(std::llabs(amount)).toStdString();
      row["positive"] = amount > 0;
      rows.push_back(std::move(row));
    }
  }
  // Runs without a provider too, with an empty array, so rows of a former provider do not linger.
  transactions_->setRecords(rows);
}

QString WalletPageState::balanceText() const { return formatMoney(api_ ? api_->balance() : 0); }
QString WalletPageState::heldText() const { return formatMoney(api_ ? api_->heldBalance() : 0); }
QString WalletPageState::availableText() const {
  return formatMoney(api_ ? api_->availableBalance() : 0);
}

QJSValue WalletPageState::refresh() { return promiseOf(this, refreshWallet(), "[Wallet] refresh"); }

// The call is queued with this object as its context, so Qt drops it if the page is destroyed
// before the event loop gets to it.
void WalletPageState::refreshLater() {
  QMetaObject::invokeMethod(
      this, [this] { refresh(); }, Qt::QueuedConnection);
}

QCoro::Task<> WalletPageState::refreshWallet() {
  QPointer<state::ApiProvider> api(api_);
  if (api.isNull() || !api->isLoggedIn()) co_return;
  // QCoro tasks start when they are called, so both loads are under way before the first await and
  // the wait is about that of the slower one.
  auto wallet = api->loadWallet();
  auto stats = api->loadCommissionStats();
  co_await wallet;
  co_await stats;
}

void WalletPageState::withdraw() {
  // The available balance is read at the press and passed along; the minimum check and the sheet
  // both use this figure, even if the wallet changes while the fees load.
  common::spawn(onWithdraw(api_ ? api_->availableBalance() : 0),
                QStringLiteral("[Wallet] withdraw"));
}

QCoro::Task<> WalletPageState::onWithdraw(int64_t available) {
  QPointer<WalletPageState> self(this);
  QPointer<state::ApiProvider> api(api_);
  const AppLocalizations& l = localizationsFor(this);
  if (api.isNull() || !api->isLoggedIn()) {
    common::QrkMessenger::instance()->showErrorMessage(this, l.pleaseLoginToContinue());
    co_return;
  }
  // The fee settings arrive with the commission stats, so they are loaded on demand here. If they
  // are still empty afterwards, the sheet stays closed, since it could not work out the fees.
  if (api->payoutConfig().empty()) {
    auto loading = api->loadCommissionStats();
    co_await loading;
    if (self.isNull() || api.isNull()) co_return;
  }
  const Json payout = api->payoutConfig();
  if (payout.empty()) {
    common::QrkMessenger::instance()->showErrorMessage(this, l.withdrawalFeeInfoUnavailable());
    co_return;
  }
  const int64_t minimum = minorOf(payout, "min_withdraw_config", 50000);
  // Having exactly the minimum is enough: with a minimum of 50000 minor units, 49999 is refused
  // and 50000 opens the sheet.
  if (available < minimum) {
    common::QrkMessenger::instance()->showErrorMessage(
        this, l.minimumWithdrawalBalance() + QStringLiteral(": ") + formatMoney(minimum));
    co_return;
  }
  emit openWithdrawal(available, common::jsonToVariant(payout).toMap());
}

void WalletPageState::submitWithdrawal(const QStringList& texts) {
  // The page and the texts are parameters of the lambda, not captures. A coroutine copies its
  // parameters into its own frame, while captures live in the lambda object, which is gone at the
  // end of this statement although the request is still running.
  common::spawn(
      [](QPointer<WalletPageState> self, QStringList texts) -> QCoro::Task<> {
        if (self.isNull()) co_return;
        auto sending = self->sendWithdrawal(texts);
        co_await sending;
      }(this, texts),
      QStringLiteral("[Wallet] submit"));
}

namespace {
// The identifiers of the wallet's withdrawal transactions.
QStringList withdrawalIds(const Json& transactions) {
  QStringList ids;
  // The reason is compared in lower case, so "Withdrawal" and "withdrawal" both count.
  for (const Json& t : transactions)
    if (QString::fromStdString(textOf(t, "reason")).toLower() == QLatin1String("withdrawal"))
      ids << QString::fromStdString(textOf(t, "id"));
  return ids;
}

// An answer that may have come after the service acted: lost on the way, timed out, or a
// failure of the service itself (a refusal says it did nothing).
bool mayHaveActed(int64_t code) { return code == -1 || code == 408 || code >= 500; }
}  // namespace

QCoro::Task<std::optional<bool>> WalletPageState::withdrawalLanded() {
  QPointer<WalletPageState> self(this);
  QPointer<state::ApiProvider> api(api_);
  if (api.isNull() || !unsettledWithdrawal_) co_return std::nullopt;
  // The count must be read before the load starts. If it has not moved afterwards, the wallet was
  // not read anew, and the old transactions say nothing about the lost request, so the answer is
  // "unknown" rather than "no".
  const uint64_t before = api->walletLoads();
  auto loading = api->loadWallet();
  co_await loading;
  if (self.isNull() || api.isNull() || api->walletLoads() == before) co_return std::nullopt;
  // One unfamiliar identifier is proof enough: with w1 and w2 known before, a wallet of w1, w2 and
  // w3 gives true, and one of w1 and w2 gives false.
  for (const QString& id : withdrawalIds(api->walletTransactions()))
    if (!unsettledWithdrawal_->contains(id)) co_return true;
  co_return false;
}

// Returns true only when the withdrawal is known to have gone through. False covers a refusal as
// well as an unknown outcome; in the unknown case unsettledWithdrawal_ stays set, so the next
// confirmation checks the wallet first.
QCoro::Task<bool> WalletPageState::sendWithdrawal(QStringList texts) {
  QPointer<WalletPageState> self(this);
  QPointer<state::ApiProvider> api(api_);
  const AppLocalizations& l = localizationsFor(this);
  // A withdrawal moves money: one request per confirmation, never repeated by itself.
  if (submitting_ || texts.size() != 6) co_return false;
  if (api.isNull()) {
    common::QrkMessenger::instance()->showErrorMessage(this, l.serviceUnavailable());
    co_return false;
  }
  const auto token = api->authToken();
  if (!token) {
    common::QrkMessenger::instance()->showErrorMessage(this, l.pleaseLoginToContinue());
    co_return false;
  }
  // Set before the first await, so a second confirmation arriving while this one waits is turned
  // away by the check above. From here on, each exit with the page alive must go through finish,
  // or the page would stay in its submitting state.
  submitting_ = true;
  emit changed();
  // Ends the attempt in one of three ways: true clears the unsettled record, closes the sheet and
  // reloads the wallet; false only releases the page and leaves any message to the caller; no
  // value reports an unknown outcome and keeps the record. It uses this, so it may be called only
  // after self has been checked following an await.
  auto finish = [this, &l](std::optional<bool> landed) {
    submitting_ = false;
    emit changed();
    if (landed && *landed) {
      unsettledWithdrawal_.reset();
      emit withdrawalDone();
      common::QrkMessenger::instance()->showSuccessMessage(nullptr, l.withdrawalRequestSubmitted());
      common::spawn(refreshWallet(), QStringLiteral("[Wallet] refresh"));
      return true;
    }
    if (!landed)
      common::QrkMessenger::instance()->showErrorMessage(this, l.withdrawalOutcomeUnknown());
    return false;
  };
  // The last request's answer was lost: it may have paid out. Look before sending another.
  if (unsettledWithdrawal_) {
    auto looking = withdrawalLanded();
    const std::optional<bool> landed = co_await looking;
    if (self.isNull()) co_return false;
    // Only a definite "no" goes on to send. If the earlier request did land, this confirmation is
    // reported as done and nothing more is sent; if that is unknown, nothing is sent either.
    if (!landed || *landed) co_return finish(landed);
    unsettledWithdrawal_.reset();
  }
  // Taken before the request goes out: a snapshot taken later could already contain the new
  // withdrawal, which would then pass for an old one.
  const QStringList known = withdrawalIds(api->walletTransactions());
  // The size check at the top makes these six indexes valid. Their order is that of the list from
  // requestTexts().
  api::WithdrawalRequest request{texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]};
  // The provider is held weakly and checked when the body runs, which may be later than this line.
  std::function<QCoro::Task<Json>()> body = [api, token, request]() -> QCoro::Task<Json> {
    if (api.isNull()) throw std::runtime_error("the provider is gone");
    api::CommerceRequests requests(api->apiService().client());
    auto sending = requests.withdraw(token, request);
    co_return co_await sending;
  };
  auto guarded = api::runTimedRequest<Json>(body, this, true);
  const auto result = co_await guarded;
  if (self.isNull()) co_return false;
  // result.ok only says that an answer came back; the service's verdict is its code, where 0 is
  // success. An answer without a code becomes -1 and is treated like a lost one.
  const int64_t code = result.ok ? result.data->value("code", int64_t(-1)) : -1;
  if (result.ok && code == 0) co_return finish(true);
  // A 503 or a 408 leads to a look at the wallet, while a 400 is a plain refusal and goes straight
  // to the service's message below.
  if (!result.ok || mayHaveActed(code)) {
    // No answer, or one that may have come after the payout: the wallet tells what happened.
    // (A request that did not complete has had its message from the guard.)
    unsettledWithdrawal_ = known;
    auto looking = withdrawalLanded();
    const std::optional<bool> landed = co_await looking;
    if (self.isNull()) co_return false;
    if (!landed || *landed) co_return finish(landed);
    // The wallet was read and shows no new withdrawal, so the matter is settled and the next
    // confirmation may send at once.
    unsettledWithdrawal_.reset();
    if (!result.ok) co_return finish(false);
  }
  // Releases the page without a message, since the service's own text follows. The data can be
  // read here because a request that did not complete has already returned above.
  finish(false);
  const std::string message = result.data->value("message", std::string());
  common::QrkMessenger::instance()->showErrorMessage(
      this, message.empty() ? l.somethingWentWrong() : QString::fromStdString(message));
  co_return false;
}

// ---- withdrawal sheet ----

void WithdrawalSheetState::setAmount(qint64 amount) {
  amount_ = amount;
  emit changed();
}

void WithdrawalSheetState::setPayout(const QVariantMap& payout) {
  payoutVariant_ = payout;
  payout_ = common::variantToJson(payout);
  // The currencies depend on the payout, so a new payout replaces the whole setup. The selection
  // has to follow in the same step, as it points to a rule of the setup; a choice made under the
  // earlier payout is dropped.
  setup_ = setupCurrencies(payout_);
  selected_ = setup_.selected;
  emit changed();
}

QVariantList WithdrawalSheetState::currencies() const {
  QVariantList out;
  for (const auto* s : setup_.ordered)
    out << QVariantMap{{QStringLiteral("code"), s->code},
                       {QStringLiteral("label"), s->code + QStringLiteral(" - ") + s->name}};
  return out;
}

// A code that is not on offer leaves the selection as it is, and choosing the current one again
// emits nothing.
void WithdrawalSheetState::setCode(const QString& code) {
  for (const auto* s : setup_.ordered)
    if (s->code == code && s != selected_) {
      selected_ = s;
      emit changed();
    }
}

bool WithdrawalSheetState::supported() const {
  return selected_ && setup_.supported.count(selected_->code) > 0;
}

WithdrawalForm WithdrawalSheetState::rules() const {
  WithdrawalForm out;
  if (!selected_) return out;
  const AppLocalizations& l = localizationsFor(this);
  for (const auto& a : selected_->accounts) {
    out.accountLabels << fieldLabel(l, a.key);
    out.accountHints << fieldHint(l, a.hintKey);
  }
  // Built just like the labels in currencies(), so the form's heading matches the entry that was
  // picked.
  out.label = selected_->code + QStringLiteral(" - ") + selected_->name;
  out.needsAddress = selected_->needsAddress;
  out.needsCityAndPostal = selected_->needsCityAndPostal;
  out.postalLabel = fieldLabel(l, selected_->postal.key);
  out.postalHint = fieldHint(l, selected_->postal.hintKey);
  out.hasSecondPostal = selected_->secondPostal.has_value();
  // Without a second postal field its label and hint stay empty, and hasSecondPostal tells the
  // form to leave it out.
  if (selected_->secondPostal) {
    out.secondPostalLabel = fieldLabel(l, selected_->secondPostal->key);
    out.secondPostalHint = fieldHint(l, selected_->secondPostal->hintKey);
  }
  out.help = helpText(l, selected_->code);
  out.extraHelp = selected_->code == QLatin1String("HKD") ? l.commonHkBankCodes() : QString();
  out.nameHint =
      selected_->code == QLatin1String("CNY") ? l.enterNamePinyin() : l.enterAccountHolderName();
  return out;
}

// Worked out anew on each read from the amount, the payout and the selected code, so there is no
// stored figure to keep up to date when one of them changes.
WithdrawalSummary WithdrawalSheetState::summary() const {
  const WithdrawalFigures f = withdrawalFigures(amount_, payout_, code());
  WithdrawalSummary out;
  out.balance = formatMoney(f.amount);
  out.fee = QStringLiteral("- ") + formatMoney(f.fee);
  out.feePercent = QString::number(f.feePercent) + QStringLiteral("%");
  out.received = QStringLiteral("\u2248 ") + formatMinorUnits(QString(), f.receivedMinor) +
                 QStringLiteral(" AUD");
  return out;
}

// Without a currency the result is empty, which here does not mean the form is ready: isComplete()
// is false then, and requestTexts() gives an empty list, which sendWithdrawal() refuses because it
// needs six texts.
QVariantMap WithdrawalSheetState::validate(const QVariantMap& fields) const {
  return selected_ ? validateWithdrawal(localizationsFor(this), *selected_, fields) : QVariantMap{};
}

QVariantMap WithdrawalSheetState::settleErrors(const QVariantMap& errors,
                                               const QVariantMap& fields) const {
  const QVariantMap now = validate(fields);
  QVariantMap out;
  for (auto it = errors.cbegin(); it != errors.cend(); ++it)
    if (now.contains(it.key())) out.insert(it.key(), now.value(it.key()));
  return out;
}

bool WithdrawalSheetState::isComplete(const QVariantMap& fields) const {
  return selected_ && isWithdrawalComplete(*selected_, fields);
}

QStringList WithdrawalSheetState::requestTexts(const QVariantMap& fields) const {
  return selected_ ? withdrawalRequestTexts(*selected_, fields) : QStringList{};
}

// ---- orders ----

QString OrdersPageState::unknownFigure() { return QStringLiteral("\u2014"); }

OrdersPageState::OrdersPageState(QObject* parent)
    : QObject(parent),
      orders_(new common::RecordListModel(
          {QStringLiteral("id"), QStringLiteral("productName"), QStringLiteral("amountText"),
           QStringLiteral("statusLabel"), QStringLiteral("statusIcon"), QStringLiteral("styled"),
           QStringLiteral("statusKey"), QStringLiteral("statusColour"), QStringLiteral("when"),
           QStringLiteral("createdText"), QStringLiteral("cancellable")},
          QStringLiteral("id"), this)) {
  listDriver_.onTick = [this] { emit listProgressChanged(); };
}

void OrdersPageState::setApi(state::ApiProvider* api) {
  if (api_ == api) return;
  if (apiConnection_) disconnect(apiConnection_);
  api_ = api;
  if (api_)
    apiConnection_ = connect(api_, &state::ApiProvider::changed, this, [this] {
      rebuildOrders();
      emit changed();
    });
  rebuildOrders();
  emit changed();
}

Json OrdersPageState::entries() const {
  if (!api_ || !api_->productsModel()) return Json::array();
  // Orders are matched against the catalogue in its display form, so the raw records are converted
  // first; with no catalogue yet the result is an empty array.
  const Json& products = api_->productsModel()->records();
  return products.empty() ? Json::array() : ProductHelper::buildDisplayProducts(products);
}

namespace {
// The details' "Created": the age of the creation time read as the service wrote it, a text
// without a zone counting as local time; a text that is no time at all is shown as it came.
QString createdText(const Json& o, const common::DateTime& now) {
  const QString raw = QString::fromStdString(textOf(o, "created_at"));
  // A creation time of 10:00 without a zone, on a device at UTC+2, is taken as 08:00 UTC before
  // its age is worked out.
  const auto local = common::DateTime::parseIso8601(raw, common::DateTime::NoZone::Local);
  return local ? relativeTimeText(local->toUtc(), now) : raw;
}
}  // namespace

void OrdersPageState::rebuildOrders() {
  Json rows = Json::array();
  if (api_) {
    const AppLocalizations& l = localizationsFor(this);
    const Json list = entries();
    // The time is read once for the whole pass, so all rows measure their age from the same
    // moment.
    const auto now = common::TimeSource::clock().nowUtc();
    for (const Json& o : api_->filteredOrders()) {
      if (!o.is_object() || o.empty()) continue;
      Json row = o;
      const bool hasStatus = o.contains("status") && o["status"].is_string();
      const QString status = QString::fromStdString(textOf(o, "status"));
      // An order without a status is drawn as pending, but hasStatus remembers that the service
      // did not say so, which matters for cancelling below.
      const QString shown = hasStatus ? status : QStringLiteral("pending");
      std::optional<common::DateTime> created;
      if (o.contains("created_at") && o["created_at"].is_string())
        created =
            common::parseUtcTimestamp(QString::fromStdString(o["created_at"].get<std::string>()));
      const std::optional<int64_t> amount = knownOrderAmount(o, list);
      row["productName"] = orderProductName(l, o, list).toStdString();
      // An amount that cannot be worked out shows the dash, so it is not mistaken for a free
      // order.
      row["amountText"] = (amount ? formatMoney(*amount) : unknownFigure()).toStdString();
      row["statusLabel"] = orderStatusLabel(l, shown).toStdString();
      row["statusIcon"] = orderStatusIcon(shown);
      row["styled"] = hasStatusStyle(shown);
      // Lower-cased for the view, unlike the cancel check: a status of "Pending" has the key
      // "pending" but cannot be cancelled.
      row["statusKey"] = shown.toLower().toStdString();
      // An empty colour means the theme's text colour.
      const QColor colour = orderStatusColor(shown, QColor());
      row["statusColour"] =
          colour.isValid() ? colour.name(QColor::HexArgb).toStdString() : std::string();
      row["when"] = relativeTimeText(created, now).toStdString();
      row["createdText"] = createdText(o, now).toStdString();
      // Only an order the service calls exactly "pending" can be cancelled; one without a
      // status offers Close only.
      row["cancellable"] = hasStatus && status == QLatin1String("pending");
      rows.push_back(std::move(row));
    }
  }
  orders_->setRecords(rows);
}

bool OrdersPageState::loading() const { return api_ && api_->isLoading(); }

QString OrdersPageState::errorText() const { return api_ ? api_->errorMessageText() : QString(); }

QString OrdersPageState::area() const {
  if (!api_) return QStringLiteral("empty");
  // The spinner needs an empty order list as well, so a reload leaves the orders already loaded on
  // screen. The error test comes before the list test, so an error hides even orders that are
  // loaded.
  if (api_->isLoading() && api_->orders().empty()) return QStringLiteral("spinner");
  if (!api_->errorMessageText().isEmpty()) return QStringLiteral("error");
  // Counts the filtered rows, so a filter that matches nothing gives "empty" even when there are
  // orders.
  if (orders_->count() > 0) return QStringLiteral("list");
  return QStringLiteral("empty");
}

QString OrdersPageState::emptyText() const {
  const AppLocalizations& l = localizationsFor(this);
  const QString filter = api_ ? api_->orderFilter() : QStringLiteral("all");
  if (filter == QLatin1String("all")) return l.startShoppingOrders();
  return l.noStatusOrdersFound(orderStatusLabel(l, filter));
}

int OrdersPageState::totalOrders() const {
  return api_ ? static_cast<int>(api_->orders().size()) : 0;
}

QString OrdersPageState::totalSpent() const {
  if (!api_) return formatMoney(0);
  // Sums over all orders whatever the filter, as the order count does. When no total can be given,
  // the dash is shown.
  const std::optional<int64_t> total = shop::totalSpent(api_->orders(), entries());
  return total ? formatMoney(*total) : unknownFigure();
}

QVariantList OrdersPageState::chips() const {
  const AppLocalizations& l = localizationsFor(this);
  int completed = 0, pending = 0;
  if (api_)
    for (const Json& o : api_->orders()) {
      const std::string s = textOf(o, "status");
      // Only the exact status counts, so an order without one is drawn as pending yet is missing
      // from the pending count, and the two counts may add up to less than "all".
      completed += s == "completed";
      pending += s == "pending";
    }
  const QString filter = api_ ? api_->orderFilter() : QStringLiteral("all");
  auto chip = [&](const char* value, const QString& label, int count) {
    return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("count"), count},
                       {QStringLiteral("selected"), filter == QLatin1String(value)}};
  };
  return {chip("all", l.all(), totalOrders()), chip("completed", l.completed(), completed),
          chip("pending", l.pending(), pending)};
}

qreal OrdersPageState::revealAt(int index, qreal progress) {
  const qreal start = std::clamp(0.08 * index, 0.0, 0.9);
  const qreal end = std::clamp(start + 0.3, start, 1.0);
  return common::intervalCurve(progress, start, end, common::CubicCurve::easeOutCubic());
}

void OrdersPageState::startListEntrance() {
  if (listStarted_) return;
  listStarted_ = true;
  listDriver_.forward([this] { emit listProgressChanged(); });
}

QJSValue OrdersPageState::refresh() { return promiseOf(this, refreshOrders(), "[Orders] refresh"); }

void OrdersPageState::startLater() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The refresh is started but not awaited, so the entrance does not wait for the service's
        // answer.
        refresh();
        startListEntrance();
      },
      Qt::QueuedConnection);
}

void OrdersPageState::retry() {
  // Loads the orders only; unlike refreshOrders(), it does not ask for a missing catalogue.
  if (api_) common::spawn(api_->loadOrders(), QStringLiteral("[Orders] retry"));
}

QCoro::Task<> OrdersPageState::refreshOrders() {
  QPointer<state::ApiProvider> api(api_);
  if (api.isNull() || !api->isLoggedIn()) co_return;
  // Names and prices come from the catalogue: without it every order would read as nameless
  // and free, so it is loaded alongside.
  if (api->products().empty())
    common::spawn(api->loadShopData(), QStringLiteral("[Orders] catalogue"));
  auto loading = api->loadOrders();
  co_await loading;
}

void OrdersPageState::cancel(const QString& orderId) {
  common::spawn(cancelOrder(orderId), QStringLiteral("[Orders] cancel"));
}

// The identifier is taken by value because the coroutine goes on after cancel() has returned and
// its caller's string may be gone.
QCoro::Task<> OrdersPageState::cancelOrder(QString orderId) {
  QPointer<OrdersPageState> self(this);
  QPointer<state::ApiProvider> api(api_);
  if (api.isNull()) co_return;
  auto cancelling = api->cancelOrder(orderId);
  const bool ok = co_await cancelling;
  if (self.isNull()) co_return;
  const AppLocalizations& l = localizationsFor(this);
  if (ok) {
    common::QrkMessenger::instance()->showSuccessMessage(this, l.orderCancelledSuccessfully());
  } else {
    // The provider may have gone during the await while the page remains; the general message is
    // then used, as it is when the provider gives no error text.
    const QString error = api ? api->errorMessageText() : QString();
    common::QrkMessenger::instance()->showErrorMessage(
        this, error.isEmpty() ? l.somethingWentWrong() : error);
  }
}

}  // namespace velmora::shop
