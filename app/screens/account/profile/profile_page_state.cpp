/*
 * Drives the profile page: it turns provider and store data into display texts, runs the login
 * guide's animation and carries out the page's actions. Most getters keep no copy and fall back to
 * a guest, neutral or empty value when the provider, store or catalogue is absent. Longer work
 * runs in coroutines that hold guarded pointers and test them after a wait, because the page can
 * be closed or rebuilt meanwhile. Hiding the page stops the guide, and showing it again resets the
 * guide and the expanded section. Logout takes two calls, a request that makes the page ask and a
 * confirmation that starts the task.
 */
#include "app/screens/account/profile/profile_page_state.h"

#include <QClipboard>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>

#include "app/common/async/js_promise.h"
#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"
#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/app_navigation.h"
#include "app/common/providers/click_throttle.h"
#include "app/common/providers/url_launcher.h"
#include "app/common/providers/view_helpers.h"
#include "app/common/text/language_names.h"
#include "app/l10n/app_localizations.h"
#include "app/screens/account/account_rules.h"
#include "app/state/support_ticket_marks.h"

namespace velmora::account {
namespace {

// The filter drops incomplete documents first, so an empty result means that none can be shown,
// even if the input had entries.
std::optional<common::Json> firstComplete(const common::Json& value) {
  const common::Json complete = state::ApiProvider::filterCompleteLegalDocuments(value);
  if (complete.empty()) return std::nullopt;
  return complete.front();
}

const common::CubicCurve& easeInOutCubic() {
  static const common::CubicCurve curve{0.42, 0, 0.58, 1};
  return curve;
}

}  // namespace

HomepageSettings HomepageSettings::fromBuild() {
  return {QStringLiteral(VELMORA_WEBSITE_ADDRESS), QStringLiteral(VELMORA_DEMO_DOMAIN_SUFFIX)};
}

// Tries the provider's synchronized documents first and the stored ones second. The stored copy is
// used when there is no provider, when the synchronization throws, and also when it succeeds
// without a complete document. Errors derived from std::exception are logged and not passed on, so
// callers only have to handle an empty result.
QCoro::Task<std::optional<common::Json>> loadLegalDocumentForDisplay(
    QPointer<state::ApiProvider> api, QPointer<state::AppStateStore> store) {
  if (api) {
    try {
      const common::Json synced = co_await api->syncLegalDocuments().wait();
      if (auto doc = firstComplete(synced)) co_return doc;
    } catch (const std::exception& e) {
      qDebug().noquote() << "Failed to synchronize legal document for display: " +
                                QString::fromUtf8(e.what());
    }
  }
  try {
    const auto stored = store ? store->loadLegalDocuments() : std::nullopt;
    if (!stored) co_return std::nullopt;
    co_return firstComplete(*stored);
  } catch (const std::exception& e) {
    qDebug().noquote() << "Failed to load cached legal document: " + QString::fromUtf8(e.what());
    co_return std::nullopt;
  }
}

// Missing, non-array and empty ticket data all mean no badge. Entries that are not objects are
// skipped, so that one malformed ticket does not hide an unseen reply in the next.
bool anyTicketWithUnseenReply(const std::optional<common::Json>& tickets,
                              const QMap<QString, QString>& seenMap) {
  if (!tickets || !tickets->is_array() || tickets->empty()) return false;
  for (const auto& ticket : *tickets)
    if (ticket.is_object() && state::hasUnseenAdminReply(ticket, seenMap)) return true;
  return false;
}

ProfilePageState::ProfilePageState(QObject* parent) : ScreenState(parent) {
  guide_.onTick = [this] { emit guideValueChanged(); };
}

void ProfilePageState::onAttached() {}

void ProfilePageState::hidden() {
  if (hidden_) return;
  hidden_ = true;
  showings_.end();
  guide_.stop();
  emit changed();
}

// Clearing guideInitialised_ makes the next setShowLoginGuide take effect even if it passes the
// value the page already has. Without a preceding hidden() the call does nothing, so a running
// guide is not reset by a repeated notice.
void ProfilePageState::shown() {
  if (!hidden_) return;
  hidden_ = false;
  guideInitialised_ = false;
  showLoginGuide_ = false;
  guide_.resetTo(0);
  expandedSection_.clear();
  emit changed();
  emit guideValueChanged();
}

void ProfilePageState::setShowLoginGuide(bool show) {
  // The first call always passes, since the initial false would otherwise be taken for no change;
  // later calls with the same value do not restart the animation.
  if (guideInitialised_ && show == showLoginGuide_) return;
  guideInitialised_ = true;
  showLoginGuide_ = show;
  if (show) {
    guide_.resetTo(0);
    guide_.repeat();
  } else {
    guide_.stop();
  }
  emit changed();
  emit guideValueChanged();
}

// The controller runs forward and back over 1.2 s each way: one repeat of 2.4 s is one round.
qreal ProfilePageState::guideValue() const {
  // Folds one repeat into a there-and-back run: a driver value of 0.25 gives 0.5 on the way up,
  // 0.5 gives the peak of 1, and 0.75 gives 0.5 on the way down. The easing is applied after the
  // fold, so both halves have the same shape.
  const qreal t = guide_.value() * 2;
  const qreal u = t <= 1 ? t : 2 - t;
  return easeInOutCubic().transform(std::clamp<qreal>(u, 0, 1));
}

QString ProfilePageState::cardName() const {
  const auto* l10n = catalogue();
  const QString guest = l10n ? l10n->guest() : QStringLiteral("Guest");
  if (!api() || !api()->isLoggedIn() || api()->isGuest()) return guest;
  return api()->displayName();
}

QString ProfilePageState::accountLabel() const {
  const auto* l10n = catalogue();
  if (!l10n) return {};
  return api() && api()->hasUsername() ? l10n->username() : l10n->email();
}

// Someone signed out and a guest get the same "not available" text. For an account with a user
// name that name wins over the e-mail address, matching the choice in accountLabel.
QString ProfilePageState::accountValue() const {
  const auto* l10n = catalogue();
  if (!api() || !api()->isLoggedIn() || api()->isGuest()) return l10n ? l10n->notAvailable() : "";
  if (api()->hasUsername()) return api()->usernameText();
  return api()->emailText();
}

QString ProfilePageState::shownId() const { return api() ? maskDashedId(api()->userId()) : ""; }

QString ProfilePageState::badgeText() const {
  if (!api()) return QStringLiteral("Expired");
  return membershipBadgeText(api()->membership(), api()->isRefreshingMembership());
}

// The colours are derived from the badge text itself, so the two cannot disagree about the status.
QVariantList ProfilePageState::badgeColors() const {
  const auto [from, to] = statusBadgeColors(badgeText());
  return {from, to};
}

QString ProfilePageState::dateText() const {
  return shortDateText(api() ? api()->registrationDate() : std::nullopt,
                       QStringLiteral("2024-01-01T00:00:00.000Z"));
}

// A count of zero covers both an empty list and a missing provider; the tile then invites a look
// instead of showing 0.
QString ProfilePageState::devicesSubtitle() const {
  const size_t count = api() ? api()->devices().size() : 0;
  if (count > 0) return QString::number(count);
  const auto* l10n = catalogue();
  return l10n ? l10n->viewDetails() : QString();
}

QString ProfilePageState::referralText() const {
  const QString code = api() ? api()->referralCode() : QString();
  if (!code.isEmpty()) return code;
  const auto* l10n = catalogue();
  return l10n ? l10n->viewDetails() : QString();
}

bool ProfilePageState::isDark() const { return store() && store()->isDark(); }

// An empty result stands for a missing store or one that throws, which lets the callers pick their
// own fallback.
std::optional<QString> ProfilePageState::languageTag() const {
  if (!store()) return std::nullopt;
  try {
    return store()->localeTag();
  } catch (...) {
    return std::nullopt;
  }
}

// The name of the app's language when the table has that exact tag. A device language with a
// region ("en_US") is not in it: the box then says "System Default".
QString ProfilePageState::currentLanguageName() const {
  const QString name = common::nativeLanguageName(languageTag().value_or(QString()));
  if (!name.isEmpty()) return name;
  const auto* l10n = catalogue();
  return l10n ? l10n->systemDefault() : QString();
}

// The option whose code is the app's language tag exactly is marked: "System Default" only
// without a store, and none for a device language with a region.
QVariantList ProfilePageState::languageOptions() const {
  const QString current = languageTag().value_or(QStringLiteral("system"));
  const auto* l10n = catalogue();
  QVariantList out;
  auto option = [&](const QString& code, const QString& name) {
    out.push_back(QVariantMap{{QStringLiteral("code"), code},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("selected"), code == current}});
  };
  option(QStringLiteral("system"), l10n ? l10n->systemDefault() : QString());
  for (const auto& language : common::languageNames()) option(language.tag, language.nativeName);
  return out;
}

// Reads only the cached tickets, so asking for the badge starts no request; refreshTicketCacheTask
// is what brings the cache up to date. Any exception from the store hides the badge and does not
// reach the binding.
bool ProfilePageState::supportBadge() const {
  if (!store()) return false;
  try {
    return anyTicketWithUnseenReply(store()->cachedSupportTickets(), store()->ticketSeenMap());
  } catch (...) {
    return false;
  }
}

// Without a QML engine no promise can be made, so the task is started on its own and an undefined
// value is returned.
QJSValue ProfilePageState::refresh() {
  auto* engine = qmlEngine(this);
  if (!engine) {
    common::spawn(refreshTask(), QStringLiteral("[Profile] refresh"));
    return {};
  }
  return common::toJsPromise(engine, refreshTask());
}

// The session is verified first because the login state read next depends on it. Membership,
// devices and referral data are loaded only for a signed-in account, one after the other, while
// the configuration is refreshed in either case. The provider can vanish during any wait, so it is
// tested before each further call.
QCoro::Task<> ProfilePageState::refreshTask() {
  auto self = guard();
  QPointer<state::ApiProvider> api = this->api();
  if (!api) co_return;
  co_await api->verifySession();
  if (api && api->isLoggedIn()) {
    co_await api->refreshMembership();
    if (api) co_await api->loadDevices();
    if (api) co_await api->loadReferralCode();
    if (api) co_await api->loadReferralStats();
  }
  if (api) co_await api->refreshConfigNow();
  if (!self) co_return;
  co_await refreshTicketCacheTask();
  // Emitted once at the end, after the ticket cache is written, so that the support badge is read
  // from the new tickets.
  if (self) emit self->changed();
}

QCoro::Task<> ProfilePageState::refreshTicketCacheTask() {
  auto self = guard();
  QPointer<state::ApiProvider> api = this->api();
  if (!api || !api->isLoggedIn()) co_return;
  try {
    const common::Json tickets = co_await api->loadTickets();
    // An answer that is not an array is not stored, so the tickets cached earlier stay in use.
    if (!self || !tickets.is_array()) co_return;
    if (auto* s = store()) s->cacheSupportTickets(tickets);
  } catch (const std::exception& e) {
    // The failure stops here, so a ticket problem does not keep refreshTask from announcing its
    // other results.
    qDebug().noquote() << "Support ticket cache refresh skipped: " + QString::fromUtf8(e.what());
  }
}

void ProfilePageState::push(const QString& location) {
  common::Navigation::instance()->push(location);
}

void ProfilePageState::openLogin() {
  if (guide_.isRunning()) {
    guide_.stop();
    emit changed();
  }
  push(QStringLiteral("/login"));
}

// Copies the whole id, although the page shows only the masked form from shownId.
void ProfilePageState::copyUserId() {
  if (!api()) return;
  QGuiApplication::clipboard()->setText(api()->userId());
  if (const auto* l10n = catalogue()) emit snackRequested(l10n->uidCopied());
}

void ProfilePageState::toggleTheme() {
  if (!store()) return;
  try {
    store()->toggleTheme();
  } catch (...) {
  }
}

void ProfilePageState::selectLanguage(const QString& code) {
  if (!store()) return;
  common::spawn(selectLanguageTask(code), QStringLiteral("[Profile] language"));
}

QCoro::Task<> ProfilePageState::selectLanguageTask(QString code) {
  // The root view rebuilds the pages in the new language, this one included: the picker closes
  // first, while the page is still there to close it.
  QPointer<state::AppStateStore> store = this->store();
  emit languagePickerDone();
  try {
    // The picker's "system" entry is not a language tag, so it is handed to the store as an empty
    // string.
    if (store) store->setAppLanguage(code == QLatin1String("system") ? QString() : code);
  } catch (...) {
  }
  co_return;
}

void ProfilePageState::openHomepage() {
  // Checked before the launch, so that a build with a demo address gives an explanation and opens
  // no browser.
  if (homepage_.websiteAddress.contains(homepage_.demoDomainSuffix)) {
    showInfo(QStringLiteral(u"Local demo only — no Tarnwick website is configured."));
    return;
  }
  if (!common::UrlLauncher::instance().launch(homepage_.websiteAddress)) {
    if (const auto* l10n = catalogue()) showError(l10n->serviceUnavailable());
  }
}

void ProfilePageState::onAboutTap() {
  if (auto* s = store()) {
    s->registerHiddenTap();
    // Tested for equality, so the message appears on the tap that reaches the threshold and not on
    // the ones counted beyond it. The tap must be registered first, or the message would come one
    // tap late.
    if (s->hiddenTapCount() == state::AppStateStore::kHiddenTapsToUnlock && s->showServiceLogs()) {
      if (const auto* l10n = catalogue()) {
        common::QrkMessenger::instance()->showInfoMessage(
            this, l10n->developerModeActivated(), kDeveloperMessageMs,
            common::MessengerAction{
                l10n->goToDashboard(),
                [] { common::Navigation::instance()->go(QStringLiteral("/dashboard")); }});
      }
    }
  }
  // The section opens or closes on each tap, whatever the hidden count did.
  expandedSection_ = aboutExpanded() ? QString() : QStringLiteral("about");
  emit changed();
}

void ProfilePageState::openDocument(int document) {
  common::spawn(openDocumentTask(document), QStringLiteral("[Profile] legal document"));
}

// Any value other than Terms selects the privacy policy. The signal is sent even when no text was
// found, with an empty body, so the page gets an answer as long as it still exists.
QCoro::Task<> ProfilePageState::openDocumentTask(int document) {
  auto self = guard();
  const auto record = co_await loadLegalDocumentForDisplay(api(), store());
  if (!self) co_return;
  QString body;
  const char* key = document == Terms ? "user_agreement" : "privacy_policy";
  if (record && record->is_object()) {
    auto it = record->find(key);
    if (it != record->end() && it->is_string())
      body = QString::fromStdString(it->get<std::string>()).trimmed();
  }
  emit legalDocumentReady(document, body);
}

void ProfilePageState::openSupport() {
  const auto* l10n = catalogue();
  if (!api()) {
    if (l10n) showError(l10n->serviceUnavailable());
    return;
  }
  if (api()->isLoggedIn()) {
    push(QStringLiteral("/support"));
    return;
  }
  if (l10n) showWarning(l10n->pleaseLoginToContinue());
  // The query asks the profile page for its login guide, so the warning is followed by a pointer
  // to where to sign in.
  common::Navigation::instance()->go(QStringLiteral("/profile?showLoginGuide=true"));
}

// Only asks: the signal carries whether this is a guest, and the page hands that flag back through
// confirmLogout.
void ProfilePageState::requestLogout() {
  if (!api() || !common::ClickThrottle::allow(QStringLiteral("logout_button"))) return;
  emit logoutConfirmRequested(api()->isGuest());
}

// False means that the throttle refused the tap and no logout was started, so the caller can tell
// a swallowed tap from an accepted one.
bool ProfilePageState::confirmLogout(bool guest) {
  if (!common::ClickThrottle::allow(QStringLiteral("logout_confirm_button"), 1000)) return false;
  common::spawn(logoutTask(guest), QStringLiteral("[Profile] logout"));
  return true;
}

QCoro::Task<> ProfilePageState::logoutTask(bool guest) {
  if (!api()) co_return;
  auto self = guard();
  const common::Json result = co_await api()->logout(guest);
  if (!self) co_return;
  // Sent before the outcome is known to the user, so that the bindings reread the provider's state
  // after a failed logout too.
  emit changed();
  co_await common::delay(kAfterLogoutMs);
  if (!self) co_return;
  // Only an object with code 0 is a success; a missing code reads as -1 and so ends in the error
  // message.
  const bool ok = result.is_object() && result.value("code", -1) == 0;
  if (ok) {
    emit loggedOut();
    if (const auto* l10n = catalogue()) showSuccess(l10n->loggedOutSuccessfully());
    common::Navigation::instance()->go(QStringLiteral("/profile"));
    co_return;
  }
  QString message;
  if (result.is_object() && result.contains("message") && result["message"].is_string())
    message = QString::fromStdString(result["message"].get<std::string>());
  showError(message.isEmpty() ? QStringLiteral("Logout failed") : message);
}

}  // namespace velmora::account
