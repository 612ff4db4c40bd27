/*
 * Feeds the referral page: it derives what the tabs show from the provider's data, loads that data
 * tab by tab, and copies, shares or saves the code, link and poster. The getters keep no results;
 * they compute from the provider on each read, and its changed signal is passed on so that QML
 * reads them again. Loading goes through loadTabData(), which uses loadedTabs_ to skip what was
 * already fetched, until reloadTabs() clears it. The poster actions share one chain: capturePng()
 * makes the picture, posterPng() reports failures, and an empty result stops the action.
 */
#include "app/screens/community/referral_page_state.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQuickItemGrabResult>
#include <QRegularExpression>
#include <cmath>

#include "app/common/async/js_promise.h"
#include "app/common/async/spawn.h"
#include "app/common/format/money_text.h"
#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/host_services.h"
#include "app/common/time/clock.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/screens/community/referral_rules.h"

#ifndef VELMORA_WEBSITE_ADDRESS
// Fallback for builds that do not define the address; siteUrl() wraps it in QStringLiteral, so a
// replacement must be a string literal as well.
#define VELMORA_WEBSITE_ADDRESS "https://www.tarnwick.example"
#endif

namespace velmora::community {

using common::Json;

ReferralPageState::ReferralPageState(QObject* parent) : QObject(parent) {}

void ReferralPageState::setApi(state::ApiProvider* api) {
  if (api_ == api) return;
  // The old provider is disconnected first; otherwise its changes would go on refreshing a page
  // that shows another provider's data.
  if (apiConnection_) disconnect(apiConnection_);
  api_ = api;
  if (api_)
    apiConnection_ = connect(api_, &state::ApiProvider::changed, this, &ReferralPageState::changed);
  emit changed();
}

void ReferralPageState::setCurrentTab(int tab) {
  // Tabs run from 0 to 3. Choosing the current tab again does nothing, so it starts no load
  // either.
  if (tab < 0 || tab > 3 || tab == currentTab_) return;
  currentTab_ = tab;
  // Announced before the load starts, so the page switches tabs without waiting for the network.
  emit changed();
  common::spawn(loadTabData(tab, false), QStringLiteral("[Referral] tab load"));
}

void ReferralPageState::setEarningsPeriod(const QString& period) {
  if (period == earningsPeriod_) return;
  earningsPeriod_ = period;
  emit changed();
}

bool ReferralPageState::showSpinner() const {
  // Once a code is there the spinner stays away, so a later reload does not cover content already
  // shown.
  return api_ && api_->isLoading() && api_->referralCode().isEmpty();
}

QString ReferralPageState::siteUrl() { return QStringLiteral(VELMORA_WEBSITE_ADDRESS); }

QString ReferralPageState::money(double minorUnits) {
  // Amounts are in minor units and may carry a fraction; llround takes halves away from zero, so
  // 1234.5 becomes 1235.
  return common::formatMoney(std::llround(minorUnits));
}

QString ReferralPageState::periodName(const QString& period) const {
  return periodLabel(localizationsFor(this), period);
}

// ---- what the tabs show ----

QString ReferralPageState::code() const { return api_ ? api_->referralCode() : QString(); }
bool ReferralPageState::codeReady() const { return isReferralCodeReady(code()); }
QString ReferralPageState::webLink() const { return buildReferralWebLink(code(), siteUrl()); }
QString ReferralPageState::shortLink() const {
  return api_ ? referralShortLinkFor(code(), api_->referralShortDomains()) : QString();
}
QString ReferralPageState::posterLink() const {
  const QString s = shortLink();
  // The short link is empty without a provider, and the poster then falls back to the web link.
  return s.isEmpty() ? webLink() : s;
}

double ReferralPageState::referDays() const {
  return referBonusDays(api_ ? api_->bonuses() : Json::array());
}
bool ReferralPageState::posterShown() const { return posterShownFor(referDays()); }
int ReferralPageState::posterDays() const { return posterDaysShown(referDays()); }

// Name, icon and both gradient colours go through this one lookup, so they belong to the same
// tier. Without a provider it is the style of level 1.
const TierStyle& ReferralPageState::tierStyle() const {
  return tierStyleForLevel(api_ ? api_->referralTierLevel() : 1);
}
QString ReferralPageState::tierName() const {
  return tierDisplayName(localizationsFor(this), tierStyle().name);
}
int ReferralPageState::tierIcon() const { return tierStyle().icon; }
QColor ReferralPageState::tierFrom() const { return tierStyle().gradientFrom; }
QColor ReferralPageState::tierTo() const { return tierStyle().gradientTo; }

QVariantMap ReferralPageState::commission() const {
  // Without a provider the inputs keep their defaults, and the levels are still built from them.
  CommissionInputs in;
  if (api_) {
    in.level = api_->referralTierLevel();
    in.rewards = api_->rewards();
    in.stats = api_->commissionStats();
    in.members = api_->downlineCountsByLevel();
    in.joinedThisMonth = api_->downlineJoinedThisMonthByLevel();
  }
  QVariantMap out = buildCommissionLevels(localizationsFor(this), in);
  // Each level's commission as the card shows it.
  QVariantList levels = out.value(QStringLiteral("levels")).toList();
  // toMap() returns a copy, so each changed row has to be put back into the list, and the list
  // back into `out` after the loop.
  for (QVariant& level : levels) {
    QVariantMap row = level.toMap();
    row[QStringLiteral("commissionText")] =
        money(row.value(QStringLiteral("commissionCents")).toDouble());
    level = row;
  }
  out[QStringLiteral("levels")] = levels;
  return out;
}

QVariant ReferralPageState::firstPaymentPercent() const {
  if (!api_) return {};
  const auto percent = api_->firstCommissionRatePercent();
  // An invalid QVariant reaches QML as undefined, which keeps an unknown rate apart from a rate of
  // 0.
  return percent ? QVariant(*percent) : QVariant();
}

QVariantList ReferralPageState::downline() const {
  QVariantList out;
  if (!api_) return out;
  int position = 0;
  for (const Json& member : topDownline(api_->downlineData())) {
    QVariantMap row = common::jsonToVariant(member).toMap();
    // A member without a distance counts as distance 1, and this value also picks the row's
    // colour.
    const int64_t distance = member.value("distance", int64_t{1});
    row[QStringLiteral("position")] = ++position;
    row[QStringLiteral("colour")] = downlineDistanceColour(distance);
    row[QStringLiteral("moneyText")] =
        money(member.contains("commission") && member["commission"].is_number()
                  ? member["commission"].get<double>()
                  : 0);
    out << row;
  }
  return out;
}

QVariantList ReferralPageState::history() const {
  QVariantList out;
  if (!api_ || !api_->commissionHistory().is_array()) return out;
  const AppLocalizations& l10n = localizationsFor(this);
  for (const Json& entry : api_->commissionHistory()) {
    // Counts the rows made, not the entries read: with 12 entries of which 2 are not objects, 10
    // rows still come out.
    if (out.size() == 10) break;
    if (!entry.is_object()) continue;
    // A distance that is missing or not an integer counts as 1, an amount that is not a number as
    // 0, so an incomplete entry still gets its row.
    const int64_t distance = entry.contains("distance") && entry["distance"].is_number_integer()
                                 ? entry["distance"].get<int64_t>()
                                 : 1;
    const double amount =
        entry.contains("amount") && entry["amount"].is_number() ? entry["amount"].get<double>() : 0;
    const QString created = entry.contains("created_at") && entry["created_at"].is_string()
                                ? QString::fromStdString(entry["created_at"].get<std::string>())
                                : QString();
    out << QVariantMap{{QStringLiteral("label"), historyLabel(distance)},
                       {QStringLiteral("colour"), historyDistanceColour(distance)},
                       {QStringLiteral("date"), historyDate(l10n, created)},
                       {QStringLiteral("amount"), QStringLiteral("+") + money(amount)}};
  }
  return out;
}

int ReferralPageState::historyCount() const {
  // The whole history's size, entries beyond the ten rows of history() included.
  return api_ && api_->commissionHistory().is_array()
             ? static_cast<int>(api_->commissionHistory().size())
             : 0;
}

QString ReferralPageState::earningsAmount() const {
  if (!api_) return money(0);
  const Json& stats = api_->commissionStats();
  // Only "month" selects this month's figure; every other period shows the total earned.
  const char* key = earningsPeriod_ == QLatin1String("month") ? "this_month" : "total_earned";
  return money(stats.is_object() && stats.contains(key) && stats[key].is_number()
                   ? stats[key].get<double>()
                   : 0);
}

// ---- loading ----

QCoro::Task<> ReferralPageState::loadTabData(int tab, bool force) {
  // Loads what a tab needs, and only once unless `force` is set. It does nothing when no one is
  // signed in, and the tab is then not marked, so a later visit tries again.
  QPointer<ReferralPageState> self(this);
  QPointer<state::ApiProvider> api(api_);
  if (api.isNull() || !api->isLoggedIn()) co_return;
  if (!force && loadedTabs_.contains(tab)) co_return;
  // QCoro tasks start running when they are created, so filling this list puts the requests in
  // flight side by side. The list also holds them until each was awaited.
  std::vector<QCoro::Task<>> running;
  switch (tab) {
    case 0:
      running.push_back(api->loadReferralCode());
      running.push_back(api->refreshReferralShortDomains());
      break;
    case 1:
      // This tab also needs the data of tabs 0 and 2. They are marked before the wait, so
      // switching to one of them meanwhile does not request the same data again.
      if (!loadedTabs_.contains(0)) {
        running.push_back(api->loadReferralCode());
        running.push_back(api->refreshReferralShortDomains());
        loadedTabs_.insert(0);
      }
      running.push_back(api->loadCommissionStats());
      if (!loadedTabs_.contains(2)) {
        running.push_back(api->loadDownline());
        loadedTabs_.insert(2);
      }
      break;
    case 2:
      running.push_back(api->loadDownline());
      break;
    case 3:
      // The history load is the one that is also told about `force`.
      running.push_back(api->loadCommissionHistory(force));
      break;
    default:
      break;
  }
  // The operations were started together above; wait for each.
  for (auto& task : running) co_await task;
  // The page may have been destroyed during the waits. The tab is marked only here, so a load that
  // ended in an exception leaves it unmarked.
  if (self.isNull()) co_return;
  loadedTabs_.insert(tab);
}

// Clearing the set makes the other tabs load afresh on their next visit; only the current one is
// fetched now. From tab 1 the cleared set also brings in the data of tabs 0 and 2 again.
QCoro::Task<> ReferralPageState::reloadTabs() {
  loadedTabs_.clear();
  auto loading = loadTabData(currentTab_, true);
  co_await loading;
}

void ReferralPageState::loadFirstTab() {
  // Queued, so the load starts on a later turn of the event loop, and Qt drops it if the page is
  // gone by then.
  QMetaObject::invokeMethod(
      this,
      [this] { common::spawn(loadTabData(0, false), QStringLiteral("[Referral] first load")); },
      Qt::QueuedConnection);
}

QJSValue ReferralPageState::reload() {
  // QML waits on the promise; without an engine the reload runs detached and the result is
  // undefined.
  QJSEngine* engine = qjsEngine(this);
  if (engine == nullptr) {
    common::spawn(reloadTabs(), QStringLiteral("[Referral] reload"));
    return {};
  }
  return common::toJsPromise(engine, reloadTabs());
}

// ---- copy and share ----

void ReferralPageState::copyCode() {
  QGuiApplication::clipboard()->setText(code());
  common::QrkMessenger::instance()->showSuccessMessage(this, localizationsFor(this).codeCopied());
}

void ReferralPageState::copyLink(const QString& link) {
  QGuiApplication::clipboard()->setText(link);
  common::QrkMessenger::instance()->showSuccessMessage(this, localizationsFor(this).linkCopied());
}

void ReferralPageState::shareLinkText(const QString& link) {
  const QString text = localizationsFor(this).referralCodeLabel() + QLatin1Char(' ') + code() +
                       QLatin1Char('\n') + link;
  common::spawn(shareText(text), QStringLiteral("[Referral] share"));
}

// Asks the host for its share targets, then leaves the choice to QML through shareRequested. The
// text is taken by value because it is used again after the wait.
QCoro::Task<> ReferralPageState::shareText(QString text) {
  QPointer<ReferralPageState> self(this);
  auto asking = common::HostServices::instance().shareTargets(text);
  const std::vector<common::ShareTarget> targets = co_await asking;
  if (self.isNull()) co_return;
  QVariantList list;
  for (const auto& t : targets)
    list << QVariantMap{{QStringLiteral("id"), t.id}, {QStringLiteral("url"), t.url}};
  emit shareRequested(text, list);
}

QString ReferralPageState::posterBaseName(const QString& code) {
  // Keeps only ASCII letters, digits, "_" and "-", so the code cannot bring a path separator into
  // the file name: "AB/12 3" gives "velmora_referral_AB123".
  QString safe = code;
  safe.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")));
  return (QStringLiteral("velmora_referral_") + safe).left(64);
}

QCoro::Task<QByteArray> ReferralPageState::capturePng(QQuickItem* poster, qreal pixelRatio) {
  QPointer<QQuickItem> item(poster);
  if (item.isNull() || item->width() <= 0 || item->height() <= 0) co_return QByteArray();
  // Rounded up to whole pixels so that no edge is cut: a width of 100.3 at ratio 3 is 300.9 and
  // becomes 301.
  const QSize size(static_cast<int>(std::ceil(item->width() * pixelRatio)),
                   static_cast<int>(std::ceil(item->height() * pixelRatio)));
  // The grab finishes later, when the scene has been rendered. The shared pointer must stay alive
  // across the wait, since it owns the object whose signal is awaited. An item that cannot be
  // grabbed gives a null pointer.
  QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage(size);
  if (!grab) co_return QByteArray();
  co_await qCoro(grab.data(), &QQuickItemGrabResult::ready);
  const QImage image = grab->image();
  if (image.isNull()) co_return QByteArray();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  co_return png;
}

// An empty result means failure and has already been reported to the user, so callers stop without
// a message of their own. A missing poster and a failed picture get different texts.
QCoro::Task<QByteArray> ReferralPageState::posterPng(QPointer<QQuickItem> poster) {
  QPointer<ReferralPageState> self(this);
  const AppLocalizations& l10n = localizationsFor(this);
  if (poster.isNull()) {
    common::QrkMessenger::instance()->showErrorMessage(this, l10n.qrCaptureFailed());
    co_return QByteArray();
  }
  auto capturing = capturePng(poster);
  const QByteArray png = co_await capturing;
  if (self.isNull()) co_return QByteArray();
  if (png.isEmpty())
    common::QrkMessenger::instance()->showErrorMessage(this, l10n.imageGenerationFailed());
  co_return png;
}

void ReferralPageState::shareQrCard(QQuickItem* poster) {
  common::spawn(sharePoster(poster), QStringLiteral("[Referral] share poster"));
}

QCoro::Task<> ReferralPageState::sharePoster(QPointer<QQuickItem> poster) {
  QPointer<ReferralPageState> self(this);
  // The picture is made even though only the link is sent: if it fails, nothing is shared.
  auto capturing = posterPng(poster);
  const QByteArray png = co_await capturing;
  if (self.isNull() || png.isEmpty()) co_return;
  // The desktop's share dialog carries text only: the link goes out, the picture is offered
  // through saving it.
  auto sharing = shareText(posterLink());
  co_await sharing;
}

void ReferralPageState::saveQrCardToGallery(QQuickItem* poster) {
  common::spawn(savePoster(poster), QStringLiteral("[Referral] save poster"));
}

QCoro::Task<> ReferralPageState::savePoster(QPointer<QQuickItem> poster) {
  QPointer<ReferralPageState> self(this);
  auto capturing = posterPng(poster);
  const QByteArray png = co_await capturing;
  if (self.isNull() || png.isEmpty()) co_return;
  // The time in milliseconds tells repeated saves of one code apart. An 8-character code gives 17
  // + 8 + 1 + 13 = 39 characters, well within the 64 allowed.
  const QString name = posterBaseName(code()) + QLatin1Char('_') +
                       QString::number(common::TimeSource::clock().nowMicros() / 1000);
  auto saving = common::HostServices::instance().saveImage(png, name.left(64));
  const common::SavedImage saved = co_await saving;
  if (self.isNull()) co_return;
  // A present path is the sign of success; otherwise the host's error code goes into the message.
  if (saved.path)
    common::QrkMessenger::instance()->showSuccessMessage(
        this, QStringLiteral("QR code saved to gallery"));
  else
    common::QrkMessenger::instance()->showErrorMessage(
        this, QStringLiteral("Failed to save: ") + saved.errorCode);
}

}  // namespace velmora::community
