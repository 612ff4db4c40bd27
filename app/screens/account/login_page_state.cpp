/*
 * Runs the sign-in form and the two-step password reset as coroutines over the app-state provider.
 * A tap passes the loading check and the throttle, then its task validates the fields, awaits the
 * provider and reports the outcome. The reset keeps its address and new password in the page
 * between the two steps, because the second step sends them again with the code. Leaving the reset
 * is a handshake with the page's QML: back asks for the slide-out, and finishLeavingReset clears
 * the fields once it has ended.
 */
#include "app/screens/account/login_page_state.h"

#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"
#include "app/common/providers/app_navigation.h"
#include "app/common/providers/click_throttle.h"
#include "app/common/providers/view_helpers.h"
#include "app/screens/account/auth_rules.h"
#include "app/screens/account/feedback.h"
#include "app/screens/account/support_contact.h"
#include "app/state/api_provider.h"

namespace velmora::account {

LoginPageState::LoginPageState(QObject* parent) : AuthPageState(parent) {}

LoginPageState::~LoginPageState() {
  // The typed passwords go with the page.
  password_.clear();
  newPassword_.clear();
  confirmPassword_.clear();
}

void LoginPageState::togglePasswordHidden() {
  clickFeedback();
  passwordHidden_ = !passwordHidden_;
  emit changed();
}

void LoginPageState::toggleNewPasswordHidden() {
  clickFeedback();
  newPasswordHidden_ = !newPasswordHidden_;
  emit changed();
}

void LoginPageState::toggleConfirmPasswordHidden() {
  clickFeedback();
  confirmPasswordHidden_ = !confirmPasswordHidden_;
  emit changed();
}

// Both checks run before the result is formed, so that two bad fields show their errors at the
// same time.
bool LoginPageState::validateLogin() {
  accountError_ = checkAccount(account_);
  passwordError_ = checkSignInPassword(password_);
  emit changed();
  return accountError_ == FieldError::None && passwordError_ == FieldError::None;
}

bool LoginPageState::validateReset() {
  resetEmailError_ = checkResetEmail(resetEmail_);
  emit changed();
  return resetEmailError_ == FieldError::None;
}

// The throttle is asked last, so a tap without a provider or during a running call does not reach
// it.
void LoginPageState::tapSignIn() {
  if (!provider_ || isLoading()) return;
  if (!common::ClickThrottle::allow(QStringLiteral("login_button"))) return;
  common::spawn(signIn(), QStringLiteral("[Login] sign-in"));
}

// The texts are gathered before the call because the provider receives them ready made, one for
// each discovery failure reason. The account name is trimmed for the call, but the password goes
// out as typed, since blanks may belong to it.
QCoro::Task<> LoginPageState::signIn() {
  if (!validateLogin()) co_return;
  QPointer<LoginPageState> self(this);
  QPointer<state::ApiProvider> provider = provider_;
  const AppLocalizations* l = texts_.catalogue();
  if (!provider || !l) co_return;

  state::LoginTexts loginTexts;
  loginTexts.loginFailedText = l->loginFailed();
  loginTexts.discoveryWaitText = l->connectingToServerPleaseWait();
  state::LoginFailureTexts failures;
  using Reason = api::DiscoveryFailureReason;
  const QString address = supportContactAddress();
  failures.byReason[Reason::bitlyBlocked] = l->networkRestrictedUrlShortener(address);
  failures.byReason[Reason::cloudflareBlocked] = l->networkRestrictedCloudflare(address);
  failures.byReason[Reason::githubBlocked] = l->networkRestrictedContentDelivery(address);
  failures.byReason[Reason::noNetwork] = l->noNetworkConnectionContact(address);
  failures.byReason[Reason::serverUnreachable] = l->serverUnreachable(address);
  failures.byReason[Reason::unknown] = l->connectionFailedUnknownError(address);
  loginTexts.failureTexts = std::move(failures);

  const bool ok = co_await provider->login(account_.trimmed(), password_, std::move(loginTexts));
  // The texts are looked up again because the page or its catalogue may have changed during the
  // call; without them the task ends and does not navigate.
  const AppLocalizations* now = outcomeTexts(self);
  if (!now) co_return;
  if (ok) {
    showSuccess(now->welcomeBack());
    co_await common::delay(kDashboardDelayMs);
    // The pause is another point at which the page can be closed; a page that is gone must not
    // pull the user to the dashboard.
    if (!self) co_return;
    common::Navigation::instance()->go(QStringLiteral("/dashboard"));
    co_return;
  }
  showRefusal(provider, now->loginFailed());
}

// Carries the sign-in entry over to the reset form. An e-mail address or an unfinished entry is
// prefilled, trimmed; a well-formed user name is left out and explained instead, since the reset
// works by e-mail address.
void LoginPageState::openReset() {
  clickFeedback();
  const QString t = account_.trimmed();
  const bool username = !t.isEmpty() && !common::looksLikeEmail(t) && isUsernameFormat(t);
  if (username) {
    if (const AppLocalizations* l = texts_.catalogue())
      showInfo(l->usernameAccountNoReset(), kUsernameInfoMs);
  }
  resetMode_ = true;
  resetStep_ = 0;
  leavingReset_ = false;
  resetEmail_ = username ? QString() : t;
  emit changed();
}

// The step picks the task: at step 0 the code is ignored and a new one is requested, at step 1 it
// is submitted.
void LoginPageState::tapResetButton(const QString& code) {
  if (!provider_ || isLoading()) return;
  if (!common::ClickThrottle::allow(QStringLiteral("reset_password_button"))) return;
  clickFeedback();
  if (resetStep_ == 0)
    common::spawn(requestResetCode(), QStringLiteral("[Login] reset code request"));
  else
    spawnReset(code);
}

void LoginPageState::spawnReset(const QString& code) {
  common::spawn(submitReset(code), QStringLiteral("[Login] password reset"));
}

QCoro::Task<> LoginPageState::requestResetCode() {
  if (!validateReset()) co_return;
  const AppLocalizations* l = texts_.catalogue();
  if (!l) co_return;
  // A mismatch is reported before the length.
  if (newPassword_ != confirmPassword_) {
    showError(l->passwordsDoNotMatch());
    co_return;
  }
  // The length is counted in UTF-16 units, so seven letters are refused and eight pass.
  if (newPassword_.size() < kMinPasswordLength) {
    showError(l->passwordMinLength());
    co_return;
  }
  QPointer<LoginPageState> self(this);
  QPointer<state::ApiProvider> provider = provider_;
  if (!provider) co_return;
  // The new password already goes out with the code request, not only with the final reset.
  const common::Json result =
      co_await provider->requestPasswordResetCode(resetEmail_.trimmed(), newPassword_);
  const AppLocalizations* now = outcomeTexts(self);
  if (!now) co_return;
  // An answer that is no object, or that lacks the success key, counts as a failure and leaves the
  // form at step 0.
  if (result.is_object() && result.value("success", false) == true) {
    showSuccess(now->codeSentTo());
    resetStep_ = 1;
    emit changed();
    co_return;
  }
  QString message;
  if (result.is_object() && result.contains("message") && result["message"].is_string())
    message = QString::fromStdString(result["message"].get<std::string>());
  showError(message.isEmpty() ? now->error() : message);
}

// Reached from the reset button and from the code input's completion, so the code's length is
// checked here for both. A wrong length ends the task before the provider is called.
QCoro::Task<> LoginPageState::submitReset(QString code) {
  const AppLocalizations* l = texts_.catalogue();
  if (!l) co_return;
  if (code.size() != 6) {
    showError(l->enterVerificationCode());
    co_return;
  }
  QPointer<LoginPageState> self(this);
  QPointer<state::ApiProvider> provider = provider_;
  if (!provider) co_return;
  const bool ok = co_await provider->resetPassword(resetEmail_.trimmed(), newPassword_, code);
  const AppLocalizations* now = outcomeTexts(self);
  if (!now) co_return;
  if (ok) {
    showSuccess(now->passwordResetSuccess());
    common::Navigation::instance()->go(QStringLiteral("/dashboard"));
    co_return;
  }
  showRefusal(provider, now->error());
}

void LoginPageState::createAccount() {
  clickFeedback();
  common::Navigation::instance()->push(QStringLiteral("/register"));
}

// Undoes one level at a time: the code step returns to the address step with its fields kept, the
// address step starts the slide-out, and the plain sign-in form goes to the profile.
void LoginPageState::back() {
  if (!resetMode_) {
    common::Navigation::instance()->go(QStringLiteral("/profile"));
    return;
  }
  if (resetStep_ == 1) {
    resetStep_ = 0;
    emit changed();
    return;
  }
  // A second back tap during the slide-out must not request it again.
  if (leavingReset_) return;
  leavingReset_ = true;
  emit changed();
  emit leaveResetRequested();
}

void LoginPageState::finishLeavingReset() {
  // A late or repeated call after the reset has closed changes nothing.
  if (!resetMode_) return;
  resetMode_ = false;
  resetStep_ = 0;
  leavingReset_ = false;
  resetEmail_.clear();
  newPassword_.clear();
  confirmPassword_.clear();
  resetEmailError_ = FieldError::None;
  emit changed();
}

}  // namespace velmora::account
