/*
 * Drives registration from the typed form to the page's exit, in two modes. A submit checks the
 * form; the user-name mode then creates the account with one request, while the e-mail mode asks
 * for a code and opens a second step that sends the code with the form's e-mail, password and
 * referral. The requests are coroutines that may resume after the page has closed, so they hold
 * QPointers and stop when it is gone. Both modes end in afterRegistered(). Leaving the code step
 * needs the page's help: it slides the step out, then calls finishLeavingVerify().
 */
#include "app/screens/account/register_page_state.h"

#include <cmath>

#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"
#include "app/common/providers/app_navigation.h"
#include "app/common/providers/click_throttle.h"
#include "app/screens/account/auth_rules.h"
#include "app/screens/account/feedback.h"
#include "app/screens/account/profile/profile_page_state.h"

namespace velmora::account {

namespace {

// Lets a blank referral reach registerAccount() as no value instead of an empty string; the
// callers trim first, so spaces alone count as blank.
std::optional<QString> nonEmpty(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

}  // namespace

RegisterPageState::RegisterPageState(QObject* parent) : AuthPageState(parent) {}

RegisterPageState::~RegisterPageState() {
  if (resendTimer_) resendTimer_->stop();
  // The typed passwords go with the page.
  password_.clear();
  confirm_.clear();
}

QObject* RegisterPageState::settingsProviderObject() const { return store_.data(); }

void RegisterPageState::setSettingsProvider(QObject* object) {
  auto* store = qobject_cast<state::AppStateStore*>(object);
  if (store == store_) return;
  store_ = store;
  emit changed();
}

void RegisterPageState::openTerms() {
  clickFeedback();
  common::spawn(openDocument(Terms), QStringLiteral("[Register] terms of use"));
}

void RegisterPageState::openPrivacyPolicy() {
  clickFeedback();
  common::spawn(openDocument(Privacy), QStringLiteral("[Register] privacy policy"));
}

QCoro::Task<> RegisterPageState::openDocument(LegalDocument document) {
  QPointer<RegisterPageState> self(this);
  const auto record = co_await loadLegalDocumentForDisplay(provider_, store_);
  if (!self) co_return;
  QString body;
  const char* key = document == Terms ? "user_agreement" : "privacy_policy";
  // Each check guards the next. A missing record, a missing key or a value that is not a string
  // leaves the body empty, and the signal is still sent so the page can react.
  if (record && record->is_object() && record->contains(key) && (*record)[key].is_string())
    body = QString::fromStdString((*record)[key].get<std::string>()).trimmed();
  emit legalDocumentReady(int(document), body);
}

void RegisterPageState::setFromPurchase(bool v) {
  if (fromPurchase_ == v) return;
  fromPurchase_ = v;
  emit changed();
}

QString RegisterPageState::toString(SignupMode mode) {
  return mode == Username ? QStringLiteral("_SignupMode.username")
                          : QStringLiteral("_SignupMode.email");
}

QString RegisterPageState::shapeUsername(const QString& text) {
  // Filtering comes before the cut, so dropped characters do not use up the limit: of 22 typed
  // characters with 2 refused, the other 20 all stay.
  return keepUsernameCharacters(text).left(kMaxUsernameLength);
}

QString RegisterPageState::shapeReferral(const QString& text) {
  return keepReferralCharacters(text).left(kMaxReferralLength).toUpper();
}

// Shaping again here keeps the stored value within the rules even when the caller has not shaped
// its text.
void RegisterPageState::setUsername(const QString& v) { set(username_, shapeUsername(v)); }

void RegisterPageState::setReferral(const QString& v) { set(referral_, shapeReferral(v)); }

void RegisterPageState::setAgeConfirmed(bool v) {
  clickFeedback();
  if (ageConfirmed_ == v) return;
  ageConfirmed_ = v;
  emit changed();
}

void RegisterPageState::setTermsAccepted(bool v) {
  clickFeedback();
  if (termsAccepted_ == v) return;
  termsAccepted_ = v;
  emit changed();
}

void RegisterPageState::selectMode(int mode) {
  // Any number other than Email selects Username. The mode stays fixed during the code step, which
  // belongs to the e-mail mode.
  const SignupMode next = mode == Email ? Email : Username;
  if (next == mode_ || verifyStep_) return;
  clickFeedback();
  mode_ = next;
  emit changed();
}

void RegisterPageState::toggleObscurePassword() {
  clickFeedback();
  obscurePassword_ = !obscurePassword_;
  emit changed();
}

void RegisterPageState::toggleObscureConfirm() {
  clickFeedback();
  obscureConfirm_ = !obscureConfirm_;
  emit changed();
}

QString RegisterPageState::referralHint() const {
  const AppLocalizations* l = texts_.catalogue();
  if (!provider_ || !l) return {};
  return referralHintFor(provider_->bonuses(), *l);
}

// The first record named refer_bonus decides: without numeric days the hint is empty, and later
// records are not tried. A fraction is cut off, so 7.9 days count as 7.
QString RegisterPageState::referralHintFor(const common::Json& bonuses,
                                           const AppLocalizations& texts) {
  if (!bonuses.is_array()) return {};
  for (const auto& bonus : bonuses) {
    if (!bonus.is_object()) continue;
    const auto name = bonus.find("name");
    if (name == bonus.end() || !name->is_string() || name->get<std::string>() != "refer_bonus")
      continue;
    const auto days = bonus.find("days");
    if (days == bonus.end() || !days->is_number()) return {};
    return texts.getExtraDaysFree(static_cast<qint64>(std::trunc(days->get<double>())));
  }
  return {};
}

// The mode's fields are all checked before returning, so their errors appear together. The other
// mode's error is reset, or a stale one would keep the form invalid. The boxes come last and
// report one message at a time, age first; without a catalogue the message is missing but the form
// is still refused.
bool RegisterPageState::validateForm() {
  if (mode_ == Username) {
    usernameError_ = checkUsername(username_);
    emailError_ = FieldError::None;
  } else {
    emailError_ = checkRegisterEmail(email_);
    usernameError_ = FieldError::None;
  }
  passwordError_ = checkNewPassword(password_);
  confirmError_ = checkConfirmPassword(confirm_, password_);
  emit changed();
  const bool fieldsValid = usernameError_ == FieldError::None && emailError_ == FieldError::None &&
                           passwordError_ == FieldError::None && confirmError_ == FieldError::None;
  if (!fieldsValid) return false;
  const AppLocalizations* l = texts_.catalogue();
  if (!ageConfirmed_) {
    if (l) showError(l->confirmAgeToContinue());
    return false;
  }
  if (!termsAccepted_) {
    if (l) showError(l->pleaseAcceptTerms());
    return false;
  }
  return true;
}

void RegisterPageState::tapSubmit() {
  if (submitLoading()) return;
  if (!common::ClickThrottle::allow(QStringLiteral("register_continue_button"))) return;
  if (mode_ == Username)
    common::spawn(registerWithUsername(), QStringLiteral("[Register] user-name registration"));
  else
    common::spawn(sendEmailCode(), QStringLiteral("[Register] code request"));
}

state::ApiProvider* RegisterPageState::requestProvider() {
  const AppLocalizations* l = texts_.catalogue();
  if (!l) return nullptr;
  if (!provider_) showError(l->serviceUnavailable());
  return provider_;
}

QCoro::Task<> RegisterPageState::registerWithUsername() {
  if (!validateForm()) co_return;
  // The QPointers live in the coroutine's frame and turn null if the provider or the page is
  // destroyed during the await.
  QPointer<state::ApiProvider> provider = requestProvider();
  if (!provider) co_return;
  QPointer<RegisterPageState> self(this);
  const bool ok = co_await provider->registerAccount(
      std::nullopt, password_, nonEmpty(referral_.trimmed()), username_.trimmed(), std::nullopt);
  const AppLocalizations* now = outcomeTexts(self);
  if (!now) co_return;
  if (ok) {
    co_await afterRegistered();
    co_return;
  }
  // Lower case makes the match ignore the refusal's capitals, so "Already Taken" also leads to the
  // user-name message.
  if (refusalText(provider, QString()).toLower().contains(QStringLiteral("already taken")))
    showError(now->usernameTaken());
  else
    showRefusal(provider, now->registrationFailed());
}

// Waits half a second after the success message and does nothing more if the page has closed by
// then. Opened from a purchase, the page pops with true, where back() pops with false; with
// nothing to pop it goes to the dashboard.
QCoro::Task<> RegisterPageState::afterRegistered() {
  QPointer<RegisterPageState> self(this);
  if (const AppLocalizations* l = texts_.catalogue()) showSuccess(l->registrationSuccessful());
  co_await common::delay(kLeaveDelayMs);
  if (!self) co_return;
  auto* nav = common::Navigation::instance();
  if (fromPurchase_ && nav->canPop())
    nav->pop(true);
  else
    nav->go(QStringLiteral("/dashboard"));
}

QCoro::Task<> RegisterPageState::sendEmailCode() {
  if (!validateForm()) co_return;
  QPointer<state::ApiProvider> provider = requestProvider();
  if (!provider) co_return;
  QPointer<RegisterPageState> self(this);
  const bool ok = co_await provider->sendRegistrationCode(email_.trimmed(), password_);
  const AppLocalizations* now = outcomeTexts(self);
  if (!now) co_return;
  if (!ok) {
    showRefusal(provider, now->registrationFailed());
    co_return;
  }
  verifyStep_ = true;
  leavingVerify_ = false;
  codeError_.clear();
  emit changed();
  emit enterVerifyRequested();
  co_await common::delay(kFocusDelayMs);
  if (!self) co_return;
  // During the 300 ms wait the user may have left the code step, and then the focus must not move.
  if (verifyStep_) emit focusCodeRequested();
}

void RegisterPageState::tapVerify(const QString& code) {
  if (isLoading()) return;
  if (!common::ClickThrottle::allow(QStringLiteral("verify_code_button"))) return;
  onVerify(code);
}

void RegisterPageState::onVerify(const QString& code) {
  if (code.size() == 6) {
    common::spawn(verifyAndRegister(code), QStringLiteral("[Register] code registration"));
    return;
  }
  if (const AppLocalizations* l = texts_.catalogue()) {
    codeError_ = l->enterVerificationCode();
    emit changed();
  }
}

void RegisterPageState::codeEdited() {
  if (codeError_.isEmpty()) return;
  codeError_.clear();
  emit changed();
}

// Takes the code by value, so the coroutine keeps its own copy after the caller's reference has
// ended. The request carries the e-mail and the code but no user name, the reverse of
// registerWithUsername().
QCoro::Task<> RegisterPageState::verifyAndRegister(QString code) {
  QPointer<state::ApiProvider> provider = requestProvider();
  if (!provider) co_return;
  QPointer<RegisterPageState> self(this);
  const bool ok = co_await provider->registerAccount(
      email_.trimmed(), password_, nonEmpty(referral_.trimmed()), std::nullopt, code);
  const AppLocalizations* now = outcomeTexts(self);
  if (!now) co_return;
  if (ok) {
    co_await afterRegistered();
    co_return;
  }
  const QString lower = refusalText(provider, QString()).toLower();
  // A refusal that mentions either word counts as a wrong code and shows both as the inline error
  // and as a message; others go through the general refusal.
  if (lower.contains(QStringLiteral("verification")) || lower.contains(QStringLiteral("invalid"))) {
    codeError_ = now->invalidVerificationCode();
    emit changed();
    showError(now->invalidVerificationCode());
    co_return;
  }
  showRefusal(provider, now->registrationFailed());
}

void RegisterPageState::tapResend() {
  if (resendCountdown_ >= 1) return;
  // The countdown starts only when a resend has succeeded, so the throttle covers the first second
  // after a tap, while the request may still be running.
  if (!common::ClickThrottle::allow(QStringLiteral("resend_code_button"), kResendThrottleMs))
    return;
  clickFeedback();
  if (!provider_) return;
  common::spawn(resendCode(), QStringLiteral("[Register] code resend"));
}

QCoro::Task<> RegisterPageState::resendCode() {
  QPointer<state::ApiProvider> provider = provider_;
  if (!provider) co_return;
  QPointer<RegisterPageState> self(this);
  const bool ok = co_await provider->sendRegistrationCode(email_.trimmed(), password_);
  const AppLocalizations* l = outcomeTexts(self);
  if (!l) co_return;
  if (ok) {
    startResendCountdown();
    showInfo(l->verificationCodeSent());
    co_return;
  }
  showRefusal(provider, l->registrationFailed());
}

void RegisterPageState::startResendCountdown() {
  resendCountdown_ = kResendSeconds;
  emit changed();
  if (resendTimer_) resendTimer_->stop();
  resendTimer_ = common::TimeSource::timers().createTimer();
  resendTimer_->setSingleShot(false);
  connect(resendTimer_.get(), &common::Timer::timeout, this, &RegisterPageState::onResendTick);
  resendTimer_->start(1000);
}

void RegisterPageState::onResendTick() {
  // Counting from 60, the sixtieth tick reaches 0 and allows a resend; the tick after it finds 0
  // and stops the timer.
  if (resendCountdown_ < 1) {
    resendTimer_->stop();
    return;
  }
  --resendCountdown_;
  emit changed();
}

void RegisterPageState::back() {
  if (verifyStep_) {
    // verifyStep_ stays true until the slide out ends, so a second back during it is ignored
    // instead of leaving the page or starting the slide again.
    if (leavingVerify_) return;
    leavingVerify_ = true;
    emit changed();
    emit leaveVerifyRequested();
    return;
  }
  auto* nav = common::Navigation::instance();
  if (fromPurchase_ && nav->canPop())
    nav->pop(false);
  else
    nav->go(QStringLiteral("/profile"));
}

void RegisterPageState::finishLeavingVerify() {
  if (!verifyStep_) return;
  verifyStep_ = false;
  leavingVerify_ = false;
  codeError_.clear();
  emit changed();
  emit clearCodeRequested();
}

void RegisterPageState::signInInstead() {
  clickFeedback();
  common::Navigation::instance()->pop();
}

}  // namespace velmora::account
