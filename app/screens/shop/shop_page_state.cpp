/*
 * Keeps what the shop page shows and walks a purchase from the tap to its result. Product and
 * bonus cards are built from the provider's data with their texts filled in, and are built anew
 * when the provider, language or currency changes. refreshShopOnResume decides whether anything
 * needs loading; it is started after the first layout, on app resume, on coming back to the shop
 * route and by a manual refresh. The page can be hidden and shown again, and each showing starts
 * afresh. Coroutines therefore hold a guard and test it after an await, before they touch the page
 * again.
 */
#include "app/screens/shop/shop_page_state.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "app/common/async/js_promise.h"
#include "app/common/async/spawn.h"
#include "app/common/format/currency_texts.h"
#include "app/common/json/json_variant.h"
#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/app_lifecycle.h"
#include "app/common/providers/app_navigation.h"
#include "app/common/providers/click_throttle.h"
#include "app/common/time/clock.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/screens/shop/membership_cards.h"
#include "app/screens/shop/product_helper.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"

namespace velmora::shop {

namespace {

// Takes the first of these that is present and not null, so the key can change for one account
// when its record gains an "id". A numeric id of 42 gives "42". A signed-in account without a
// record gets the fixed text.
QString userKeyOf(const std::optional<common::Json>& user) {
  if (!user || !user->is_object()) return QStringLiteral("authenticated");
  for (const char* key : {"id", "uuid", "email"}) {
    auto it = user->find(key);
    if (it == user->end() || it->is_null()) continue;
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
  }
  return QStringLiteral("authenticated");
}

// Looks for a period of exactly 730 days, whatever the product is called.
bool hasTwoYear(const common::Json& products) {
  for (const common::Json& p : products) {
    if (!p.is_object()) continue;
    auto it = p.find("period");
    if (it != p.end() && it->is_number() && it->get<double>() == 730) return true;
  }
  return false;
}

// Without a QML engine there is no promise to hand back, but the task still runs.
QJSValue promiseOf(QObject* context, QCoro::Task<> task) {
  QJSEngine* engine = context ? qjsEngine(context) : nullptr;
  if (!engine) {
    common::spawn(std::move(task), "[Shop]");
    return QJSValue();
  }
  return common::toJsPromise(engine, std::move(task));
}

}  // namespace

ShopPageState::ShopPageState(QObject* parent) : QObject(parent) {
  followLifecycle();
  // Prices are shown in the primary currency.
  currencyChanged_ = connect(common::CurrencyTexts::instance(), &common::CurrencyTexts::changed,
                             this, [this] { refreshCards(); });
}

void ShopPageState::followLifecycle() {
  lifecycle_ = connect(common::AppLifecycle::instance(), &common::AppLifecycle::stateChanged, this,
                       [this](common::AppLifecycle::State s) {
                         if (s == common::AppLifecycle::State::Resumed) handleShopResume();
                       });
}

ShopPageState::~ShopPageState() {
  disconnect(lifecycle_);
  disconnect(currencyChanged_);
  disconnect(languageChanged_);
  disconnect(providerChanged_);
  dropSheets();
}

// The sheets the page opened go with it, and with its showing.
void ShopPageState::dropSheets() {
  // The member is emptied before the loop, so a sheet that reports its closing later is no longer
  // found in it. The pointers turn null by themselves for sheets already destroyed.
  const std::vector<QPointer<QObject>> sheets = std::exchange(sheets_, {});
  for (const QPointer<QObject>& sheet : sheets)
    if (sheet) sheet->deleteLater();
}

// Ends the current showing: guards handed out so far lapse, sheets and the waiting purchase go,
// and app resumes are no longer followed. The provider, language and currency connections stay, so
// the cards remain current while hidden.
void ShopPageState::hidden() {
  if (hidden_) return;
  hidden_ = true;
  showings_.end();
  disconnect(lifecycle_);
  dropSheets();
  pending_.reset();
  // While this is false, handleShopResume and onRouteChanged do nothing.
  loaded_ = false;
}

void ShopPageState::shown() {
  // Acts after a hidden() call; a page that was not hidden is left as it is.
  if (!hidden_) return;
  hidden_ = false;
  pending_.reset();
  bonusExpanded_ = false;
  // With no remembered user, a signed-in account counts as changed on the next load, so its
  // membership is fetched again.
  lastUserKey_.reset();
  lastLocation_.reset();
  // Lifts the throttle, so the new showing's first load is not held back by the previous one.
  lastResumeRefreshMs_.reset();
  followLifecycle();
  rebuild();
  // As on a new page: the load starts once the page has been laid out again.
  QTimer::singleShot(0, this, [self = guard()] {
    if (self) self->loadAfterFirstFrame();
  });
}

void ShopPageState::setProvider(state::ApiProvider* p) {
  // Setting the same provider again must not connect a second time.
  if (provider_ == p) return;
  disconnect(providerChanged_);
  provider_ = p;
  if (p)
    providerChanged_ = connect(p, &state::ApiProvider::changed, this, [this] { refreshCards(); });
  // Built directly rather than through refreshCards, since `changed` has to go out for the
  // provider itself even when the cards come out equal.
  cards_ = makeCards();
  bonusCards_ = makeBonusCards();
  emit changed();
}

void ShopPageState::setCatalogue(L10n* catalogue) {
  if (catalogue_ == catalogue) return;
  disconnect(languageChanged_);
  catalogue_ = catalogue;
  if (catalogue)
    languageChanged_ = connect(catalogue, &L10n::changed, this, [this] {
      // May emit `changed` itself, but not when the cards are equal; the feature lines are not
      // part of that comparison, hence the second signal.
      refreshCards();
      emit changed();  // the feature lines
    });
  cards_ = makeCards();
  bonusCards_ = makeBonusCards();
  emit changed();
}

common::QrkMessenger* ShopPageState::messenger() const {
  return messenger_ ? messenger_.data() : common::QrkMessenger::instance();
}

void ShopPageState::setMessenger(common::QrkMessenger* messenger) {
  if (messenger_ == messenger) return;
  messenger_ = messenger;
  emit changed();
}

const AppLocalizations& ShopPageState::texts() const {
  if (catalogue_ && catalogue_->catalogue()) return *catalogue_->catalogue();
  return localizationsFor(nullptr);
}

// Texts are written into each card here, so a new language or currency needs a new list. No
// provider, or a product list that is not an array, gives an empty one.
QVariantList ShopPageState::makeCards() const {
  QVariantList cards;
  state::ApiProvider* p = provider();
  if (!p || !p->products().is_array()) return cards;
  const AppLocalizations& l = texts();
  for (const common::Json& entry : ProductHelper::buildDisplayProducts(p->products())) {
    // Kept as JSON beside the map: the price functions below take their amounts from it as
    // integers, without a detour through QVariant.
    const common::Json card = ProductHelper::buildProductCard(entry);
    QVariantMap map = common::jsonToVariant(card).toMap();
    const QVariant period = map.value(QStringLiteral("period"));
    map.insert(QStringLiteral("nameText"),
               ProductHelper::getProductName(l, map.value(QStringLiteral("name")).toString()));
    map.insert(QStringLiteral("periodText"),
               ProductHelper::periodText(l, period.isValid() ? period.toDouble() : 30));
    const auto badge = card.find("badge");
    map.insert(
        QStringLiteral("badgeText"),
        ProductHelper::badgeLabel(
            l, badge != card.end() && badge->is_string()
                   ? std::optional<QString>(QString::fromStdString(badge->get<std::string>()))
                   : std::nullopt));
    map.insert(QStringLiteral("priceText"), ProductHelper::priceText(card));
    map.insert(QStringLiteral("originalPriceText"), ProductHelper::originalPriceText(card));
    map.insert(QStringLiteral("discounted"), ProductHelper::hasDiscount(card));
    map.insert(QStringLiteral("usdCompareAtText"),
               ProductHelper::usdCompareAtText(card).value_or(QString()));
    // buildProductCard leaves this key out when no dollar price is known; the card then gets an
    // empty text.
    const auto usd = card.find("displayPriceUsd");
    map.insert(QStringLiteral("usdPriceText"), usd != card.end() && usd->is_number_integer()
                                                   ? formatUsdMoney(usd->get<int64_t>())
                                                   : QString());
    cards.append(map);
  }
  return cards;
}

QVariantList ShopPageState::makeBonusCards() const {
  QVariantList cards;
  state::ApiProvider* p = provider();
  if (!p) return cards;
  const AppLocalizations& l = texts();
  for (const common::Json& bonus : orderedShopBonuses(p->bonuses()))
    cards.append(bonusCardModel(l, bonus));
  return cards;
}

QStringList ShopPageState::featureLines() const {
  return ProductHelper::productFeatureLines(texts());
}

void ShopPageState::refreshCards() {
  QVariantList cards = makeCards();
  QVariantList bonusCards = makeBonusCards();
  // The lists make their cards anew from a new list: only a different one is handed on.
  if (cards == cards_ && bonusCards == bonusCards_) return;
  cards_ = std::move(cards);
  bonusCards_ = std::move(bonusCards);
  emit changed();
}

// Unlike refreshCards this bumps the revision and emits even when the cards are unchanged, so
// views bound to other state are updated too.
void ShopPageState::rebuild() {
  ++revision_;
  cards_ = makeCards();
  bonusCards_ = makeBonusCards();
  emit changed();
}

void ShopPageState::loadAfterFirstFrame() {
  // The page may have been hidden between the timer's start and this call.
  if (hidden_) return;
  common::spawn(refreshShopOnResume(false), "[Shop] refresh");
  if (state::ApiProvider* p = provider()) {
    // The guard and provider are passed as parameters because a coroutine keeps its parameters in
    // its own frame. Captures would live in the lambda object, which is gone once this statement
    // ends.
    auto self = guard();
    common::spawn(
        [](common::ShowingGuard<ShopPageState> self, state::ApiProvider* p) -> QCoro::Task<> {
          auto prefetching = p->prefetchReferralRules();
          co_await prefetching;
          if (self) self->rebuild();
        }(self, p),
        "[Shop] rules");
  }
  // Set as soon as the loads are started, not when they finish; from here on resumes and route
  // changes are acted on.
  loaded_ = true;
  emit changed();
}

void ShopPageState::handleShopResume() {
  if (!loaded_) return;
  // A share for the share bonus (marked in the store by the share sheet) reloads the bonuses
  // instead of the whole shop.
  state::ApiProvider* p = provider();
  // When the share mark is found, the method returns without the general refresh below.
  if (p && p->store() && p->store()->takeBonusShared()) {
    auto self = guard();
    common::spawn(
        [](common::ShowingGuard<ShopPageState> self, state::ApiProvider* p) -> QCoro::Task<> {
          auto loading = p->loadBonuses(true);
          co_await loading;
          if (self) self->rebuild();
        }(self, p),
        "[Shop] bonuses");
    return;
  }
  common::spawn(refreshShopOnResume(false), "[Shop] refresh");
}

void ShopPageState::onRouteChanged(const QString& location) {
  if (!loaded_) return;
  // Refreshes on entering the shop from elsewhere: "/wallet" then "/shop" does, "/shop" then
  // "/shop/x" does not. The first location is just remembered, as there is nothing to compare it
  // with.
  if (location.startsWith(QLatin1String("/shop")) && lastLocation_ &&
      !lastLocation_->startsWith(QLatin1String("/shop")))
    common::spawn(refreshShopOnResume(false), "[Shop] refresh");
  lastLocation_ = location;
}

// Loads shop data if something is missing or the user has changed, then membership for a changed
// user, then rebuilds the cards. With `sub` true it skips both early exits and treats a signed-in
// user as changed.
QCoro::Task<> ShopPageState::refreshShopOnResume(bool sub) {
  state::ApiProvider* p = provider();
  if (!p) co_return;
  const bool signedIn = p->isLoggedIn();
  // Forgetting the key on sign-out makes the next sign-in count as a change, even by the same
  // user.
  if (!signedIn) lastUserKey_.reset();
  const QString userKey = userKeyOf(p->currentUser());
  const bool userChanged = signedIn && (sub || lastUserKey_ != userKey);
  const common::Json products = p->products();
  const bool productsPresent = products.is_array() && !products.empty();
  const bool bonusesPresent = p->bonuses().is_array() && !p->bonuses().empty();
  const bool twoYearMissing = productsPresent && !hasTwoYear(products);
  // Nothing is missing and nobody has changed, so no request is made.
  if (!sub && productsPresent && bonusesPresent && !userChanged && !twoYearMissing) co_return;
  const int64_t now = common::TimeSource::clock().nowMillis();
  // A changed user or a missing two-year package passes the throttle. It therefore holds back
  // repeated loads while products or bonuses stay empty.
  if (!sub && !userChanged && !twoYearMissing && lastResumeRefreshMs_ &&
      now - *lastResumeRefreshMs_ < kResumeThrottleMs)
    co_return;
  // Stamped before the load, so the interval runs from its start and a second call during a slow
  // load is held back as well.
  lastResumeRefreshMs_ = now;
  auto self = guard();
  auto loading = p->loadShopData();
  co_await loading;
  if (!self) co_return;
  if (twoYearMissing && !products.empty() && !hasTwoYear(products)) {
    auto refreshing = p->refreshShopData(false);
    co_await refreshing;
    if (!self) co_return;
  }
  if (userChanged) {
    auto refreshing = p->refreshMembership();
    co_await refreshing;
    if (!self) co_return;
    // Remembered after the membership has arrived. If the request throws or the page is hidden
    // meanwhile, the old key stays and the next call tries again.
    lastUserKey_ = userKey;
  }
  rebuild();
}

// Reloads the shop data and then runs the full refresh with `sub` set, so the returned promise
// settles after both.
QJSValue ShopPageState::manualRefresh() {
  auto self = guard();
  auto task = [](common::ShowingGuard<ShopPageState> self) -> QCoro::Task<> {
    if (!self) co_return;
    if (state::ApiProvider* p = self->provider()) {
      auto refreshing = p->refreshShopData(true);
      co_await refreshing;
      if (!self) co_return;
    }
    auto again = self->refreshShopOnResume(true);
    co_await again;
  }(self);
  return promiseOf(this, std::move(task));
}

void ShopPageState::toggleBonusSection() {
  bonusExpanded_ = !bonusExpanded_;
  rebuild();
}

// Throttled per product id, so a quick tap on another card still gets through.
bool ShopPageState::onProductCardTap(const QVariantMap& card) {
  return common::ClickThrottle::allow(QStringLiteral("product_card_") +
                                      card.value(QStringLiteral("id")).toString());
}

// An empty map tells the caller to open nothing: the tap was throttled or there are no products.
// Otherwise it is the dearest entry, the longest among equal prices.
QVariantMap ShopPageState::renewMembership() {
  if (!common::ClickThrottle::allow(QStringLiteral("renew_membership_button"))) return {};
  state::ApiProvider* p = provider();
  if (!p || !p->products().is_array() || p->products().empty()) return {};
  const common::Json entries = ProductHelper::buildDisplayProducts(p->products());
  if (entries.empty()) return {};
  return common::jsonToVariant(ProductHelper::highestPricedEntry(entries)).toMap();
}

// Picks the same entry as renewMembership but has its own throttle key, so neither button blocks
// the other.
QVariantMap ShopPageState::onTrialUpgrade() {
  if (!common::ClickThrottle::allow(QStringLiteral("trial_upgrade_button"))) return {};
  state::ApiProvider* p = provider();
  if (!p || !p->products().is_array() || p->products().empty()) return {};
  return common::jsonToVariant(
             ProductHelper::highestPricedEntry(ProductHelper::buildDisplayProducts(p->products())))
      .toMap();
}

// Tells the caller what the tap led to: "share", "claim" or empty when throttled. "claim" means
// the request was started; its outcome is shown later by claimBonusFromCard.
QString ShopPageState::onBonusCardTap(const QString& name) {
  if (!common::ClickThrottle::allow(QStringLiteral("bonus_card_") + name)) return {};
  if (name == QLatin1String("share_bonus")) return QStringLiteral("share");
  common::spawn(claimBonusFromCard(name), "[Shop] claim");
  return QStringLiteral("claim");
}

void ShopPageState::onGuestBonusCardTap(const QString& name) {
  // The same key as in onBonusCardTap, so taps on one bonus share a single throttle.
  if (!common::ClickThrottle::allow(QStringLiteral("bonus_card_") + name)) return;
  common::Navigation::instance()->push(QStringLiteral("/register"));
}

// The name is taken by value because the caller's string may be gone when the coroutine resumes.
QCoro::Task<> ShopPageState::claimBonusFromCard(QString name) {
  state::ApiProvider* p = provider();
  if (!p) co_return;
  auto self = guard();
  bool ok = false;
  // An exception is treated like a refusal, so the user gets the error message in both cases.
  try {
    auto claiming = p->claimBonus(name);
    ok = co_await claiming;
  } catch (const std::exception&) {
    ok = false;
  }
  if (!self) co_return;
  if (ok)
    messenger()->showSuccessMessage(this, texts().bonusClaimedSuccessfully());
  else
    messenger()->showErrorMessage(this, texts().claimBonusFailed());
}

// Answers "checkout", "guest" (registration is offered first) or empty when the purchase must not
// go on. The throttle comes first, so a quick second tap does not repeat the login message.
QString ShopPageState::beginPurchase(const QVariantMap& product, int quantity) {
  if (!common::ClickThrottle::allow(
          QStringLiteral("purchase_membership_") + product.value(QStringLiteral("id")).toString(),
          kPurchaseThrottleMs))
    return {};
  state::ApiProvider* p = provider();
  if (!p) return {};
  if (!p->isLoggedIn()) {
    messenger()->showInfoMessage(this, texts().loginToPurchase());
    return {};
  }
  if (p->isGuest()) return QStringLiteral("guest");
  return QStringLiteral("checkout");
}

bool ShopPageState::isGuest() const {
  state::ApiProvider* p = provider();
  // Without a provider the user counts as a guest, which keeps continueAsRegistered from opening a
  // checkout.
  return !p || p->isGuest();
}

QVariantMap ShopPageState::checkoutArguments(const QVariantMap& product, int quantity) const {
  QVariantMap order = product;
  order.insert(QStringLiteral("quantity"), quantity);
  // The card's display price where it has one, so 999 for 3 periods makes an amount of 2997.
  const int64_t price = ProductHelper::unitPrice(jsonFromQml(product));
  state::ApiProvider* p = provider();
  // The balance reaches the sheet through QML: within the integers a double holds exactly.
  constexpr int64_t kExact = (int64_t(1) << 53) - 1;
  // A negative balance is passed on as 0. Without a provider the balance is 0 too, with
  // "balanceKnown" false.
  const int64_t balance = p ? std::clamp<int64_t>(p->availableBalance(), 0, kExact) : 0;
  return {{"product", order},
          {"amount", qint64(price * quantity)},
          {"balance", qint64(balance)},
          {"balanceKnown", p && p->walletKnown()},
          {"quantity", quantity}};
}

// The inner task yields a bool but is wrapped in one without a value, so a script can wait for the
// end and does not receive the result.
QJSValue ShopPageState::finishPurchase(const QVariant& result) {
  QJSEngine* engine = qjsEngine(this);
  if (!engine) {
    common::spawn(
        [](QCoro::Task<bool> t) -> QCoro::Task<> { co_await t; }(finishPurchaseAsync(result)),
        "[Shop] purchase");
    return QJSValue();
  }
  return common::toJsPromise(engine, [](QCoro::Task<bool> t) -> QCoro::Task<> {
    co_await t;
  }(finishPurchaseAsync(result)));
}

// Yields false for a cancelled or unsuccessful checkout. Once the purchase counts as successful it
// yields true, even if the reloads fail or the page is hidden in the meantime.
QCoro::Task<bool> ShopPageState::finishPurchaseAsync(QVariant result) {
  const QVariantMap map = result.toMap();
  if (!result.isValid() || map.value(QStringLiteral("success")) != QVariant(true)) co_return false;
  auto self = guard();
  if (state::ApiProvider* p = provider()) {
    // The three loads run one after another, and an exception skips the rest. It is swallowed
    // because the purchase itself has succeeded and the message below must still appear.
    try {
      auto membership = p->refreshMembership();
      co_await membership;
      if (!self) co_return true;
      auto orders = p->loadOrders();
      co_await orders;
      if (!self) co_return true;
      auto wallet = p->loadWallet();
      co_await wallet;
    } catch (const std::exception&) {
    }
  }
  if (!self) co_return true;
  // Started without waiting, so the success message is not delayed by it.
  if (state::ApiProvider* p = provider())
    common::spawn(p->refreshMembership(), "[Shop] membership");
  messenger()->showSuccessMessage(this, QStringLiteral("Purchase successful"));
  if (map.value(QStringLiteral("cashback_credited")).toBool())
    common::Navigation::instance()->push(QStringLiteral("/wallet"));
  co_return true;
}

void ShopPageState::purchaseFailed() {
  messenger()->showErrorMessage(this, QStringLiteral("Purchase failed"));
}

// A guest's choice is kept in `pending_` until continueAsRegistered or dropPendingPurchase is
// called or the page is hidden. An empty step needs nothing more, as beginPurchase has already
// reported what there was to say.
void ShopPageState::purchase(const QVariantMap& product, int quantity) {
  const QString step = beginPurchase(product, quantity);
  if (step == QLatin1String("guest")) {
    pending_ = PendingPurchase{product, quantity};
    emit guestConfirmationRequested();
  } else if (step == QLatin1String("checkout")) {
    emit checkoutRequested(checkoutArguments(product, quantity));
  }
}

void ShopPageState::continueAsRegistered() {
  if (!pending_) return;
  // Taken out and cleared before navigating, so a second call finds nothing and cannot open the
  // registration twice.
  const PendingPurchase purchase = std::move(*pending_);
  pending_.reset();
  auto self = guard();
  // Back from the registration page: the checkout follows once the account is no guest.
  common::Navigation::instance()->push(
      QStringLiteral("/register?from=purchase"), [self, purchase](const QVariant&) {
        // Returning without having registered leaves a guest, and the purchase ends there. The
        // arguments are computed at this point rather than earlier, so the balance is that of the
        // account after registration.
        if (!self || self->isGuest()) return;
        emit self->checkoutRequested(self->checkoutArguments(purchase.product, purchase.quantity));
      });
}

void ShopPageState::dropPendingPurchase() { pending_.reset(); }

void ShopPageState::checkoutClosed(QObject* sheet, const QVariant& result, bool refused) {
  // Done before the hidden test, so a closed sheet is let go of in either case.
  releaseSheet(sheet);
  // A sheet that closes as the page is hidden has gone with that showing.
  if (hidden_) return;
  // Sent before the result is handled.
  if (refused) emit methodRefused();
  finishPurchase(result);
}

void ShopPageState::adoptSheet(QObject* sheet) {
  if (!sheet) return;
  // Clears out sheets that were destroyed elsewhere, so the list does not grow with dead entries.
  std::erase_if(sheets_, [](const QPointer<QObject>& s) { return s.isNull(); });
  sheets_.emplace_back(sheet);
}

// After dropSheets the list is empty, so a sheet already scheduled for deletion there is not
// scheduled again here.
void ShopPageState::releaseSheet(QObject* sheet) {
  if (!sheet) return;
  const auto before = sheets_.size();
  std::erase_if(sheets_, [sheet](const QPointer<QObject>& s) { return s.isNull() || s == sheet; });
  // Asked for from the event loop: a deletion asked for outside any event's handling (a sheet
  // that a timer closed while the loop is driven by hand) would wait for a loop that may never
  // run, and the closed sheet would stay in the window's tree.
  if (sheets_.size() != before)
    QMetaObject::invokeMethod(sheet, &QObject::deleteLater, Qt::QueuedConnection);
}

int ShopPageState::openSheetCount() const {
  // Destroyed sheets can linger in the list until the next adopt or release, so the null ones are
  // not counted.
  return int(std::count_if(sheets_.begin(), sheets_.end(),
                           [](const QPointer<QObject>& s) { return !s.isNull(); }));
}

}  // namespace velmora::shop
