// The user page: the signed-in account's details (name, user name or e-mail address, masked
// user id, registration date, referral code, membership) and its second face, the account
// deletion flow: a password step, for an e-mail account a code step, and the resend countdown.
// A guest has nothing to delete on the service: the page asks first and then signs the guest
// out on this device.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/common/controls/entrance_animation.h"
#include "app/common/time/clock.h"
#include "app/screens/account/screen_state.h"

namespace velmora::account {

class UserPageState : public velmora::account::ScreenState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY changed)
  Q_PROPERTY(bool isGuest READ isGuest NOTIFY changed)
  Q_PROPERTY(bool hasUsername READ hasUsername NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY changed)
  Q_PROPERTY(QString accountText READ accountText NOTIFY changed)
  Q_PROPERTY(QString shownId READ shownId NOTIFY changed)
  Q_PROPERTY(QString dateText READ dateText NOTIFY changed)
  Q_PROPERTY(QString referralCode READ referralCode NOTIFY changed)
  Q_PROPERTY(QString email READ email NOTIFY changed)
  Q_PROPERTY(bool active READ active NOTIFY changed)
  // "active", "trial" or "expired": the membership as the profile card shows it.
  Q_PROPERTY(QString membershipKind READ membershipKind NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  // Deletion flow.
  Q_PROPERTY(bool deleteMode READ deleteMode NOTIFY changed)
  Q_PROPERTY(bool codeStep READ codeStep NOTIFY changed)
  Q_PROPERTY(QString codeError READ codeError NOTIFY changed)
  Q_PROPERTY(int resendCountdown READ resendCountdown NOTIFY changed)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
  Q_PROPERTY(velmora::common::EntranceAnimation* slide READ slide CONSTANT)

 public:
  static constexpr int kResendSeconds = 60;
  static constexpr int64_t kAfterDeletionMs = 500;
  static constexpr int64_t kFocusCodeMs = 300;

  explicit UserPageState(QObject* parent = nullptr);
  ~UserPageState() override;

  bool loggedIn() const { return api() && api()->isLoggedIn(); }
  bool isGuest() const { return api() && api()->isGuest(); }
  bool hasUsername() const { return api() && api()->hasUsername(); }
  QString name() const;
  QString avatarLetter() const;
  QString accountText() const;
  QString shownId() const;
  QString dateText() const;
  QString referralCode() const { return api() ? api()->referralCode() : QString(); }
  QString email() const { return api() ? api()->emailText() : QString(); }
  // Only an "active" membership is active (and earns the avatar's star).
  bool active() const;
  // A trial shows as a trial, as on the profile card; a missing or other status as expired.
  QString membershipKind() const;
  bool busy() const { return api() && api()->isLoading(); }

  bool deleteMode() const { return deleteMode_; }
  bool codeStep() const { return codeStep_; }
  QString codeError() const { return codeError_; }
  int resendCountdown() const { return resendCountdown_; }
  QString password() const { return password_; }
  void setPassword(const QString& password);
  common::EntranceAnimation* slide() { return &slide_; }

  Q_INVOKABLE void copyUserId();
  Q_INVOKABLE void copyReferralCode();
  Q_INVOKABLE void back();
  // "Delete Account": a guest is asked first (guestDeleteConfirmRequested); any other account
  // enters the deletion flow.
  Q_INVOKABLE void startDeleteAccount();
  // The guest confirmed: signs out on this device and goes to the profile.
  Q_INVOKABLE void confirmGuestDelete();
  Q_INVOKABLE void continueDelete();
  Q_INVOKABLE void verifyDelete(const QString& code);
  Q_INVOKABLE void resendDeleteCode();
  Q_INVOKABLE void clearCodeError();
  // "Cancel", and the back button of the password step.
  Q_INVOKABLE void leaveDeleteMode();
  // The back button of the deletion page.
  Q_INVOKABLE void onBack();

  QCoro::Task<> guestSignOut();
  QCoro::Task<> continueDeleteTask();
  QCoro::Task<> verifyDeleteTask(QString code);
  QCoro::Task<> resendDeleteCodeTask();

 signals:
  void guestDeleteConfirmRequested();
  void focusCodeRequested();
  void clearCodeRequested();

 protected:
  void onAttached() override;

 private:
  void followSignIn();
  void startResendCountdown();
  void copyWithMessage(const QString& text, const QString& message);

  bool deleteMode_ = false;
  bool codeStep_ = false;
  QString codeError_;
  int resendCountdown_ = 0;
  QString password_;
  std::unique_ptr<common::Timer> resendTimer_;
  common::EntranceAnimation slide_;
  bool leavePending_ = false;
  bool attachedOnce_ = false;
};

}  // namespace velmora::account
