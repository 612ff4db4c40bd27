/*
 * Derives the page's texts from the provider on each read and runs sign-out and deletion as
 * coroutines started by the QML calls. deleteMode_ and codeStep_ choose the face:
 * startDeleteAccount() opens the password step, continueDelete() either deletes a user-name
 * account outright or requests a code, and verifyDelete() finishes with that code. password_ has
 * to outlive the password step, because confirming and resending both send it again. After an
 * await the coroutines test a QPointer to the page before going on, since the page may be gone by
 * then.
 */
#include "app/screens/account/user_page_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"
#include "app/common/providers/app_navigation.h"
#include "app/common/providers/click_throttle.h"
#include "app/l10n/app_localizations.h"
#include "app/screens/account/account_rules.h"

namespace velmora::account {

UserPageState::UserPageState(QObject* parent) : ScreenState(parent) {
  slide_.setKind(common::EntranceAnimation::Step);
  connect(&slide_, &common::EntranceAnimation::changed, this, &ScreenState::changed);
  // changed() also carries provider and slide changes, so the sign-in check runs again on any of
  // them. followSignIn() must not emit changed() itself, or the two would call each other without
  // end.
  connect(this, &ScreenState::changed, this, &UserPageState::followSignIn);
}

UserPageState::~UserPageState() {
  if (resendTimer_) resendTimer_->stop();
}

void UserPageState::onAttached() {
  // Opens the gate in followSignIn(): a changed() emitted while the providers are still being set
  // must not send the page away.
  attachedOnce_ = true;
  followSignIn();
}

// Without a signed-in user the page leaves for the profile's sign-in prompt after this turn.
void UserPageState::followSignIn() {
  // leavePending_ folds several changes in one turn into a single navigation. The sign-in state is
  // read again when the timer fires, so an account that is back by then keeps the page.
  if (!attachedOnce_ || !api() || api()->isLoggedIn() || leavePending_) return;
  leavePending_ = true;
  QTimer::singleShot(0, this, [this] {
    leavePending_ = false;
    if (api() && !api()->isLoggedIn())
      common::Navigation::instance()->go(QStringLiteral("/profile?showLoginGuide=true"));
  });
}

QString UserPageState::name() const {
  if (!api()) return {};
  if (api()->isGuest()) {
    const auto* l10n = catalogue();
    return l10n ? l10n->guest() : QStringLiteral("Guest");
  }
  return api()->displayName();
}

// A name "anna" gives "A"; an empty name, as without a provider, gives "U".
QString UserPageState::avatarLetter() const {
  const QString n = name();
  return n.isEmpty() ? QStringLiteral("U") : n.left(1).toUpper();
}

QString UserPageState::accountText() const {
  if (!api()) return {};
  if (api()->isGuest()) {
    const auto* l10n = catalogue();
    return l10n ? l10n->notAvailable() : QString();
  }
  return api()->hasUsername() ? api()->usernameText() : api()->emailText();
}

QString UserPageState::shownId() const { return api() ? maskDashedId(api()->userId()) : QString(); }

QString UserPageState::dateText() const {
  if (!api()) return {};
  return shortDateText(api()->registrationDate(), QString());
}

bool UserPageState::active() const {
  // The membership is optional JSON, so its presence and type are tested before the lookup; a
  // missing or non-string status counts as not active.
  if (!api() || !api()->membership() || !api()->membership()->is_object()) return false;
  const auto& m = *api()->membership();
  auto it = m.find("status");
  return it != m.end() && it->is_string() && it->get<std::string>() == "active";
}

QString UserPageState::membershipKind() const {
  // The kind is read back from the badge text, so these comparisons depend on the exact words
  // membershipBadgeText() returns: "Member" becomes "active", and a word not matched here becomes
  // "expired".
  const QString badge = membershipBadgeText(api() ? api()->membership() : std::nullopt, false);
  if (badge == QLatin1String("Member")) return QStringLiteral("active");
  if (badge == QLatin1String("Trial")) return QStringLiteral("trial");
  return QStringLiteral("expired");
}

void UserPageState::setPassword(const QString& password) {
  if (password_ == password) return;
  password_ = password;
  emit changed();
}

void UserPageState::copyWithMessage(const QString& text, const QString& message) {
  QGuiApplication::clipboard()->setText(text);
  showSuccess(message);
}

void UserPageState::copyUserId() {
  if (!api()) return;
  const auto* l10n = catalogue();
  copyWithMessage(api()->userId(), l10n ? l10n->uidCopied() : QString());
}

void UserPageState::copyReferralCode() {
  if (!api()) return;
  const auto* l10n = catalogue();
  copyWithMessage(api()->referralCode(), l10n ? l10n->codeCopied() : QString());
}

void UserPageState::back() { common::Navigation::instance()->pop(); }

void UserPageState::startDeleteAccount() {
  if (!api()) return;
  if (api()->isGuest()) {
    // A guest's data lives only on this device: ask before it is dropped.
    emit guestDeleteConfirmRequested();
    return;
  }
  deleteMode_ = true;
  emit changed();
  slide_.forward();
}

void UserPageState::confirmGuestDelete() {
  common::spawn(guestSignOut(), QStringLiteral("[UserPage] guest sign-out"));
}

QCoro::Task<> UserPageState::guestSignOut() {
  if (!api()) co_return;
  QPointer<UserPageState> self(this);
  co_await api()->logout(true);
  if (!self) co_return;
  common::Navigation::instance()->go(QStringLiteral("/profile"));
}

void UserPageState::continueDelete() {
  // The throttle swallows a quick second tap, which would otherwise start a second deletion
  // request beside the first.
  if (!common::ClickThrottle::allow(QStringLiteral("delete_account_continue"))) return;
  common::spawn(continueDeleteTask(), QStringLiteral("[UserPage] delete"));
}

QCoro::Task<> UserPageState::continueDeleteTask() {
  const auto* l10n = catalogue();
  if (password_.isEmpty()) {
    if (l10n) showError(l10n->enterYourPassword());
    co_return;
  }
  if (!api()) co_return;
  QPointer<UserPageState> self(this);
  // Copied before the first await; the success path asks for the catalogue again instead of
  // keeping the pointer across the suspension.
  const QString failed = l10n ? l10n->accountDeletionFailed() : QString();
  // An account with a user name is deleted by its password alone and never reaches the code step;
  // the others go on to request a code.
  if (api()->hasUsername()) {
    const bool ok = co_await api()->deleteUsernameAccount(password_);
    if (!self) co_return;
    if (ok) {
      if (const auto* t = catalogue()) showSuccess(t->accountDeletedSuccessfully());
      // A second suspension, 500 ms after the success message, so the page has to be tested once
      // more before it navigates.
      co_await common::delay(kAfterDeletionMs);
      if (!self) co_return;
      common::Navigation::instance()->go(QStringLiteral("/profile"));
      co_return;
    }
    // The provider can go during the await even if the page stays, hence the new test; without a
    // message of its own the general failure text is shown.
    const QString message = api() ? api()->errorMessageText() : QString();
    showError(message.isEmpty() ? failed : message);
    co_return;
  }
  const common::Json answer = co_await api()->requestDeleteAccountCode(password_);
  if (!self) co_return;
  // is_object() comes first, so a null or array answer counts as a failure without a key lookup.
  const bool success = answer.is_object() && answer.value("success", false);
  if (!success) {
    QString message;
    if (answer.is_object() && answer.contains("message") && answer["message"].is_string())
      message = QString::fromStdString(answer["message"].get<std::string>());
    showError(message.isEmpty() ? failed : message);
    co_return;
  }
  codeStep_ = true;
  codeError_.clear();
  emit changed();
  // The slide already ran forward for the password step; it goes back to 0 so that the code step
  // slides in from the start.
  slide_.setValue(0);
  slide_.forward();
  co_await common::delay(kFocusCodeMs);
  if (!self) co_return;
  emit focusCodeRequested();
}

void UserPageState::verifyDelete(const QString& code) {
  common::spawn(verifyDeleteTask(code), QStringLiteral("[UserPage] verify deletion"));
}

// The code is taken by value so that it lives in the coroutine's frame; a reference to the
// caller's string could dangle after the first await.
QCoro::Task<> UserPageState::verifyDeleteTask(QString code) {
  const auto* l10n = catalogue();
  // Only the length is tested here: "12345" or an empty text stops before a request is made, while
  // six characters of another kind go to the service.
  if (code.size() != 6) {
    codeError_ = l10n ? l10n->enterVerificationCode() : QString();
    emit changed();
    co_return;
  }
  if (!api()) co_return;
  QPointer<UserPageState> self(this);
  const bool ok = co_await api()->confirmDeleteAccount(password_, code);
  if (!self) co_return;
  l10n = catalogue();
  if (ok) {
    if (l10n) showSuccess(l10n->accountDeletedSuccessfully());
    co_await common::delay(kAfterDeletionMs);
    if (!self) co_return;
    common::Navigation::instance()->go(QStringLiteral("/profile"));
    co_return;
  }
  const QString error = api() ? api()->errorMessageText() : QString();
  const QString lower = error.toLower();
  // The kind of failure is recognised by words in the lower-cased message. "Invalid code" marks
  // the code boxes and also shows the message below; a text with none of these words shows the
  // message alone.
  if (lower.contains(QLatin1String("verification")) || lower.contains(QLatin1String("invalid")) ||
      lower.contains(QLatin1String("code"))) {
    codeError_ = l10n ? l10n->invalidVerificationCode() : QString();
    emit changed();
  }
  showError(error.isEmpty() ? (l10n ? l10n->accountDeletionFailed() : QString()) : error);
}

void UserPageState::resendDeleteCode() {
  if (!common::ClickThrottle::allow(QStringLiteral("resend_delete_code_button"), 1000)) return;
  common::spawn(resendDeleteCodeTask(), QStringLiteral("[UserPage] resend code"));
}

QCoro::Task<> UserPageState::resendDeleteCodeTask() {
  if (!api()) co_return;
  QPointer<UserPageState> self(this);
  const common::Json answer = co_await api()->requestDeleteAccountCode(password_);
  if (!self) co_return;
  const auto* l10n = catalogue();
  if (answer.is_object() && answer.value("success", false)) {
    // The countdown starts only once the service has accepted the request, so a failed resend does
    // not make the user wait.
    startResendCountdown();
    if (l10n) showInfo(l10n->verificationCodeSent());
    co_return;
  }
  QString message;
  if (answer.is_object() && answer.contains("message") && answer["message"].is_string())
    message = QString::fromStdString(answer["message"].get<std::string>());
  showError(message.isEmpty() ? (l10n ? l10n->accountDeletionFailed() : QString()) : message);
}

// Counts from 60 down to 0, one step a second. The sixtieth tick brings it to 0 and the next one
// stops the timer. A restart replaces the old timer, so two timers never count down the same
// value.
void UserPageState::startResendCountdown() {
  resendCountdown_ = kResendSeconds;
  emit changed();
  if (resendTimer_) resendTimer_->stop();
  resendTimer_ = common::TimeSource::timers().createTimer();
  resendTimer_->setSingleShot(false);
  connect(resendTimer_.get(), &common::Timer::timeout, this, [this] {
    if (resendCountdown_ <= 0) {
      resendTimer_->stop();
      return;
    }
    --resendCountdown_;
    emit changed();
  });
  resendTimer_->start(1000);
}

void UserPageState::clearCodeError() {
  if (codeError_.isEmpty()) return;
  codeError_.clear();
  emit changed();
}

void UserPageState::leaveDeleteMode() {
  deleteMode_ = false;
  // The password is dropped on leaving; entering the flow again starts with an empty field.
  password_.clear();
  emit changed();
  slide_.reverse();
}

void UserPageState::onBack() {
  if (!codeStep_) {
    leaveDeleteMode();
    return;
  }
  QPointer<UserPageState> self(this);
  // The handler needs its own connection to remove itself, but connect() returns that only after
  // the lambda is built, so both share it through a pointer. If it stayed connected, later
  // finishes of slide_ would reset the step and start the slide again.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(&slide_, &common::EntranceAnimation::finished, this, [this, connection] {
    disconnect(*connection);
    codeStep_ = false;
    codeError_.clear();
    emit clearCodeRequested();
    emit changed();
    slide_.forward();
  });
  // The code step stays in place while it slides out; the handler above then switches to the
  // password step and slides that in. password_ is kept, unlike in leaveDeleteMode().
  slide_.reverse();
}

}  // namespace velmora::account
