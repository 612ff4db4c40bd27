/*
 * Takes one purchase from order to result as a state machine: create the order, choose a method,
 * create the payment, then poll until it is paid and confirmed, fails or times out. Network steps
 * are coroutines, and those that use the sheet again after a wait look at a QPointer first, since
 * the sheet may be gone by then. Three running flags show which work is still out, and a close or
 * a retry waits for them to drop. Both then ask once more whether the payment went through before
 * they cancel the order. start() opens the flow and closeRequested carries the result out.
 */
#include "app/screens/shop/payment_sheet_state.h"

#include <QDebug>
#include <QRegularExpression>
#include <QUrl>

#include "app/api/api_client.h"
#include "app/api/service/commerce.h"
#include "app/api/service/request_classes.h"
#include "app/common/async/spawn.h"
#include "app/common/format/currency_texts.h"
#include "app/common/format/input_formatters.h"
#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/url_launcher.h"
#include "app/common/ui/icons.h"
#include "app/common/ui/theme.h"
#include "app/l10n/app_locale.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/screens/shop/checkout_texts.h"
#include "app/screens/shop/product_helper.h"
#include "app/screens/shop/shop_build_settings.h"
#include "app/state/api_provider.h"

namespace velmora::shop {

namespace {

// Deadlines are measured on the monotonic clock, so a change of the device's date or time cannot
// stretch or cut a polling window.
int64_t monotonicNow() { return common::TimeSource::clock().monotonicMillis(); }

// Reads a field as text whatever its JSON type: a string comes back bare, a number or boolean as
// its JSON form, so an id of 42 gives "42". A missing key, a null or a value that is no object
// gives an empty string, which callers treat as "no value".
QString jsonText(const common::Json& obj, const char* key) {
  if (!obj.is_object()) return QString();
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return QString();
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

// An invalid or null variant gives an empty string, so a product without an id compares as empty
// text.
QString textOfVariant(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QString();
  return v.toString();
}

// Loaded on the first call and then kept for the life of the program by the static pointer, so the
// reference handed out stays valid.
const AppLocalizations& englishCatalogue() {
  static std::shared_ptr<const AppLocalizations> en =
      AppLocalizations::delegate.load(AppLocale(QStringLiteral("en"))).result();
  return *en;
}

QString cancelFailedText(const AppLocalizations&) {
  // The catalogue has no entry for this failure: the message and the error page show this one
  // English text in every language.
  return QStringLiteral("Could not cancel the pending order on the server. Please try again.");
}

}  // namespace

// The ids the sheet can draw and accept. methodTiles() drops anything else the server offers, and
// methodEnabled() answers false for it, so a new method needs an entry here as well as a branch in
// methodLook().
const QStringList& PaymentSheetState::knownMethods() {
  static const QStringList methods = {"balance",       "card",   "alipay",
                                      "wechat_pay",    "klarna", "afterpay_clearpay",
                                      "au_becs_debit", "link",   "zip"};
  return methods;
}

QString PaymentSheetState::specialPromoCode() {
  return QString::fromLatin1(build::kSpecialPromoCode);
}

// Accepts either the special code or exactly eight capitals and digits: "SAVE2024" passes,
// "SAVE202" and "save2024" do not. The special code is escaped so that its characters are matched
// literally. The pattern is case-sensitive, which is why applyPromoCodeAsync() upper-cases the
// text first.
bool PaymentSheetState::promoCodeWellFormed(const QString& code) {
  static const QRegularExpression pattern(QStringLiteral("^(?:") +
                                          QRegularExpression::escape(specialPromoCode()) +
                                          QStringLiteral("|[A-Z0-9]{8})$"));
  return pattern.match(code).hasMatch();
}

// Keeps ASCII letters and digits, raises them to capitals and drops the rest; "save-20 24" becomes
// "SAVE2024".
QString PaymentSheetState::filterPromoInput(const QString& text) {
  QString out;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
      out += c.toUpper();
  }
  // The cut comes after the filtering, so dropped characters do not use up any of the eight
  // places.
  return out.left(8);
}

namespace {
// The origin lives in a function-local static, so it exists from its first use on, whichever
// caller comes first.
QString& testProcessorOrigin() {
  static QString origin;
  return origin;
}
}  // namespace

// Reaches only the sheets built afterwards: the constructor copies the value. An existing sheet is
// changed with setProcessorOrigin().
void PaymentSheetState::setProcessorOriginForTesting(const QString& origin) {
  testProcessorOrigin() = origin;
}

PaymentSheetState::PaymentSheetState(QObject* parent)
    : QObject(parent), processorOrigin_(testProcessorOrigin()) {
  // The tiles' accents are theme colours; the money texts are in the primary currency.
  themeChanged_ =
      connect(common::Theme::instance(), &common::Theme::changed, this, [this] { notify(); });
  // The amounts are formatted anew each time they are read, so a notification is enough to redraw
  // them in the new currency.
  connect(common::CurrencyTexts::instance(), &common::CurrencyTexts::changed, this,
          [this] { notify(); });
}

// Stops the timer and wipes the card without emitting closeRequested. Coroutines still waiting for
// an answer find their QPointer empty afterwards and end without touching the sheet.
PaymentSheetState::~PaymentSheetState() {
  disconnect(themeChanged_);
  shown_ = false;
  stopPolling();
  wipeCardFields();
}

// The card client is built with the origin it is to use, so the old one is dropped and
// createCardToken() makes a new one at the next card payment.
void PaymentSheetState::setProcessorOrigin(const QString& origin) {
  processorOrigin_ = origin;
  cardClient_.reset();
}

void PaymentSheetState::setProvider(state::ApiProvider* provider) {
  if (provider_ == provider) return;
  provider_ = provider;
  notify();
}

// The connection to the former catalogue is cut before the new one is stored; otherwise a language
// change in the old object would still redraw this sheet. A null catalogue is allowed and leaves
// l10n() to fall back.
void PaymentSheetState::setCatalogueObject(L10n* catalogue) {
  if (catalogue_ == catalogue) return;
  disconnect(languageChanged_);
  catalogue_ = catalogue;
  if (catalogue) languageChanged_ = connect(catalogue, &L10n::changed, this, [this] { notify(); });
  notify();
}

// Falls back to the shared messenger when none was set, or when the one that was set has been
// destroyed.
common::QrkMessenger* PaymentSheetState::messenger() const {
  return messenger_ ? messenger_.data() : common::QrkMessenger::instance();
}

void PaymentSheetState::setMessenger(common::QrkMessenger* messenger) {
  if (messenger_ == messenger) return;
  messenger_ = messenger;
  notify();
}
void PaymentSheetState::setProduct(const QVariantMap& p) {
  product_ = p;
  notify();
}
void PaymentSheetState::setAmount(qint64 a) {
  amount_ = a;
  notify();
}
void PaymentSheetState::setBalance(qint64 b) {
  balance_ = b;
  notify();
}
// Set this before start(): a balance marked as known there spares the wallet load.
void PaymentSheetState::setBalanceKnown(bool known) {
  balanceKnown_ = known;
  notify();
}
void PaymentSheetState::setQuantity(int q) {
  quantity_ = q;
  notify();
}

// The order of preference is the injected catalogue, then the view's, then English, so callers get
// usable texts even before a view has set anything.
const AppLocalizations& PaymentSheetState::l10n() const {
  if (injectedCatalogue_) return *injectedCatalogue_;
  if (catalogue_ && catalogue_->catalogue()) return *catalogue_->catalogue();
  return englishCatalogue();
}

// No provider, no token and an empty token all come back as nullopt, so callers have one test for
// "not signed in".
std::optional<QString> PaymentSheetState::token() const {
  state::ApiProvider* p = provider();
  if (!p) return std::nullopt;
  auto t = p->authToken();
  if (!t || t->isEmpty()) return std::nullopt;
  return t;
}

// State changes go through here so that a view hears of each one. Set the fields a state shows,
// such as the error text, before the call, because listeners may read them at once.
void PaymentSheetState::enter(PaymentState s) {
  state_ = s;
  notify();
}

// The switch has no default, so the compiler can warn about an enumerator without a case; at run
// time such a state would read as "error".
QString PaymentSheetState::stateName() const {
  switch (state_) {
    case PaymentState::selectMethod:
      return QStringLiteral("selectMethod");
    case PaymentState::processing:
      return QStringLiteral("processing");
    case PaymentState::cardInput:
      return QStringLiteral("cardInput");
    case PaymentState::qrCode:
      return QStringLiteral("qrCode");
    case PaymentState::redirecting:
      return QStringLiteral("redirecting");
    case PaymentState::polling:
      return QStringLiteral("polling");
    case PaymentState::success:
      return QStringLiteral("success");
    case PaymentState::error:
      break;
  }
  return QStringLiteral("error");
}

// An error state entered without a message still shows a general text.
QString PaymentSheetState::errorTextShown() const {
  return errorText_.value_or(l10n().somethingWentWrong());
}

bool PaymentSheetState::methodEnabled(const QString& id) const {
  // Other methods need no funds from the wallet, so being known is enough. Whether the order
  // offers them is tested separately in selectMethod().
  if (id != QLatin1String("balance")) return knownMethods().contains(id);
  // Until the wallet is known the balance cannot be judged either way.
  if (balanceLoading_) return false;
  // balance >= amount x (1 - discount / 100), in integers.
  const int64_t discount = promoDiscount_.value_or(0);
  // Scaling both sides by 100 avoids a division and its rounding. With an amount of 1000 and a
  // discount of 10, a balance of 900 gives 90000 >= 90000 and is enough, while 899 gives 89900 and
  // is not. At a discount of 100 the right side is 0, so an empty wallet will do. The 128-bit
  // products cannot overflow, however large the 64-bit amounts are.
  return static_cast<__int128>(balance_) * 100 >= static_cast<__int128>(amount_) * (100 - discount);
}

QVariantMap PaymentSheetState::methodLook(const QString& id) const {
  using common::Icons;
  const AppLocalizations& l = l10n();
  const common::ThemeColors& c = common::Theme::instance()->colors();
  // The providers' own names stay as they are in every language.
  struct Look {
    QString title, subtitle;
    std::optional<common::IconGlyph> glyph;
    QString letter;
    QColor accent;
    bool brands = false;
  };
  // The branches fill the struct by position: title, subtitle, glyph, letter, accent, brands. A
  // change in the order of its members has to be repeated in each branch.
  Look look;
  if (id == QLatin1String("balance")) {
    look = {l.walletBalance(),
            methodEnabled(id) ? l.balance() + QStringLiteral(": ") + balanceText()
                              : l.insufficientBalance(),
            Icons::wallet(),
            {},
            c.success};
  } else if (id == QLatin1String("card")) {
    look = {l.creditCardMethod(), {}, Icons::creditCard(), {}, c.info, true};
  } else if (id == QLatin1String("alipay")) {
    look = {l.alipayMethod(), {}, Icons::alipay(), {}, c.brandAlipay};
  } else if (id == QLatin1String("wechat_pay")) {
    look = {l.weChatPayMethod(), {}, Icons::weixin(), {}, c.brandWeChat};
  } else if (id == QLatin1String("klarna")) {
    look = {QStringLiteral("Klarna"),
            l.payInFourInterestFree(),
            {},
            QStringLiteral("K"),
            c.brandKlarna};
  } else if (id == QLatin1String("afterpay_clearpay")) {
    look = {QStringLiteral("Afterpay"),
            l.payLaterInFourPayments(),
            {},
            QStringLiteral("A"),
            c.brandAfterpay};
  } else if (id == QLatin1String("au_becs_debit")) {
    look = {QStringLiteral("AU Bank Debit"),
            l.directDebitFromAustralianBankAccount(),
            Icons::buildingColumns(),
            {},
            c.brandBecs};
  } else if (id == QLatin1String("link")) {
    look = {QStringLiteral("Link"), l.fastCheckoutByStripe(), Icons::link(), {}, c.brandLink};
  } else if (id == QLatin1String("zip")) {
    look = {QStringLiteral("Zip"), l.buyNowPayLater(), {}, QStringLiteral("Z"), c.brandZip};
  } else {
    // An id without a branch is shown under its own name in the primary colour, so the function
    // always has something to return.
    look = {id, {}, {}, {}, c.primary};
  }
  QVariantMap map{{"title", look.title},
                  {"subtitle", look.subtitle},
                  {"letter", look.letter},
                  {"accent", look.accent},
                  {"brands", look.brands}};
  // A tile with a letter shows it in place of its glyph.
  map.insert(QStringLiteral("glyph"), QVariant::fromValue(look.glyph.value_or(Icons::wallet())));
  return map;
}

QVariantList PaymentSheetState::methodTiles() const {
  QVariantList tiles;
  // Tiles keep the order in which the server listed the methods. A balance that is too small stays
  // in the list with "enabled" false; only unknown ids disappear.
  for (const QString& id : paymentMethods_) {
    if (!knownMethods().contains(id)) continue;
    QVariantMap tile = methodLook(id);
    tile.insert(QStringLiteral("id"), id);
    tile.insert(QStringLiteral("enabled"), methodEnabled(id));
    // Only the balance tile waits for anything, namely the wallet load begun in start().
    tile.insert(QStringLiteral("loading"), id == QLatin1String("balance") && balanceLoading_);
    tile.insert(QStringLiteral("selected"), selectedMethod_ && *selectedMethod_ == id);
    tiles.append(tile);
  }
  return tiles;
}

QString PaymentSheetState::title() const {
  const AppLocalizations& l = l10n();
  switch (state_) {
    case PaymentState::selectMethod:
      return l.selectPaymentMethod();
    case PaymentState::processing:
      return l.processingStatus();
    case PaymentState::cardInput:
      return l.enterCardDetails();
    case PaymentState::qrCode:
      return l.scanToPay();
    case PaymentState::redirecting:
      return l.redirecting();
    case PaymentState::polling:
      return l.confirmingPayment();
    case PaymentState::success:
      return l.paymentSuccessful();
    case PaymentState::error:
      break;
  }
  return l.paymentFailed();
}

// The three states that wait for a payment show the countdown kept by onPollTick(); processing and
// success have no countdown and show the plain waiting text.
QString PaymentSheetState::primaryLabel() const {
  const AppLocalizations& l = l10n();
  switch (state_) {
    case PaymentState::selectMethod:
      return l.continueAction();
    case PaymentState::cardInput:
      return l.payNow();
    case PaymentState::qrCode:
    case PaymentState::redirecting:
    case PaymentState::polling:
      return l.pleaseWaitSeconds(secondsLeft_);
    case PaymentState::error:
      return l.tryAgain();
    case PaymentState::processing:
    case PaymentState::success:
      break;
  }
  return l.pleaseWait();
}

// primaryAction() applies this same test, so a button that looks disabled does nothing even when
// it is triggered.
bool PaymentSheetState::primaryEnabled() const {
  switch (state_) {
    case PaymentState::selectMethod:
      return selectedMethod_ && !selectedMethod_->isEmpty();
    case PaymentState::cardInput:
      return isCardNumberValid_ && isExpiryValid_ && isCvcValid_;
    case PaymentState::error:
      // While a close is under way it owns the order, and a retry started beside it would cancel
      // or replace that order too.
      return !isClosing_;
    default:
      return false;
  }
}

QString PaymentSheetState::amountText() const { return formatMoney(amount_); }
QString PaymentSheetState::balanceText() const { return formatMoney(balance_); }

QString PaymentSheetState::checkNotice() const {
  // A payment that went through but is not yet confirmed matters more than failed checks, so its
  // notice comes first.
  if (confirmFailed_) return l10n().orderConfirmationRetrying();
  if (failedChecks_ >= kFailedChecksNotice) return l10n().paymentCheckTrouble();
  return QString();
}

// Works out the share of the amount a promo gives back: an amount of 2500 at 20 percent gives 500.
// Without an applied code the answer is 0.
qint64 PaymentSheetState::cashbackAmount() const {
  if (!promoCode_) return 0;
  const int64_t percent = promoDiscount_.value_or(0);
  // A full discount makes the order free, so there is nothing to give back; percentages below 1 or
  // above 100 count as no cashback either.
  if (percent < 1 || percent > 99) return 0;
  return mulDivRounded(amount_, percent, 100);
}

// The value handed out with closeRequested after a success. "payment_id" is an invalid variant
// when there is none, and "cashback_credited" is false for a discount of 100, in line with
// cashbackAmount().
QVariantMap PaymentSheetState::resultMap() const {
  return {
      {"success", true},
      {"order_id", orderId_.value_or(QString())},
      {"payment_id", paymentId_ ? QVariant(qint64(*paymentId_)) : QVariant()},
      {"payment_method", selectedMethod_.value_or(QString())},
      {"cashback_credited", promoCode_.has_value() && promoDiscount_.value_or(0) < 100},
  };
}

// ---- opening and the order ----

void PaymentSheetState::start() {
  // A second call does nothing; without this guard a view that opens twice would create two
  // orders.
  if (started_) return;
  started_ = true;
  shown_ = true;
  // The balance tile needs the wallet's available figure, which only a wallet load brings: a
  // sheet opened before any such load loads it first.
  if (state::ApiProvider* p = provider(); p && p->isLoggedIn() && !balanceKnown_) {
    balanceLoading_ = true;
    notify();
    common::spawn(loadBalance(), "[Payment] loadBalance");
  }
  // The order does not wait for the wallet. Both run side by side, and the balance tile stays
  // disabled until its figure is there.
  startCreateOrder();
}

// Fills in the balance after the sheet has opened. The sheet and the provider are both held by
// QPointer because either may be destroyed while the wallet loads.
QCoro::Task<> PaymentSheetState::loadBalance() {
  QPointer<PaymentSheetState> self(this);
  QPointer<state::ApiProvider> p(provider());
  if (p) {
    auto loading = p->loadWallet();
    co_await loading;
  }
  if (!self) co_return;
  // If the load brought no figure, the earlier balance stays. The loading mark is cleared in both
  // cases, so the tile does not spin on.
  if (p && p->walletKnown()) balance_ = p->availableBalance();
  balanceLoading_ = false;
  notify();
}

namespace {
// An answer that may have come after the service acted: lost on the way, timed out, unreadable
// or a failure of the service itself (a refusal says it did nothing).
bool mayHaveActed(int64_t code) { return code == -1 || code == 408 || code >= 500; }

// Accepts both shapes of the answer, the list directly under "data" or under "data.orders";
// anything else counts as no orders.
common::Json ordersOf(const common::Json& answer) {
  if (!answer.is_object()) return common::Json::array();
  auto data = answer.find("data");
  if (data == answer.end()) return common::Json::array();
  if (data->is_array()) return *data;
  if (data->is_object()) {
    auto list = data->find("orders");
    if (list != data->end() && list->is_array()) return *list;
  }
  return common::Json::array();
}
}  // namespace

// Looks for an order that was created although its answer never arrived. The result has three
// values: true when it was found and taken over, false when the list shows no such order, nullopt
// when that could not be learned. After nullopt unsettledOrder_ stays set, so the next attempt
// asks again before it creates anything.
QCoro::Task<std::optional<bool>> PaymentSheetState::recoverLostOrder() {
  state::ApiProvider* p = provider();
  if (!p || !token() || !unsettledOrder_) co_return std::nullopt;
  QPointer<PaymentSheetState> self(this);
  auto reading = p->apiService().getOrders();
  const common::Json answer = co_await reading;
  if (!self) co_return std::nullopt;
  if (!answer.is_object() || answer.value("code", int64_t(-1)) != 0) co_return std::nullopt;
  const QString productId = textOfVariant(product_.value(QStringLiteral("id")));
  for (const common::Json& o : ordersOf(answer)) {
    const QString id = jsonText(o, "id");
    // unsettledOrder_ holds the ids known before the lost request; an id among them cannot be the
    // order that request made.
    if (id.isEmpty() || unsettledOrder_->contains(id)) continue;
    // The order's "amount" is compared with the quantity, not with the price. jsonText() turns a
    // numeric 2 into "2", so numbers and strings compare alike.
    if (jsonText(o, "status") != QLatin1String("pending") ||
        jsonText(o, "product_id") != productId ||
        jsonText(o, "amount") != QString::number(quantity_))
      continue;
    qDebug().noquote() << "[Payment] createOrder: the lost answer's order exists, orderId=" + id;
    // Settled: from here on orderId_ stands for the order, and a retry or a close will cancel it
    // like any other.
    unsettledOrder_.reset();
    orderId_ = id;
    paymentMethods_.clear();
    if (auto m = o.find("payment_methods"); m != o.end() && m->is_array())
      for (const common::Json& method : *m)
        if (method.is_string())
          paymentMethods_ << QString::fromStdString(method.get<std::string>());
    if (auto pk = o.find("pk"); pk != o.end() && pk->is_string()) {
      const auto decoded =
          QByteArray::fromBase64Encoding(QByteArray::fromStdString(pk->get<std::string>()),
                                         QByteArray::AbortOnBase64DecodingErrors);
      // A key that cannot be decoded is passed over and the order is still taken over. Other
      // methods can go on without it; a card payment checks the key itself in createCardToken().
      if (decoded) {
        QString key = QString::fromUtf8(*decoded);
        if (!key.startsWith(QLatin1String("pk_"))) key = QStringLiteral("pk_") + key;
        publishableKey_ = key;
      }
    }
    co_return true;
  }
  // The list was read and holds no match, so it is known that nothing was created and a new order
  // may be requested.
  unsettledOrder_.reset();
  co_return false;
}

// Turns the three-valued answer into one question for runCreateOrder(): true means stop, because
// the order was taken over, its fate is unknown and the error is shown, or the sheet is gone.
// False means no order exists and the caller may go on.
QCoro::Task<bool> PaymentSheetState::settleLostOrder(const AppLocalizations& l) {
  QPointer<PaymentSheetState> self(this);
  auto recovering = recoverLostOrder();
  const std::optional<bool> found = co_await recovering;
  if (!self) co_return true;
  if (!found) {
    fail(l.orderOutcomeUnknown());
    co_return true;
  }
  if (*found) {
    enter(PaymentState::selectMethod);
    co_return true;
  }
  co_return false;
}

void PaymentSheetState::startCreateOrder() {
  common::spawn(createOrder(), "[Payment] createOrder");
}

// Holds one of the running flags for as long as the work lasts and then calls workEnded(), which
// lets a waiting close or retry proceed. The function object is a parameter taken by value, so
// what it captured lives in this coroutine until the work is done.
QCoro::Task<> PaymentSheetState::whileRunning(bool PaymentSheetState::*running,
                                              std::function<QCoro::Task<>()> work) {
  this->*running = true;
  QPointer<PaymentSheetState> self(this);
  auto run = work();
  co_await run;
  // With the sheet gone, the flag is gone too; writing it would touch freed memory.
  if (!self) co_return;
  this->*running = false;
  workEnded();
}

QCoro::Task<> PaymentSheetState::createOrder() {
  return whileRunning(&PaymentSheetState::orderCreationRunning_,
                      [this] { return runCreateOrder(); });
}

QCoro::Task<> PaymentSheetState::runCreateOrder() {
  const AppLocalizations& l = l10n();
  // One order at a time: a new one here would overwrite the only id by which the old one can be
  // cancelled. finishRetry() clears the id through cancelUnpaidOrder() before it comes here.
  if (orderId_) {
    fail(l.pendingOrderMustBeCancelled());
    co_return;
  }
  isPaid_ = false;
  enter(PaymentState::processing);
  state::ApiProvider* p = provider();
  if (!p) {
    fail(l.unableToConnectServer());
    co_return;
  }
  const std::optional<QString> tok = token();
  if (!tok) {
    fail(l.loginToPurchase());
    co_return;
  }
  QPointer<PaymentSheetState> self(this);
  // The last order request's answer was lost: find out whether it created the order before
  // asking for another.
  if (unsettledOrder_) {
    auto settling = settleLostOrder(l);
    if (co_await settling) co_return;
  }
  // Taken before the request goes out, so that recoverLostOrder() can tell an order made by this
  // request from older ones.
  QStringList knownOrders;
  for (const common::Json& o : p->orders()) knownOrders << jsonText(o, "id");
  try {
    const QString productId = textOfVariant(product_.value(QStringLiteral("id")));
    qDebug().noquote() << QStringLiteral("[Payment] createOrder: productId=%1, quantity=%2")
                              .arg(productId)
                              .arg(quantity_);
    api::CommerceRequests requests(p->apiService().client());
    auto creating =
        requests.createOrder(tok, common::Json{{"id", productId.toStdString()}}, quantity_);
    api::ApiResponse<api::Order> answer = co_await creating;
    if (!self) co_return;
    qDebug().noquote() << QStringLiteral("[Payment] createOrder response: success=%1, orderId=%2")
                              .arg(answer.code == 0 ? "true" : "false",
                                   answer.data ? answer.data->id : QStringLiteral("null"));
    if (answer.code != 0 || !answer.data) {
      // With a code of 503 the order may exist, so the order list is read before anything else is
      // said. A code of 400 is a refusal and goes straight to its error text.
      if (mayHaveActed(answer.code)) {
        unsettledOrder_ = knownOrders;
        auto settling = settleLostOrder(l);
        if (co_await settling) co_return;
      }
      fail(apiFailureText(l, int(answer.code), answer.message));
      co_return;
    }
    // The id is stored before the key is decoded. If the key turns out unreadable and the code
    // throws, the order is still known and a retry or a close can cancel it.
    orderId_ = answer.data->id;
    paymentMethods_ = answer.data->paymentMethods;
    if (answer.data->pk) {
      const auto decoded = QByteArray::fromBase64Encoding(answer.data->pk->toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) throw std::runtime_error("FormatException: the order's key is not base64");
      QString key = QString::fromUtf8(*decoded);
      // The key may arrive with or without its prefix: "abc" becomes "pk_abc", while "pk_abc"
      // stays as it is.
      if (!key.startsWith(QLatin1String("pk_"))) key = QStringLiteral("pk_") + key;
      publishableKey_ = key;
    }
    enter(PaymentState::selectMethod);
  } catch (const std::exception& e) {
    if (!self) co_return;
    qDebug().noquote() << "[Payment] createOrder error: " + QString::fromUtf8(e.what());
    fail(checkoutErrorText(l, QString::fromUtf8(e.what())));
  }
}

void PaymentSheetState::selectMethod(const QString& id) {
  // The method has to be usable and offered by this order; a known method the server did not list
  // is ignored.
  if (state_ != PaymentState::selectMethod || !methodEnabled(id) || !paymentMethods_.contains(id))
    return;
  selectedMethod_ = id;
  notify();
}

// ---- the payment ----

QCoro::Task<> PaymentSheetState::createPayment(std::optional<QString> cardToken) {
  // The token is moved into the function object and from there into the payment's coroutine, so it
  // is not copied on the way.
  return whileRunning(&PaymentSheetState::paymentCreationRunning_,
                      [this, token = std::move(cardToken)]() mutable {
                        return runCreatePayment(std::move(token));
                      });
}

// Creates the payment and chooses the next state from the answer: success when it is already paid,
// a redirect or QR code when there is an address, otherwise polling. Called for a card without a
// token, it only opens the card form; payWithCard() comes back with the token.
QCoro::Task<> PaymentSheetState::runCreatePayment(std::optional<QString> cardToken) {
  if (!selectedMethod_ || !orderId_) co_return;
  const AppLocalizations& l = l10n();
  // A full discount leaves nothing to charge, so even the card method goes ahead without asking
  // for card details.
  const bool free = promoDiscount_ && *promoDiscount_ == 100;
  if (*selectedMethod_ == QLatin1String("card") && !cardToken && !free) {
    enter(PaymentState::cardInput);
    co_return;
  }
  enter(PaymentState::processing);
  state::ApiProvider* p = provider();
  const std::optional<QString> tok = token();
  if (!p || !tok) {
    fail(l.sessionExpired());
    co_return;
  }
  QPointer<PaymentSheetState> self(this);
  // A copy, so the request keeps the same order id even if the member is cleared while it is out.
  const QString order = *orderId_;
  try {
    qDebug().noquote() << QStringLiteral(
                              "[Payment] createPayment: orderId=%1, method=%2, hasToken=%3, "
                              "hasPromo=%4")
                              .arg(order, *selectedMethod_, cardToken ? "true" : "false",
                                   promoCode_ ? "true" : "false");
    api::CommerceRequests requests(p->apiService().client());
    auto creating =
        requests.createPayment(tok, *selectedMethod_, order, promoCode_, std::move(cardToken));
    api::ApiResponse<common::Json> answer = co_await creating;
    if (!self) co_return;
    qDebug().noquote() << QStringLiteral(
                              "[Payment] createPayment response: success=%1, paymentId=%2, "
                              "status=%3")
                              .arg(answer.code == 0 ? "true" : "false",
                                   answer.data ? jsonText(*answer.data, "id") : QString(),
                                   answer.data ? jsonText(*answer.data, "status") : QString());
    if (answer.code != 0 || !answer.data) {
      // A validation error here means the chosen method was not accepted. The sheet closes without
      // a result first, then methodNotAccepted tells the listener why.
      if (isValidationError(answer.message)) {
        requestClose(QVariant());
        emit methodNotAccepted();
      } else {
        fail(apiFailureText(l, int(answer.code), answer.message));
      }
      co_return;
    }
    const api::PaymentAnswer payment = api::PaymentAnswer::fromJson(*answer.data);
    paymentId_ = payment.id;
    redirectUrl_ = payment.redirectUrl;
    // The discount in the payment's answer replaces the one from the promo request; an answer
    // without one leaves the earlier value.
    if (payment.promoDiscount) promoDiscount_ = payment.promoDiscount;
    if (payment.isPaid())
      completeSuccess();
    else if (redirectUrl_ && !redirectUrl_->isEmpty())
      handleRedirect();
    else
      startPolling();
  } catch (const std::exception& e) {
    if (!self) co_return;
    const QString what = QString::fromUtf8(e.what());
    qDebug().noquote() << "[Payment] createPayment error: " + what;
    if (isValidationError(what)) {
      requestClose(QVariant());
      emit methodNotAccepted();
    } else {
      fail(checkoutErrorText(l, what));
    }
  }
}

// Exchanges the card for a token and then pays with it. The running flag is set by hand around the
// first step, so that a close begun meanwhile waits for it; createPayment() sets the flag again
// for the second.
QCoro::Task<> PaymentSheetState::payWithCard() {
  enter(PaymentState::processing);
  QPointer<PaymentSheetState> self(this);
  paymentCreationRunning_ = true;
  auto tokenising = createCardToken();
  std::optional<QString> cardToken = co_await tokenising;
  if (!self) co_return;
  paymentCreationRunning_ = false;
  // A close that began meanwhile owns the order now.
  if (!cardToken || !shown_ || isClosing_ || state_ != PaymentState::processing) {
    // createPayment() would have reported the end of the work, but it is not reached here, so a
    // waiting close has to be woken directly.
    workEnded();
    co_return;
  }
  auto paying = createPayment(std::move(cardToken));
  co_await paying;
}

// Sends the card to the processor and returns its token, or nullopt after showing the reason
// through fail(). Callers therefore need not report a missing token again.
QCoro::Task<std::optional<QString>> PaymentSheetState::createCardToken() {
  const AppLocalizations& l = l10n();
  if (!publishableKey_ || !CardTokenClient::isValidPublishableKey(*publishableKey_)) {
    fail(l.paymentConfigurationError());
    co_return std::nullopt;
  }
  const QStringList parts = expiry_.split(QLatin1Char('/'));
  // The expiry has to hold exactly one slash: "12/27" gives the month "12" and the year "27",
  // while "1227" stops here.
  if (parts.size() != 2) {
    fail(l.invalidExpiryDate());
    co_return std::nullopt;
  }
  CardFields fields;
  fields.number = digitsOf(cardNumber_);
  fields.month = parts[0].trimmed();
  fields.year = parts[1].trimmed();
  // Two digits are read as a year of this century, so "27" is sent as "2027"; a year of four
  // digits passes unchanged.
  if (fields.year.size() == 2) fields.year = QStringLiteral("20") + fields.year;
  fields.cvc = cvc_.trimmed();
  qDebug().noquote() << "[Payment] createStripeToken: submitting card to Stripe";
  if (!cardClient_) cardClient_ = std::make_unique<CardTokenClient>(processorOrigin_);
  QPointer<PaymentSheetState> self(this);
  auto requesting = cardClient_->createToken(*publishableKey_, std::move(fields));
  CardTokenOutcome outcome = co_await requesting;
  if (!self) co_return std::nullopt;
  // With no token the most specific text wins: the processor's own message, then the transport
  // failure, then the general one.
  if (outcome.token) co_return outcome.token;
  if (outcome.processorMessage)
    fail(*outcome.processorMessage);
  else if (outcome.transportFailure)
    fail(l.cardProcessingFailed() + QStringLiteral(": ") + *outcome.transportFailure);
  else
    fail(l.cardProcessingFailed());
  co_return std::nullopt;
}

void PaymentSheetState::handleRedirect() {
  const QUrl url(redirectUrl_.value_or(QString()));
  const QString scheme = url.scheme().toLower();
  // A web address on a mobile device opens in the browser. On other devices, or with an address of
  // another scheme, the text is shown as a QR code to scan. Either way the outcome is learned by
  // polling.
  if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && mobile_) {
    enter(PaymentState::redirecting);
    openRedirectUrl();
  } else {
    enter(PaymentState::qrCode);
  }
  startPolling();
}

void PaymentSheetState::openRedirectUrl() {
  const QString url = redirectUrl_.value_or(QString());
  // Only a public https page is ever handed to the browser.
  if (!common::UrlLauncher::instance().launchServiceLink(url))
    qDebug().noquote() << "Failed to launch URL: not a public https address";
}

// ---- polling ----

void PaymentSheetState::startPolling() {
  // Both counters start at zero for each payment, so checks spent on an earlier one do not shorten
  // the time this one gets.
  pollCount_ = 0;
  failedChecks_ = 0;
  if (pollTimer_) pollTimer_->stop();
  qDebug().noquote() << QStringLiteral("[Payment] startPolling: paymentId=%1, interval=%2s")
                            .arg(paymentId_ ? QString::number(*paymentId_) : QStringLiteral("null"))
                            .arg(kPollIntervalSeconds);
  // The first check comes after a full window, not at once, which gives the buyer time to finish
  // paying.
  pollDeadlineMs_ = monotonicNow() + kPollIntervalSeconds * 1000;
  secondsLeft_ = int(kPollIntervalSeconds);
  // The timer is created and connected once and then reused; connecting it again would run
  // onPollTick() twice per tick.
  if (!pollTimer_) {
    pollTimer_ = common::TimeSource::timers().createTimer();
    pollTimer_->setSingleShot(false);
    connect(pollTimer_.get(), &common::Timer::timeout, this, &PaymentSheetState::onPollTick);
  }
  pollTimer_->start(1000);
  // The QR code and the redirect notice stay on screen while polling runs behind them; other
  // states change to the polling view.
  if (state_ != PaymentState::qrCode && state_ != PaymentState::redirecting)
    enter(PaymentState::polling);
  else
    notify();
}

void PaymentSheetState::stopPolling() {
  if (pollTimer_) pollTimer_->stop();
  // A tick that still arrives finds no deadline and returns. A check already on its way is not
  // called back; its answer is handled when it comes.
  pollDeadlineMs_.reset();
}

void PaymentSheetState::onPollTick() {
  if (!pollDeadlineMs_) return;
  // The countdown is worked out from the deadline, not counted down by ticks, so late ticks skip a
  // number and do not lengthen the window. With 4700 ms left it shows 4; below 1000 ms it reaches
  // 0 and a check is due.
  const int64_t left = (*pollDeadlineMs_ - monotonicNow()) / 1000;
  if (left > 0) {
    if (left != secondsLeft_) {
      secondsLeft_ = int(left);
      notify();
    }
    return;
  }
  // The next window starts from now, not from the old deadline. After a long pause one check
  // follows, not a burst to make up for missed windows.
  pollDeadlineMs_ = monotonicNow() + kPollIntervalSeconds * 1000;
  secondsLeft_ = int(kPollIntervalSeconds);
  notify();
  // One check at a time: a window whose predecessor is still out waits for the next one.
  if (!checkInFlight_) common::spawn(runCheck(), "[Payment] checkPaymentStatus");
}

// The flag keeps onPollTick() from starting a second check and makes a close or a retry wait for
// this one.
QCoro::Task<> PaymentSheetState::runCheck() {
  return whileRunning(&PaymentSheetState::checkInFlight_, [this] { return checkPaymentStatus(); });
}

QCoro::Task<> PaymentSheetState::checkPaymentStatus() {
  // Without an order there is nothing to check, and such a call does not count towards the limit.
  if (!orderId_) co_return;
  ++pollCount_;
  // The count is raised before the test, so the call that reaches the limit asks nothing: with a
  // limit of 3 there would be two checks and then the timeout.
  if (pollCount_ >= kMaxChecks) {
    stopPolling();
    fail(l10n().paymentVerificationTimedOut());
    co_return;
  }
  state::ApiProvider* p = provider();
  const std::optional<QString> tok = token();
  if (!p || !tok || !paymentId_) co_return;
  QPointer<PaymentSheetState> self(this);
  // Paid, but the order's confirmation failed: this window only confirms it again.
  if (paymentSucceeded_) {
    // A confirmation that fails again leaves the timer running, so the next window tries once more
    // until the limit is reached.
    auto confirming = confirmPaidOrder();
    const bool confirmed = co_await confirming;
    if (self && confirmed) completeSuccess();
    co_return;
  }
  // A failed check is not fatal (the next window asks again), but several in a row are shown.
  auto checkFailed = [this] {
    // Equality, not "at least", so the view is told once, when the notice first becomes due;
    // further failures only raise the count.
    if (++failedChecks_ == kFailedChecksNotice) notify();
  };
  try {
    qDebug().noquote() << QStringLiteral("[Payment] checkPaymentStatus: paymentId=%1, pollCount=%2")
                              .arg(*paymentId_)
                              .arg(pollCount_);
    api::CommerceRequests requests(p->apiService().client());
    auto checking = requests.checkPaymentStatus(tok, *paymentId_);
    api::ApiResponse<common::Json> answer = co_await checking;
    // The purchase may have completed while this answer was on its way; then the answer no longer
    // matters.
    if (!self || completed_) co_return;
    if (answer.code != 0 || !answer.data) {
      qDebug().noquote()
          << QStringLiteral("[Payment] checkPaymentStatus failed: code=%1").arg(answer.code);
      checkFailed();
      co_return;
    }
    if (failedChecks_ > 0) {
      // One good answer ends the row of failures and takes the notice away.
      failedChecks_ = 0;
      notify();
    }
    const QString status = jsonText(*answer.data, "status");
    qDebug().noquote() << "[Payment] checkPaymentStatus response: status=" + status;
    switch (api::paymentProgress(status)) {
      case api::PaymentProgress::succeeded: {
        // Remembered before the confirmation is tried. If that fails, later windows only confirm,
        // and paidOnRecheck() will not let a retry or a close cancel a paid order.
        paymentSucceeded_ = true;
        auto confirming = confirmPaidOrder();
        const bool confirmed = co_await confirming;
        if (!self || !confirmed) co_return;
        stopPolling();
        completeSuccess();
        break;
      }
      case api::PaymentProgress::failed:
        // A payment reported as failed is final for this attempt, unlike a check that could not be
        // made, which the next window repeats.
        stopPolling();
        fail(l10n().paymentVerificationFailed());
        break;
      case api::PaymentProgress::pending:
        break;
    }
  } catch (const std::exception& e) {
    if (!self) co_return;
    qDebug().noquote() << "[Payment] checkPaymentStatus error: " + QString::fromUtf8(e.what());
    checkFailed();
  }
}

// Tells the server that the paid order is to be completed, and returns whether it agreed. It
// neither ends the polling nor shows success; the callers decide that.
QCoro::Task<bool> PaymentSheetState::confirmPaidOrder() {
  state::ApiProvider* p = provider();
  if (!p || !orderId_) co_return false;
  QPointer<PaymentSheetState> self(this);
  qDebug().noquote() << "[Payment] confirmOrder: orderId=" + *orderId_;
  api::CommerceRequests requests(p->apiService().client());
  auto confirming = requests.confirmOrder(*orderId_);
  const api::ApiResponse<api::Order> answer = co_await confirming;
  if (!self) co_return false;
  const bool confirmed = answer.code == 0;
  if (!confirmed)
    qDebug().noquote() << QStringLiteral("[Payment] confirmOrder failed: code=%1").arg(answer.code);
  // The view is told only when the answer differs from the last one, so repeated failures do not
  // redraw it each time.
  if (confirmFailed_ != !confirmed) {
    confirmFailed_ = !confirmed;
    notify();
  }
  co_return confirmed;
}

void PaymentSheetState::completeSuccess() {
  // Both the polling and a recheck can get here; the guard keeps a second call from starting
  // another closing timer.
  if (completed_) return;
  completed_ = true;
  stopPolling();
  isPaid_ = true;
  enter(PaymentState::success);
  successTimer_ = common::TimeSource::timers().createTimer();
  successTimer_->setSingleShot(true);
  // The success view stays for kSuccessCloseMs and then closes with the result. If the sheet was
  // hidden before that, requestClose() does nothing.
  connect(successTimer_.get(), &common::Timer::timeout, this,
          [this] { requestClose(resultMap()); });
  successTimer_->start(kSuccessCloseMs);
}

// The text is stored before the state changes, so a view that reacts to the change already finds
// it.
void PaymentSheetState::fail(const QString& message) {
  errorText_ = message;
  enter(PaymentState::error);
}

// ---- primary action, retry, close ----

void PaymentSheetState::primaryAction() {
  if (!primaryEnabled()) return;
  switch (state_) {
    case PaymentState::selectMethod:
      common::spawn(createPayment(), "[Payment] createPayment");
      break;
    case PaymentState::cardInput:
      common::spawn(payWithCard(), "[Payment] payWithCard");
      break;
    case PaymentState::error:
      common::spawn(retryCheckout(), "[Payment] retryCheckout");
      break;
    default:
      break;
  }
}

bool PaymentSheetState::busy() const {
  return orderCreationRunning_ || paymentCreationRunning_ || checkInFlight_;
}

// Called when a piece of work has dropped its flag. A close or a retry that was put off starts
// only once no other work is out.
void PaymentSheetState::workEnded() {
  emit changed();
  if (busy()) return;
  // A close goes before a retry: a sheet on its way out should not create a new order.
  if (closeWaiting_) {
    closeWaiting_ = false;
    common::spawn(finishClose(), "[Payment] closeSheet");
  } else if (retryWaiting_) {
    retryWaiting_ = false;
    common::spawn(finishRetry(), "[Payment] retryCheckout");
  }
}

// Asks a last time whether the money has gone through, before the order is cancelled. True means
// success has been or is being shown and the caller must stop. False means only that no payment
// could be established, which includes a check that failed; the caller then goes on to cancel.
QCoro::Task<bool> PaymentSheetState::paidOnRecheck() {
  if (isPaid_) co_return true;
  // The payment went through and only its confirmation is outstanding: nothing to cancel.
  if (paymentSucceeded_) {
    completeSuccess();
    co_return true;
  }
  if (!paymentId_ || !orderId_) co_return false;
  state::ApiProvider* p = provider();
  const std::optional<QString> tok = token();
  if (!p || !tok) co_return false;
  QPointer<PaymentSheetState> self(this);
  try {
    qDebug().noquote() << QStringLiteral(
                              "[Payment] checkPaymentStatus: paymentId=%1, before cancel")
                              .arg(*paymentId_);
    api::CommerceRequests requests(p->apiService().client());
    auto checking = requests.checkPaymentStatus(tok, *paymentId_);
    api::ApiResponse<common::Json> answer = co_await checking;
    if (!self) co_return false;
    // Another path may have finished the purchase during the wait.
    if (isPaid_) co_return true;
    if (answer.code != 0 || !answer.data) co_return false;
    const QString status = jsonText(*answer.data, "status");
    qDebug().noquote() << "[Payment] checkPaymentStatus response: status=" + status;
    if (api::paymentProgress(status) != api::PaymentProgress::succeeded) co_return false;
    paymentSucceeded_ = true;
    auto confirming = confirmPaidOrder();
    // The answer is not looked at: the payment has gone through, so success is shown even if the
    // confirmation has to be left open.
    co_await confirming;
    if (!self) co_return false;
    completeSuccess();
    co_return true;
  } catch (const std::exception& e) {
    if (!self) co_return false;
    qDebug().noquote() << "[Payment] checkPaymentStatus error: " + QString::fromUtf8(e.what());
  }
  co_return false;
}

// Returns true or throws; a refusal and a missing session both reach the caller as exceptions. The
// order id is taken by value so that it outlives the waits inside.
QCoro::Task<bool> PaymentSheetState::cancelOrderOnServer(QString order) {
  state::ApiProvider* p = provider();
  const std::optional<QString> tok = token();
  if (!p || !tok) throw std::runtime_error("no session to cancel the order with");
  api::CommerceRequests requests(p->apiService().client());
  auto preparing = requests.prepare(tok);
  co_await preparing;
  auto cancelling = api::OrderApi(p->apiService().client()).cancel(order);
  api::ApiResponse<common::Json> answer = co_await cancelling;
  if (answer.code != 0) throw std::runtime_error(answer.message.toStdString());
  co_return true;
}

// Returns a failure text and whether the way is clear. A paid order, or none at all, counts as
// clear without a request. The text is set only when the second value is false.
QCoro::Task<std::pair<std::optional<QString>, bool>> PaymentSheetState::cancelUnpaidOrder() {
  if (isPaid_) co_return std::pair{std::optional<QString>(), true};
  if (!orderId_ || orderId_->isEmpty()) co_return std::pair{std::optional<QString>(), true};
  const QString order = *orderId_;
  QPointer<PaymentSheetState> self(this);
  bool ok = false;
  try {
    auto cancelling = cancelOrderOnServer(order);
    ok = co_await cancelling;
  } catch (const std::exception& e) {
    ok = false;
  }
  if (!self) co_return std::pair{std::optional<QString>(), ok};
  if (!ok) co_return std::pair{std::optional<QString>(cancelFailedText(l10n())), false};
  // The id is dropped only after the server agreed and only if it is still the same order. After a
  // failure it stays, so that another attempt can cancel it.
  if (orderId_ == order) orderId_.reset();
  co_return std::pair{std::optional<QString>(), true};
}

QCoro::Task<> PaymentSheetState::retryCheckout() {
  if (isClosing_) co_return;
  // Polling ends first, so that no further check starts while the retry waits or cancels.
  stopPolling();
  errorText_.reset();
  enter(PaymentState::processing);
  if (busy()) {
    retryWaiting_ = true;
    co_return;
  }
  auto finishing = finishRetry();
  co_await finishing;
}

// The order of steps matters: a payment that went through ends the retry, the old order is
// cancelled next, and only then are the fields reset and a new order created. Resetting earlier
// would lose the payment id the recheck needs.
QCoro::Task<> PaymentSheetState::finishRetry() {
  QPointer<PaymentSheetState> self(this);
  auto rechecking = paidOnRecheck();
  const bool paid = co_await rechecking;
  if (!self || paid) co_return;
  auto cancelling = cancelUnpaidOrder();
  auto [text, ok] = co_await cancelling;
  if (!self) co_return;
  if (!ok) {
    // A sheet closed in the meantime has nowhere to show the message, so the failure ends quietly.
    if (shown_) {
      const QString message = text.value_or(cancelFailedText(l10n()));
      fail(message);
      messenger()->showErrorMessage(this, message);
    }
    co_return;
  }
  resetCheckout();
  if (shown_) {
    auto creating = createOrder();
    co_await creating;
  }
}

void PaymentSheetState::closeSheet() {
  // The success view closes itself by its timer, with the result; a close by hand would lose that
  // result.
  if (isClosing_ || state_ == PaymentState::success) return;
  common::spawn(closeSheetAsync(), "[Payment] closeSheet");
}

QCoro::Task<> PaymentSheetState::closeSheetAsync() {
  if (isClosing_ || state_ == PaymentState::success) co_return;
  // Set before any waiting, so that further taps on close and on retry are turned away while this
  // one runs.
  isClosing_ = true;
  notify();
  stopPolling();
  // Order creation, payment creation or a status check still out: the close goes on when the
  // last of them ends, so that it never misses the order or the payment they bring.
  if (busy()) {
    closeWaiting_ = true;
    co_return;
  }
  auto finishing = finishClose();
  co_await finishing;
}

QCoro::Task<> PaymentSheetState::finishClose() {
  QPointer<PaymentSheetState> self(this);
  // A close that had to wait may run after dispose() has hidden the sheet; then there is nothing
  // left to close.
  if (!shown_) co_return;
  auto rechecking = paidOnRecheck();
  const bool paid = co_await rechecking;
  // If the payment turned out to be made, the success view takes over and its timer closes the
  // sheet with the result.
  if (!self || paid) co_return;
  auto cancelling = cancelUnpaidOrder();
  auto [text, ok] = co_await cancelling;
  if (!self) co_return;
  if (ok) {
    requestClose(QVariant());
    co_return;
  }
  // The first failed cancel keeps the sheet open with an error, so the buyer can retry or close
  // again. The second one closes it without a result, so that an unreachable server cannot hold
  // the buyer here.
  ++closeFailures_;
  if (closeFailures_ == 1) {
    isClosing_ = false;
    const QString message = text.value_or(cancelFailedText(l10n()));
    fail(message);
    messenger()->showErrorMessage(this, message);
  } else {
    requestClose(QVariant());
  }
}

// Brings the fields of one attempt back to their start. It leaves orderId_ alone, which
// cancelUnpaidOrder() clears, and unsettledOrder_, which the next order creation still has to
// settle. The card fields also stay, so the buyer need not type them again.
void PaymentSheetState::resetCheckout() {
  selectedMethod_.reset();
  paymentMethods_.clear();
  publishableKey_.reset();
  paymentId_.reset();
  redirectUrl_.reset();
  errorText_.reset();
  promoCode_.reset();
  promoDiscount_.reset();
  promoError_.reset();
  promoText_.clear();
  pollCount_ = 0;
  secondsLeft_ = 0;
  pollDeadlineMs_.reset();
  isPaid_ = false;
  completed_ = false;
  closeFailures_ = 0;
  failedChecks_ = 0;
  paymentSucceeded_ = false;
  confirmFailed_ = false;
  notify();
}

// Closes at most once: shown_ drops before the signal goes out, so a late timer or answer cannot
// emit a second result. An invalid variant as the result means there was no purchase.
void PaymentSheetState::requestClose(const QVariant& result) {
  if (!shown_) return;
  shown_ = false;
  stopPolling();
  wipeCardFields();
  emit closeRequested(result);
}

// For a sheet taken away from outside: it does the same clean-up as requestClose() but emits
// nothing.
void PaymentSheetState::dispose() {
  shown_ = false;
  stopPolling();
  wipeCardFields();
}

void PaymentSheetState::wipeCardFields() {
  for (QString* f : {&cardNumber_, &expiry_, &cvc_}) {
    // The characters are overwritten with spaces before clear() lets the text go.
    f->fill(QLatin1Char(' '));
    f->clear();
  }
  cardType_ = CardType::unknown;
  // The flags go with the text; otherwise the pay button would stay enabled over empty fields.
  isCardNumberValid_ = isExpiryValid_ = isCvcValid_ = false;
}

// ---- card form ----

QString PaymentSheetState::editCardNumber(const QString& text, bool hasFocus) {
  using common::TextEditingValue;
  // Runs the typed text through three steps: digits only, at most 19 of them, then the card
  // layout. The limit is applied before the layout, so separators do not count. The result is
  // returned so that the input field can show it.
  const TextEditingValue old = TextEditingValue::collapsedAtEnd(cardNumber_);
  const TextEditingValue digits =
      common::digitsOnlyFormat(old, TextEditingValue::collapsedAtEnd(text));
  const TextEditingValue limited =
      common::lengthLimitFormat(common::digitsOnlyFormat(old, old), digits, 19);
  cardNumber_ = common::cardNumberFormat(old, limited).text;
  onCardNumberChanged();
  // Sixteen digits are enough to move on to the expiry, but longer numbers can still be typed up
  // to the limit. Text set without focus moves nothing.
  if (digitsOf(cardNumber_).size() >= 16 && hasFocus) emit focusExpiryRequested();
  return cardNumber_;
}

// Works like the card number with a limit of four digits, two for the month and two for the year;
// the slash comes from the layout step.
QString PaymentSheetState::editExpiry(const QString& text, bool hasFocus) {
  using common::TextEditingValue;
  const TextEditingValue old = TextEditingValue::collapsedAtEnd(expiry_);
  const TextEditingValue digits =
      common::digitsOnlyFormat(old, TextEditingValue::collapsedAtEnd(text));
  const TextEditingValue limited =
      common::lengthLimitFormat(common::digitsOnlyFormat(old, old), digits, 4);
  expiry_ = common::cardExpiryFormat(old, limited).text;
  onExpiryChanged(hasFocus);
  return expiry_;
}

QString PaymentSheetState::editCvc(const QString& text) {
  // The longest CVC depends on the brand found so far, so digits beyond that length are cut off.
  cvc_ = digitsOf(text).left(shop::cvcMaxLength(cardType_));
  onCvcChanged();
  return cvc_;
}

void PaymentSheetState::onCardNumberChanged() {
  const QString digits = digitsOf(cardNumber_);
  const CardType brand = detectCardType(digits);
  // The checksum alone would let some short numbers through, so at least 13 digits are needed too.
  // 4242 4242 4242 4242 passes: each pair adds 8 + 2, eight pairs make 80, and 80 is divisible by
  // ten.
  const bool valid = luhnValid(digits) && digits.size() >= 13;
  const bool brandChanged = brand != cardType_;
  if (brandChanged || valid != isCardNumberValid_) {
    cardType_ = brand;
    isCardNumberValid_ = valid;
  }
  // The CVC's length depends on the brand: a new brand checks it again.
  if (brandChanged) isCvcValid_ = cvcValid(cvc_, cardType_);
  notify();
}

void PaymentSheetState::onExpiryChanged(bool hasFocus) {
  // An expiry is judged by the local date, read anew at each edit, so a sheet left open past the
  // end of a month uses the new month.
  const QDate today = common::TimeSource::clock().nowLocal().toQDateTime().date();
  const bool valid = expiryValid(expiry_, today.year(), today.month());
  if (valid != isExpiryValid_) isExpiryValid_ = valid;
  notify();
  // Five characters make a complete expiry such as "12/27", and the cursor then moves on to the
  // CVC.
  if (expiry_.size() == 5 && hasFocus) emit focusCvcRequested();
}

void PaymentSheetState::onCvcChanged() {
  isCvcValid_ = cvcValid(cvc_, cardType_);
  notify();
}

void PaymentSheetState::setCardFieldsForTesting(const QString& number, const QString& expiry,
                                                const QString& cvc) {
  // The number goes first because it sets the brand, and the CVC's length and validity depend on
  // that. Without focus no cursor signals are sent.
  editCardNumber(number, false);
  editExpiry(expiry, false);
  editCvc(cvc);
}

// ---- promo code ----

QString PaymentSheetState::editPromo(const QString& text) {
  promoText_ = filterPromoInput(text);
  notify();
  return promoText_;
}

void PaymentSheetState::applyPromoCode() {
  common::spawn(applyPromoCodeAsync(), "[Payment] applyPromoCode");
}

QCoro::Task<> PaymentSheetState::applyPromoCodeAsync() {
  const AppLocalizations& l = l10n();
  const QString code = promoText_.trimmed().toUpper();
  // A malformed code only sets the error; a promo applied earlier stays in force.
  if (!promoCodeWellFormed(code)) {
    promoError_ = l.promoCodeFormatError();
    notify();
    co_return;
  }
  // One request at a time: a second tap is ignored while the first is out, so two answers cannot
  // overwrite each other.
  if (promoApplying_) co_return;
  promoApplying_ = true;
  promoError_.reset();
  notify();
  state::ApiProvider* p = provider();
  QPointer<PaymentSheetState> self(this);
  std::optional<QString> thrown;
  try {
    if (!p) throw std::runtime_error("Unable to connect to server");
    api::CommerceRequests requests(p->apiService().client());
    auto applying = requests.applyPromo(code);
    api::ApiResponse<common::Json> answer = co_await applying;
    if (!self || !shown_) co_return;
    if (answer.code == 0 && answer.data) {
      // The discount and the code are set together here and cleared together on failure, so no
      // discount is left without its code.
      promoDiscount_ = api::promoDiscount(*answer.data);
      promoCode_ = code;
      promoError_.reset();
    } else {
      // A refused code also takes away the one applied before it, so the price shown matches the
      // error beside it.
      promoCode_.reset();
      promoDiscount_.reset();
      promoError_ = promoFailureText(l, int(answer.code), answer.message);
    }
  } catch (const std::exception& e) {
    // Only the text is kept here; the fields are changed after the check below, once it is known
    // that the sheet still exists and is shown.
    thrown = QString::fromUtf8(e.what());
  }
  if (!self || !shown_) co_return;
  if (thrown) {
    promoCode_.reset();
    promoDiscount_.reset();
    promoError_ = checkoutErrorText(l, *thrown);
  }
  promoApplying_ = false;
  notify();
}

// Clears the typed text along with the discount, so the field is ready for another code. A
// selected method stays selected.
void PaymentSheetState::removePromoCode() {
  promoCode_.reset();
  promoDiscount_.reset();
  promoText_.clear();
  promoError_.reset();
  notify();
}

}  // namespace velmora::shop
