/*
 * Shares the user's referral code and then claims the bonus for it. A run starts in share(), which
 * marks the state as running and lets shareWith load the code, build the links and choose a route.
 * The messenger routes open an address and claim at once; the system route hands texts and targets
 * to the view and waits for systemShareFinished. A run ends through setRunning(false), which emits
 * finished. The state may be destroyed while a coroutine waits, so members are used after an await
 * only once a QPointer has been checked.
 */
#include "app/screens/community/share_bonus_state.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJSEngine>

#include "app/common/async/spawn.h"
#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/host_services.h"
#include "app/common/providers/url_launcher.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/screens/community/referral_page_state.h"
#include "app/screens/community/referral_rules.h"
#include "app/state/app_state_store.h"

namespace velmora::community {

using common::Json;

namespace {
// Maps the placeholder to an empty text, so callers need a single test for "no code yet".
QString readyOrEmpty(QString code) {
  code = code.trimmed();
  return code == kCodePlaceholder ? QString() : code;
}
}  // namespace

ShareActions* ShareActions::create(QQmlEngine*, QJSEngine*) {
  // The static local makes each call return the same object. It is parented to the application and
  // marked as owned by C++, so a QML engine does not delete it.
  static ShareActions* actions = [] {
    auto* a = new ShareActions(QCoreApplication::instance());
    QJSEngine::setObjectOwnership(a, QJSEngine::CppOwnership);
    return a;
  }();
  return actions;
}

void ShareActions::copy(const QString& text) {
  // The text is a parameter, not a capture: a coroutine keeps its parameters in its own frame,
  // while captures would go with the temporary lambda object as soon as spawn's statement ends.
  common::spawn(
      [](QString text) -> QCoro::Task<> {
        auto copying = common::HostServices::instance().copyToClipboard(text);
        const bool copied = co_await copying;
        // Qt's clipboard takes the text when the host service reports false.
        if (!copied) QGuiApplication::clipboard()->setText(text);
        common::QrkMessenger::instance()->showSuccessMessage(
            nullptr, localizationsFor(nullptr).copiedToClipboard());
      }(text),
      QStringLiteral("[Share] copy"));
}

bool ShareActions::open(const QString& url) { return common::UrlLauncher::instance().launch(url); }

QString ShareBonusState::whatsAppHost() { return QStringLiteral("wa.me"); }
QString ShareBonusState::telegramHost() { return QStringLiteral("t.me"); }

QString ShareBonusState::bonusName() const {
  const QVariant name = bonus_.value(QStringLiteral("name"));
  return name.isValid() && !name.isNull() ? name.toString() : QStringLiteral("share_bonus");
}

// Takes the first usable code in this order: the provider's, then the user record's "code", then
// its "referral_code". With "..." at the provider and " AB12 " in the record the result is "AB12".
// An empty result means that none was found or the provider is gone.
QCoro::Task<QString> ShareBonusState::loadShareReferralCode(QPointer<state::ApiProvider> provider) {
  if (provider.isNull()) co_return QString();
  try {
    auto loading = provider->loadReferralCode();
    co_await loading;
  } catch (const std::exception&) {
    // The fallbacks below take its place.
  }
  // The provider may have been destroyed during the load, so the pointer is tested again before it
  // is read.
  if (provider.isNull()) co_return QString();
  const QString fromProvider = readyOrEmpty(provider->referralCode());
  if (!fromProvider.isEmpty()) co_return fromProvider;
  const auto& user = provider->currentUser();
  if (user && user->is_object()) {
    for (const char* field : {"code", "referral_code"}) {
      const auto it = user->find(field);
      // A field of another type is passed over, since get<std::string>() would throw on it.
      if (it == user->end() || !it->is_string()) continue;
      const QString code = readyOrEmpty(QString::fromStdString(it->get<std::string>()));
      if (!code.isEmpty()) co_return code;
    }
  }
  co_return QString();
}

QCoro::Task<ReferralShareLinks> ShareBonusState::buildShareLinks(
    QPointer<state::ApiProvider> provider, QString code) {
  QStringList domains;
  if (!provider.isNull()) {
    // A failed refresh does not stop the share: the domains the provider holds at that point are
    // used. With no domain the short link stays empty and the web link is still built.
    try {
      auto refreshing = provider->refreshReferralShortDomains();
      co_await refreshing;
    } catch (const std::exception&) {
    }
    if (!provider.isNull()) domains = provider->referralShortDomains();
  }
  co_return ReferralShareLinks{code, referralShortLinkFor(code, domains),
                               buildReferralWebLink(code, ReferralPageState::siteUrl())};
}

// Returning on an unchanged value keeps finished to one signal for each run. It comes after the
// change, so its receivers already see running as false.
void ShareBonusState::setRunning(bool on) {
  if (running_ == on) return;
  running_ = on;
  emit changed();
  if (!on) emit finished();
}

void ShareBonusState::markShared() {
  if (api_ && api_->store()) api_->store()->markBonusShared();
}

void ShareBonusState::share() {
  // Drops a second request while a run is under way. The flag is set before the coroutine starts,
  // and the selection is passed by value, so a later change of selection does not affect this run.
  if (running_) return;
  setRunning(true);
  common::spawn(shareWith(selected_), QStringLiteral("[ShareBonus] share"));
}

// Index 1 is WhatsApp, 2 is Telegram, and another index takes the system share dialog.
QCoro::Task<> ShareBonusState::shareWith(int index) {
  QPointer<ShareBonusState> self(this);
  const AppLocalizations& l10n = localizationsFor(this);
  auto loadingCode = loadShareReferralCode(api_);
  const QString code = co_await loadingCode;
  if (self.isNull()) co_return;
  // Without a code there is nothing to share, so the run ends here with no mark and no claim.
  if (code.isEmpty()) {
    emit closeRequested();
    common::QrkMessenger::instance()->showErrorMessage(
        nullptr, QStringLiteral("Could not load your referral code. Please try again."));
    setRunning(false);
    co_return;
  }
  auto linking = buildShareLinks(api_, code);
  const ReferralShareLinks links = co_await linking;
  if (self.isNull()) co_return;
  const QString url = links.shareLink();
  const QString text = shareMessageText(l10n, links.code, links.shortLink, links.webLink);
  emit closeRequested();
  if (index == 1 || index == 2) {
    const bool whatsapp = index == 1;
    const QString title =
        QStringLiteral("Join ") + l10n.appName() + QStringLiteral(" with my referral code!");
    const QString address =
        shareTargetUrl(whatsapp ? QStringLiteral("whatsapp") : QStringLiteral("telegram"),
                       whatsapp ? whatsAppHost() : telegramHost(), text, url, title);
    // An address that could not be opened ends the run before the share is marked or claimed.
    if (!common::UrlLauncher::instance().launch(address)) {
      common::QrkMessenger::instance()->showErrorMessage(
          nullptr, QStringLiteral("Could not open ") +
                       (whatsapp ? QStringLiteral("WhatsApp") : QStringLiteral("Telegram")));
      setRunning(false);
      co_return;
    }
    // The mark is set before the claim, so it does not depend on the claim's outcome.
    markShared();
    auto claiming = claimShareBonus();
    co_await claiming;
    if (!self.isNull()) setRunning(false);
    co_return;
  }
  auto asking = common::HostServices::instance().shareTargets(text);
  const std::vector<common::ShareTarget> targets = co_await asking;
  if (self.isNull()) co_return;
  QVariantList list;
  for (const auto& t : targets)
    list << QVariantMap{{QStringLiteral("id"), t.id}, {QStringLiteral("url"), t.url}};
  // The run stays open here: running remains true until the view calls systemShareFinished, and
  // share() ignores requests until then.
  emit systemShareRequested(text, list);
}

void ShareBonusState::systemShareFinished(bool shared) {
  // Only a share that happened counts: a dismissed dialog claims nothing.
  if (!shared) {
    setRunning(false);
    return;
  }
  markShared();
  common::spawn(
      [](QPointer<ShareBonusState> self) -> QCoro::Task<> {
        // The pointer travels as a parameter for the same reason as the text in
        // ShareActions::copy.
        if (self.isNull()) co_return;
        auto claiming = self->claimShareBonus();
        co_await claiming;
        if (!self.isNull()) self->setRunning(false);
      }(this),
      QStringLiteral("[ShareBonus] claim"));
}

// An exception, a refusal and a missing provider all lead to the same failure message. The bonus
// name is read before the await and no member after it, so the message can still be shown when the
// state has gone meanwhile.
QCoro::Task<> ShareBonusState::claimShareBonus() {
  QPointer<state::ApiProvider> api(api_);
  const AppLocalizations& l10n = localizationsFor(this);
  bool ok = false;
  if (!api.isNull()) {
    try {
      auto claiming = api->claimBonus(bonusName());
      ok = co_await claiming;
    } catch (const std::exception&) {
      ok = false;
    }
  }
  if (ok)
    common::QrkMessenger::instance()->showSuccessMessage(nullptr, l10n.bonusClaimedSuccessfully());
  else
    common::QrkMessenger::instance()->showErrorMessage(nullptr, l10n.claimBonusFailed());
}

}  // namespace velmora::community
