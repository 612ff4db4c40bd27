// The state of the registration page: the user-name mode (one request creates the account) and
// the e-mail mode (a mailed code first, then the code step), the shared fields with their checks,
// the age and terms boxes, the referral hint, the resend countdown, and where the page leads
// afterwards (the dashboard, or back to the purchase that opened it).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <memory>

#include "app/common/time/clock.h"
#include "app/screens/account/auth_page_state.h"

namespace velmora::account {

class RegisterPageState : public velmora::account::AuthPageState {
  Q_OBJECT
  QML_ELEMENT
  // The settings store found above the page (the stored legal documents; may be null).
  Q_PROPERTY(QObject* settingsProvider READ settingsProviderObject WRITE setSettingsProvider NOTIFY
                 changed)
  Q_PROPERTY(bool fromPurchase READ fromPurchase WRITE setFromPurchase NOTIFY changed)

  Q_PROPERTY(SignupMode signupMode READ signupMode NOTIFY changed)
  Q_PROPERTY(bool ageConfirmed READ ageConfirmed WRITE setAgeConfirmed NOTIFY changed)
  Q_PROPERTY(bool termsAccepted READ termsAccepted WRITE setTermsAccepted NOTIFY changed)
  Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY changed)
  Q_PROPERTY(bool obscureConfirm READ obscureConfirm NOTIFY changed)
  Q_PROPERTY(bool verifyStep READ verifyStep NOTIFY changed)
  Q_PROPERTY(bool leavingVerify READ leavingVerify NOTIFY changed)
  Q_PROPERTY(QString codeError READ codeError NOTIFY changed)
  Q_PROPERTY(int resendCountdown READ resendCountdown NOTIFY changed)
  // The submit button shows the spinner (user-name mode only).
  Q_PROPERTY(bool submitLoading READ submitLoading NOTIFY changed)

  Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
  Q_PROPERTY(QString confirm READ confirm WRITE setConfirm NOTIFY changed)
  Q_PROPERTY(QString referral READ referral WRITE setReferral NOTIFY changed)
  Q_PROPERTY(QString usernameError READ usernameError NOTIFY changed)
  Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
  Q_PROPERTY(QString confirmError READ confirmError NOTIFY changed)
  Q_PROPERTY(QString referralHint READ referralHint NOTIFY changed)

 public:
  enum SignupMode { Username, Email };
  Q_ENUM(SignupMode)
  enum LegalDocument { Terms, Privacy };
  Q_ENUM(LegalDocument)

  static constexpr int kMaxUsernameLength = 20;
  static constexpr int kMaxReferralLength = 32;
  static constexpr int kResendSeconds = 60;
  static constexpr int64_t kFocusDelayMs = 300;
  static constexpr int64_t kLeaveDelayMs = 500;
  static constexpr int64_t kResendThrottleMs = 1000;

  explicit RegisterPageState(QObject* parent = nullptr);
  ~RegisterPageState() override;

  QObject* settingsProviderObject() const;
  void setSettingsProvider(QObject* store);
  bool fromPurchase() const { return fromPurchase_; }
  void setFromPurchase(bool v);

  SignupMode signupMode() const { return mode_; }
  bool ageConfirmed() const { return ageConfirmed_; }
  void setAgeConfirmed(bool v);
  bool termsAccepted() const { return termsAccepted_; }
  void setTermsAccepted(bool v);
  bool obscurePassword() const { return obscurePassword_; }
  bool obscureConfirm() const { return obscureConfirm_; }
  bool verifyStep() const { return verifyStep_; }
  bool leavingVerify() const { return leavingVerify_; }
  QString codeError() const { return codeError_; }
  int resendCountdown() const { return resendCountdown_; }
  bool submitLoading() const { return mode_ == Username && isLoading(); }

  QString username() const { return username_; }
  void setUsername(const QString& v);
  QString email() const { return email_; }
  void setEmail(const QString& v) { set(email_, v); }
  QString password() const { return password_; }
  void setPassword(const QString& v) { set(password_, v); }
  QString confirm() const { return confirm_; }
  void setConfirm(const QString& v) { set(confirm_, v); }
  QString referral() const { return referral_; }
  void setReferral(const QString& v);
  QString usernameError() const { return texts_.field(usernameError_); }
  QString emailError() const { return texts_.field(emailError_); }
  QString passwordError() const { return texts_.field(passwordError_); }
  QString confirmError() const { return texts_.field(confirmError_); }
  QString referralHint() const;
  // The hint of the referral field from a bonus list: the "refer_bonus" record's whole days.
  static QString referralHintFor(const common::Json& bonuses, const AppLocalizations& texts);

  AuthTexts& texts() { return texts_; }

  // "_SignupMode.username", "_SignupMode.email".
  static QString toString(SignupMode mode);
  // The user-name field's and the referral field's input rules: what they let in.
  Q_INVOKABLE static QString shapeUsername(const QString& text);
  Q_INVOKABLE static QString shapeReferral(const QString& text);

  Q_INVOKABLE void selectMode(int mode);
  Q_INVOKABLE void toggleObscurePassword();
  Q_INVOKABLE void toggleObscureConfirm();
  // The submit button (throttled): the user-name request, or the e-mail code request.
  Q_INVOKABLE void tapSubmit();
  // The verify button (throttled) and the code boxes' completion (not throttled), with the
  // boxes' code.
  Q_INVOKABLE void tapVerify(const QString& code);
  Q_INVOKABLE void onVerify(const QString& code);
  // The code boxes changed: an inline error goes.
  Q_INVOKABLE void codeEdited();
  // "Resend code".
  Q_INVOKABLE void tapResend();
  Q_INVOKABLE void back();
  // The code step has slid out.
  Q_INVOKABLE void finishLeavingVerify();
  // "Sign In" under the form: the page closes without a result.
  Q_INVOKABLE void signInInstead();
  // The terms and privacy links: the document is loaded, then `legalDocumentReady`.
  Q_INVOKABLE void openTerms();
  Q_INVOKABLE void openPrivacyPolicy();

  // The steps themselves (tests await them).
  bool validateForm();
  QCoro::Task<> registerWithUsername();
  QCoro::Task<> sendEmailCode();
  QCoro::Task<> verifyAndRegister(QString code);
  QCoro::Task<> resendCode();
  void startResendCountdown();

 signals:
  // The code step should slide in (and out); the page reports the end of the slide out.
  void enterVerifyRequested();
  void leaveVerifyRequested();
  // Focus into the first code box, or empty the boxes.
  void focusCodeRequested();
  void clearCodeRequested();
  // The text of a legal document to show in a sheet ("" when none could be found).
  void legalDocumentReady(int document, const QString& body);

 private:
  // The provider a request goes to, else null (without one the service is reported
  // unavailable; without a catalogue nothing is shown).
  state::ApiProvider* requestProvider();
  QCoro::Task<> afterRegistered();
  void onResendTick();
  QCoro::Task<> openDocument(LegalDocument document);

  QPointer<state::AppStateStore> store_;
  bool fromPurchase_ = false;

  SignupMode mode_ = Username;
  bool ageConfirmed_ = true;
  bool termsAccepted_ = true;
  bool obscurePassword_ = true;
  bool obscureConfirm_ = true;
  bool verifyStep_ = false;
  bool leavingVerify_ = false;
  QString codeError_;
  int resendCountdown_ = 0;
  std::unique_ptr<common::Timer> resendTimer_;

  QString username_, email_, password_, confirm_, referral_;
  FieldError usernameError_ = FieldError::None;
  FieldError emailError_ = FieldError::None;
  FieldError passwordError_ = FieldError::None;
  FieldError confirmError_ = FieldError::None;
};

}  // namespace velmora::account
