// The state of the sign-in page: the sign-in form (e-mail address or user name, password) and
// the two steps of the password reset (e-mail address with the new password, then the mailed
// code). It validates the fields, calls the app-state provider, reports each outcome in the
// message bar and moves on through Navigation. The page's QML lays out and binds to it.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

#include "app/screens/account/auth_page_state.h"

namespace velmora::account {

class LoginPageState : public velmora::account::AuthPageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY changed)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
  Q_PROPERTY(QString resetEmail READ resetEmail WRITE setResetEmail NOTIFY changed)
  Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY changed)
  Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY changed)
  Q_PROPERTY(QString accountError READ accountError NOTIFY changed)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
  Q_PROPERTY(QString resetEmailError READ resetEmailError NOTIFY changed)

  Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY changed)
  Q_PROPERTY(bool newPasswordHidden READ newPasswordHidden NOTIFY changed)
  Q_PROPERTY(bool confirmPasswordHidden READ confirmPasswordHidden NOTIFY changed)
  Q_PROPERTY(bool resetMode READ resetMode NOTIFY changed)
  Q_PROPERTY(int resetStep READ resetStep NOTIFY changed)
  // True while the reset mode slides out after a back tap at its first step.
  Q_PROPERTY(bool leavingReset READ leavingReset NOTIFY changed)

 public:
  static constexpr int64_t kDashboardDelayMs = 500;
  static constexpr int kUsernameInfoMs = 1500;

  explicit LoginPageState(QObject* parent = nullptr);
  ~LoginPageState() override;

  QString account() const { return account_; }
  void setAccount(const QString& v) { set(account_, v); }
  QString password() const { return password_; }
  void setPassword(const QString& v) { set(password_, v); }
  QString resetEmail() const { return resetEmail_; }
  void setResetEmail(const QString& v) { set(resetEmail_, v); }
  QString newPassword() const { return newPassword_; }
  void setNewPassword(const QString& v) { set(newPassword_, v); }
  QString confirmPassword() const { return confirmPassword_; }
  void setConfirmPassword(const QString& v) { set(confirmPassword_, v); }
  QString accountError() const { return texts_.field(accountError_); }
  QString passwordError() const { return texts_.field(passwordError_); }
  QString resetEmailError() const { return texts_.field(resetEmailError_); }
  FieldError accountErrorKind() const { return accountError_; }
  FieldError passwordErrorKind() const { return passwordError_; }
  FieldError resetEmailErrorKind() const { return resetEmailError_; }

  bool passwordHidden() const { return passwordHidden_; }
  bool newPasswordHidden() const { return newPasswordHidden_; }
  bool confirmPasswordHidden() const { return confirmPasswordHidden_; }
  bool resetMode() const { return resetMode_; }
  int resetStep() const { return resetStep_; }
  bool leavingReset() const { return leavingReset_; }

  Q_INVOKABLE void togglePasswordHidden();
  Q_INVOKABLE void toggleNewPasswordHidden();
  Q_INVOKABLE void toggleConfirmPasswordHidden();

  // The sign-in button: throttled, then the sign-in.
  Q_INVOKABLE void tapSignIn();
  // "Forgot Password?".
  Q_INVOKABLE void openReset();
  // The reset button: throttled, then the code request (step 0) or the reset with `code`.
  Q_INVOKABLE void tapResetButton(const QString& code);
  // The code input's completion (not throttled).
  Q_INVOKABLE void submitResetCode(const QString& code) { spawnReset(code); }
  // "Create Account".
  Q_INVOKABLE void createAccount();
  // The back button.
  Q_INVOKABLE void back();
  // The reset mode has slid out: back to the sign-in form with the reset fields emptied.
  Q_INVOKABLE void finishLeavingReset();

  // The flows themselves (tests await them).
  QCoro::Task<> signIn();
  QCoro::Task<> requestResetCode();
  QCoro::Task<> submitReset(QString code);

 signals:
  // The reset mode should slide out; the page calls finishLeavingReset when it has.
  void leaveResetRequested();

 private:
  void spawnReset(const QString& code);
  bool validateLogin();
  bool validateReset();

  QString account_, password_, resetEmail_, newPassword_, confirmPassword_;
  FieldError accountError_ = FieldError::None;
  FieldError passwordError_ = FieldError::None;
  FieldError resetEmailError_ = FieldError::None;
  bool passwordHidden_ = true;
  bool newPasswordHidden_ = true;
  bool confirmPasswordHidden_ = true;
  bool resetMode_ = false;
  int resetStep_ = 0;
  bool leavingReset_ = false;
};

}  // namespace velmora::account
