// Account actions: sign-in, registration and its code, password reset, account deletion, the
// silent guest account, logout, the session check and the load of the signed-in user's data.
#include <QDebug>

#include "app/api/shared_http_client.h"
#include "app/common/async/spawn.h"
#include "app/state/api_provider.h"
#include "app/state/provider_util.h"

namespace velmora::state {

using namespace detail;

namespace {
const QString kUsernameAccountText =
    QStringLiteral("This account was registered with a username and is deleted in one step");
const QString kNoEmailText = QStringLiteral("User email not found");
const QString kSendCodeFailedText = QStringLiteral("Failed to send verification code");

// Builds the answer for callers of the code requests: a missing message becomes JSON null, while
// an empty one stays an empty string, so the two can be told apart.
Json codeResult(bool success, const std::optional<QString>& message) {
  Json r = Json::object();
  r["success"] = success;
  r["message"] = message ? Json(utf8(*message)) : Json(nullptr);
  return r;
}
}  // namespace

// A supplied failureTexts object takes precedence and picks its text from the client's recorded
// discovery failure. Without one the plain loginFailedText is used, or an empty string if that is
// missing too.
QString ApiProvider::failureTextFor(const LoginTexts& texts) const {
  if (texts.failureTexts) return texts.failureTexts->textFor(service_.client().discoveryFailure());
  return texts.loginFailedText.value_or(QString());
}

// Takes a started tunnel down and waits until its status has changed, so that the request that
// follows does not start on a connection that is going away. It returns at once for any status
// other than started, which includes a tunnel that is still starting.
QCoro::Task<> ApiProvider::stopTunnelBeforeAuth() {
  QPointer<ApiProvider> self(this);
  if (!tunnel_ || tunnel_->status() != tunnel_status::kStarted) co_return;
  qDebug().noquote() << "[ApiProvider] Stopping QRK service before auth API call";
  auto stopping = tunnel_->toggleConnection();
  co_await stopping;
  // The toggle may return before the status has changed, so the status is polled at most
  // kStopPolls times with kStopPollMs between polls. When the polls run out the caller goes on
  // regardless. The self test comes first because each pause can outlive the provider, and tunnel_
  // is a member.
  for (int waits = 0;
       self && tunnel_ && tunnel_->status() == tunnel_status::kStarted && waits < kStopPolls;
       ++waits) {
    auto pause = common::delay(kStopPollMs);
    co_await pause;
  }
  // The next request leaves over the plain network on fresh connections.
  api::dropPooledHttpClient();
}

// Signs in with account and password. The checks before the request set errorMessage_ and notify
// themselves; once the request is under way, runAuthStep handles the loading state and the final
// notify.
QCoro::Task<bool> ApiProvider::login(QString account, QString password, LoginTexts texts) {
  QPointer<ApiProvider> self(this);
  auto& client = service_.client();
  // Without a discovered endpoint no request is tried. While discovery is still running the user
  // gets the wait text, otherwise the text for the discovery failure.
  if (client.needsDiscovery()) {
    errorMessage_ = client.isDiscovering() ? texts.discoveryWaitText
                                           : std::optional<QString>(failureTextFor(texts));
    notify();
    co_return false;
  }
  auto stopping = stopTunnelBeforeAuth();
  co_await stopping;
  if (!self) co_return false;
  // The device data is replaced only if the store already holds some; otherwise the service keeps
  // what it was given before.
  if (store_ && store_->deviceInfo()) service_.setDeviceInfo(deviceObject(true));

  // A coroutine lambda reads its captures from the closure object, not from its own frame, so the
  // closure must live until the coroutine ends. Moving body into runAuthStep's by-value parameter
  // gives it that lifetime.
  std::function<QCoro::Task<bool>()> body = [this, self, account, password,
                                             texts]() -> QCoro::Task<bool> {
    auto signingIn = service_.login(account, password);
    const Json answer = co_await signingIn;
    if (!self) co_return false;
    const int64_t code = codeOf(answer);
    if (code == 0) {
      service_.client().clearDiscoveryFailure();
      // The user's data is loaded before the membership refresh, because both write the membership
      // fields and the fresh answer has to be the last one applied.
      auto loading = loadAuthenticatedData(false);
      co_await loading;
      if (!self) co_return true;
      auto refreshing = refreshMembership();
      co_await refreshing;
      co_return true;
    }
    const QString message = messageOf(answer);
    // A network error or time-out with a recorded discovery failure is explained by that failure,
    // which says more than the transport message. In other cases the service's own message is
    // shown, with loginFailedText standing in when it is empty.
    if ((code == api::local::kNetworkError || code == api::local::kTimeout) &&
        service_.client().discoveryFailure()) {
      errorMessage_ = failureTextFor(texts);
    } else {
      errorMessage_ = message.isEmpty() ? texts.loginFailedText : std::optional<QString>(message);
    }
    co_return false;
  };
  auto step = runAuthStep(std::move(body));
  co_return co_await step;
}

// Makes the same service call as registerAccount, but with email and password alone: no referral
// code, username or verification code. It loads no user data afterwards, since this step only asks
// for the code.
QCoro::Task<bool> ApiProvider::sendRegistrationCode(QString email, QString password) {
  QPointer<ApiProvider> self(this);
  auto stopping = stopTunnelBeforeAuth();
  co_await stopping;
  if (!self) co_return false;
  service_.setDeviceInfo(deviceObject(false));
  std::function<QCoro::Task<bool>()> body = [this, email, password]() -> QCoro::Task<bool> {
    auto asking = service_.registerAccount(email, password);
    const Json answer = co_await asking;
    if (codeOf(answer) != 0) fail(orText(messageOf(answer), kSendCodeFailedText));
    co_return true;
  };
  auto step = runAuthStep(std::move(body));
  co_return co_await step;
}

// Completes a registration, loads the new user's data and then claims the bonuses. Errors left in
// errorMessage_ by the body are published by the notify in runAuthStep.
QCoro::Task<bool> ApiProvider::registerAccount(std::optional<QString> email, QString password,
                                               std::optional<QString> referralCode,
                                               std::optional<QString> username,
                                               std::optional<QString> verificationCode) {
  QPointer<ApiProvider> self(this);
  auto stopping = stopTunnelBeforeAuth();
  co_await stopping;
  if (!self) co_return false;
  service_.setDeviceInfo(deviceObject(false));
  std::function<QCoro::Task<bool>()> body = [this, self, email, password, referralCode, username,
                                             verificationCode]() -> QCoro::Task<bool> {
    auto registering =
        service_.registerAccount(email, password, referralCode, username, verificationCode);
    const Json answer = co_await registering;
    if (!self) co_return false;
    if (codeOf(answer) != 0) {
      errorMessage_ = orText(messageOf(answer), QStringLiteral("Registration failed"));
      co_return false;
    }
    auto loading = loadAuthenticatedData(false);
    co_await loading;
    if (!self) co_return true;
    // The bonuses are claimed only after the account's data is loaded. The value returned by a
    // claim is not looked at, so a refused bonus does not turn the registration into a failure.
    auto welcome = claimBonus(QStringLiteral("welcome_bonus"));
    co_await welcome;
    if (!self) co_return true;
    // An absent referral code and an empty one are treated alike: only the welcome bonus is
    // claimed.
    if (referralCode && !referralCode->isEmpty()) {
      auto refer = claimBonus(QStringLiteral("refer_bonus"));
      co_await refer;
    }
    co_return true;
  };
  auto step = runAuthStep(std::move(body));
  co_return co_await step;
}

// Shared by the password reset and account deletion code requests. It runs the body under the
// loading flag and turns the outcome into a success and message object. A failure is also kept in
// errorMessage_ and notified, while a success leaves errorMessage_ as it was.
QCoro::Task<Json> ApiProvider::requestVerificationCode(std::function<QCoro::Task<Json>()> body) {
  QPointer<ApiProvider> self(this);
  // The callback tests self because the guard may switch the loading flag off after the provider
  // has been destroyed.
  auto guard = guardedWithLoading<Json>(body, [this, self](bool v) {
    if (self) setLoading(v);
  });
  auto result = co_await guard;
  // The provider is gone, so there is no state to update; the caller still gets a well-formed
  // answer with a null message.
  if (!self) co_return codeResult(false, std::nullopt);
  // The result must be tested with ok before data is dereferenced, as a failed run carries a
  // message instead of an answer.
  if (!result.ok) {
    errorMessage_ = result.message;
  } else if (codeOf(*result.data) == 0) {
    co_return codeResult(true, messageOf(*result.data));
  } else {
    errorMessage_ = orText(messageOf(*result.data), kSendCodeFailedText);
  }
  notify();
  co_return codeResult(false, errorMessage_);
}

QCoro::Task<Json> ApiProvider::requestPasswordResetCode(QString email, QString newPassword) {
  // The device object is built here and captured by value, so the request uses the data as it was
  // when the call began.
  const Json device = deviceObject(false);
  std::function<QCoro::Task<Json>()> body = [this, device, email,
                                             newPassword]() -> QCoro::Task<Json> {
    auto asking = service_.requestPasswordResetCode(device, email, newPassword);
    co_return co_await asking;
  };
  auto requesting = requestVerificationCode(body);
  Json answer = co_await requesting;
  co_return answer;
}

// Sets the new password with the emailed code and, on code 0, continues as a signed-in session by
// loading the user's data, the membership and the shop.
QCoro::Task<bool> ApiProvider::resetPassword(QString email, QString newPassword, QString code) {
  QPointer<ApiProvider> self(this);
  const Json device = deviceObject(false);
  std::function<QCoro::Task<Json>()> body = [this, device, email, newPassword,
                                             code]() -> QCoro::Task<Json> {
    auto resetting = service_.resetPassword(device, email, newPassword, code);
    co_return co_await resetting;
  };
  auto guard = guardedWithLoading<Json>(body, [this, self](bool v) {
    if (self) setLoading(v);
  });
  auto result = co_await guard;
  if (!self) co_return false;
  if (!result.ok) {
    errorMessage_ = result.message;
  } else if (codeOf(*result.data) == 0) {
    // These loads run after the guard has finished, so its loading callback no longer covers them.
    // The password is already changed at this point, which is why a provider destroyed between the
    // steps still yields true.
    auto loading = loadAuthenticatedData(false);
    co_await loading;
    if (!self) co_return true;
    auto refreshing = refreshMembership();
    co_await refreshing;
    if (!self) co_return true;
    auto shop = loadShopData();
    co_await shop;
    if (!self) co_return true;
    notify();
    co_return true;
  } else {
    errorMessage_ = orText(messageOf(*result.data), QStringLiteral("Password reset failed"));
  }
  notify();
  co_return false;
}

// Deletion by code needs an email address, so accounts with a username or without an address are
// turned down before any request. These refusals go back in the returned object only and leave
// errorMessage_ alone, unlike those in confirmDeleteAccount.
QCoro::Task<Json> ApiProvider::requestDeleteAccountCode(QString password) {
  if (hasUsername()) co_return codeResult(false, kUsernameAccountText);
  const auto mail = email();
  if (!mail || mail->isEmpty()) co_return codeResult(false, kNoEmailText);
  const Json device = deviceObject(false);
  const QString address = *mail;
  std::function<QCoro::Task<Json>()> body = [this, device, address,
                                             password]() -> QCoro::Task<Json> {
    auto asking = service_.requestAccountDeletionCode(device, address, password);
    co_return co_await asking;
  };
  auto requesting = requestVerificationCode(body);
  Json answer = co_await requesting;
  co_return answer;
}

// Common end of both deletion paths: the caller supplies the request, and this method runs it
// under the loading flag and turns the answer into true or an errorMessage_.
QCoro::Task<bool> ApiProvider::runAccountDeletion(std::function<QCoro::Task<Json>()> body) {
  QPointer<ApiProvider> self(this);
  auto guard = guardedWithLoading<Json>(body, [this, self](bool v) {
    if (self) setLoading(v);
  });
  auto result = co_await guard;
  if (!self) co_return false;
  if (!result.ok) {
    errorMessage_ = result.message;
  } else if (codeOf(*result.data) == 0) {
    // The service ended the session; its sessionEnded() cleared the account's data.
    notify();
    co_return true;
  } else {
    errorMessage_ = orText(messageOf(*result.data), QStringLiteral("Account deletion failed"));
  }
  notify();
  co_return false;
}

// Second step of the deletion by email. It repeats the checks of requestDeleteAccountCode because
// the account state may have changed since the code was requested, and it reports a refusal
// through failWith, as its bool result has no room for a text.
QCoro::Task<bool> ApiProvider::confirmDeleteAccount(QString password, QString code) {
  if (hasUsername()) {
    failWith(kUsernameAccountText);
    co_return false;
  }
  const auto mail = email();
  if (!mail || mail->isEmpty()) {
    failWith(kNoEmailText);
    co_return false;
  }
  const Json device = deviceObject(false);
  const QString address = *mail;
  std::function<QCoro::Task<Json>()> body = [this, device, address, password,
                                             code]() -> QCoro::Task<Json> {
    auto deleting = service_.deleteAccount(device, address, password, code);
    co_return co_await deleting;
  };
  auto deleting = runAccountDeletion(body);
  const bool deleted = co_await deleting;
  co_return deleted;
}

// The one-step counterpart for accounts registered with a username: no code is requested first,
// and the username takes the place of the email address.
QCoro::Task<bool> ApiProvider::deleteUsernameAccount(QString password) {
  const auto name = username();
  if (!name || name->isEmpty()) {
    failWith(QStringLiteral("Username not found"));
    co_return false;
  }
  const Json device = deviceObject(false);
  const QString user = *name;
  std::function<QCoro::Task<Json>()> body = [this, device, password, user]() -> QCoro::Task<Json> {
    auto deleting = service_.deleteAccountInOneStep(device, password, user);
    co_return co_await deleting;
  };
  auto deleting = runAccountDeletion(body);
  const bool deleted = co_await deleting;
  co_return deleted;
}

// Registers a guest without involving the user: failures go to the debug log and the result, never
// to errorMessage_, and no loading flag is set here.
QCoro::Task<bool> ApiProvider::createGuestAccountSilently() {
  QPointer<ApiProvider> self(this);
  if (service_.client().needsDiscovery()) {
    qDebug().noquote() << "[ApiProvider] Cannot create guest account - client not initialized";
    co_return false;
  }
  // A running tunnel is left alone. Going on would let stopTunnelBeforeAuth switch off a
  // connection the user is using, for a step they did not ask for.
  if (tunnel_ && tunnel_->status() == tunnel_status::kStarted) {
    qDebug().noquote() << "[ApiProvider] Silent guest bootstrap skipped: tunnel is up";
    co_return false;
  }
  try {
    auto stopping = stopTunnelBeforeAuth();
    co_await stopping;
    if (!self) co_return false;
    service_.setDeviceInfo(deviceObject(true));
    auto registering = service_.registerGuest();
    const Json answer = co_await registering;
    if (!self) co_return false;
    const Json* guardedFlag = at(answer, "guarded");
    // A true "guarded" flag means the service stood down. That counts as success, but no account
    // data is loaded. The type is checked first because get<bool>() throws on a value that is not
    // a boolean.
    if (guardedFlag && guardedFlag->is_boolean() && guardedFlag->get<bool>()) {
      qDebug().noquote() << "[ApiProvider] Silent guest bootstrap stood down";
      co_return true;
    }
    if (codeOf(answer) == 0) {
      service_.client().clearDiscoveryFailure();
      auto loading = loadAuthenticatedData(false);
      co_await loading;
      if (!self) co_return true;
      auto refreshing = refreshMembership();
      co_await refreshing;
      if (!self) co_return true;
      qDebug().noquote() << "[ApiProvider] Guest account created silently";
      notify();
      co_return true;
    }
    qDebug().noquote() << "[ApiProvider] Silent guest account creation failed: " +
                              messageOf(answer);
    co_return false;
  } catch (const std::exception& e) {
    qDebug().noquote() << "[ApiProvider] Silent guest account creation error: " + errorText(e);
    co_return false;
  }
}

// Passes the service's answer back unchanged. With a code other than 0 nothing is notified.
QCoro::Task<Json> ApiProvider::logout(bool localOnly) {
  QPointer<ApiProvider> self(this);
  auto leaving = service_.logout(localOnly);
  const Json answer = co_await leaving;
  if (!self) co_return answer;
  // Code 0: the service ended the session, and its sessionEnded() cleared the account's data.
  if (codeOf(answer) == 0) notify();
  co_return answer;
}

// Checks whether the stored session still holds and loads the user's data if so. A session that is
// not authenticated is a normal false result without an error text; errorMessage_ is set only when
// the check itself fails.
QCoro::Task<bool> ApiProvider::verifySession(bool fastStartup) {
  QPointer<ApiProvider> self(this);
  std::function<QCoro::Task<bool>()> body = [this, self, fastStartup]() -> QCoro::Task<bool> {
    auto check = service_.refreshSessionOnce(fastStartup);
    auto waiting = check.wait();
    const Json answer = co_await waiting;
    if (!self) co_return false;
    const Json* data = dataOf(answer);
    const Json* flag = data ? at(*data, "authenticated") : nullptr;
    // Code 0 alone is not enough: the flag must be present and a real boolean. An answer with
    // "authenticated" as the string "true" therefore counts as not signed in.
    const bool authenticated =
        codeOf(answer) == 0 && flag && flag->is_boolean() && flag->get<bool>();
    if (authenticated) {
      auto loading = loadAuthenticatedData(fastStartup);
      co_await loading;
    }
    co_return authenticated;
  };
  auto guard = guarded<bool>(body);
  auto result = co_await guard;
  if (!self) co_return false;
  if (!result.ok) {
    errorMessage_ = result.message;
    notify();
  }
  co_return result.data.value_or(false);
}

// Common last step of sign-in, registration, password reset, guest creation and the session check.
// It needs both a user and a token, and without them returns with no change and no notify.
QCoro::Task<> ApiProvider::loadAuthenticatedData(bool fastStartup) {
  QPointer<ApiProvider> self(this);
  if (!service_.currentUser() || !service_.token()) co_return;
  auto loading = service_.loadAuthenticatedData(fastStartup);
  co_await loading;
  if (!self) co_return;
  const auto& membership = service_.membershipResult();
  // Only a successful membership answer is applied here; any other leaves the current membership
  // fields untouched.
  if (membership && codeOf(*membership) == 0) {
    const Json* data = dataOf(*membership);
    if (data && data->is_object()) {
      // A malformed membership record must not undo a successful sign-in, so the exception is
      // logged and the rest of the load goes on.
      try {
        auto applying = applyMembershipInfo(*data);
        co_await applying;
      } catch (const std::exception& e) {
        qWarning().noquote() << "[ApiProvider] Membership data not applied: " + errorText(e);
      }
      if (!self) co_return;
    }
  }
  // Bonuses are loaded here only until bonusesInitialised_ is set. A recent list is taken over
  // directly, which saves a request; the flag is set last, so a load that throws is tried again
  // next time.
  if (!bonusesInitialised_) {
    if (auto recent = takeRecentBonuses()) {
      bonuses_ = *recent;
      isLoadingBonuses_ = false;
    } else {
      auto bonusLoad = loadBonuses(true);
      co_await bonusLoad;
      if (!self) co_return;
    }
    bonusesInitialised_ = true;
  }
  // Notices load in the background so that callers need not wait for them. The pointer is passed
  // as a parameter, not captured: parameters are copied into the coroutine frame, while the
  // temporary closure is gone once this statement ends.
  common::spawn(
      [](QPointer<ApiProvider> p) -> QCoro::Task<> {
        if (!p) co_return;
        auto noticeLoad = p->loadNotices();
        co_await noticeLoad;
      }(self),
      QStringLiteral("[ApiProvider] notices load"));
  notify();
}

// Frame around the sign-in and registration bodies. It holds the body for the whole run, drives
// the loading flag, and notifies once at the end, which also publishes any errorMessage_ the body
// has set.
QCoro::Task<bool> ApiProvider::runAuthStep(std::function<QCoro::Task<bool>()> body) {
  QPointer<ApiProvider> self(this);
  auto guard = guardedWithLoading<bool>(body, [this, self](bool v) {
    if (self) setLoading(v);
  });
  auto result = co_await guard;
  if (!self) co_return false;
  if (!result.ok) errorMessage_ = result.message;
  notify();
  // A failed run has no value to give and is reported as false.
  co_return result.data.value_or(false);
}

}  // namespace velmora::state
