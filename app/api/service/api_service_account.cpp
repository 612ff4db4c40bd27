// The account operations: sign-in, registration, the silent guest registration, password reset
// and account deletion. None of them throws; every outcome is a result map.
#include <QDebug>

#include "app/api/service/api_service.h"
#include "app/api/service/request_classes.h"
#include "app/api/service/service_util.h"

namespace velmora::api {

using namespace service;

namespace {

const QString kNoProfile = QStringLiteral("Failed to retrieve user profile");

// The answer for a profile request that brought no user: its own failure, and never code 0.
Json profileFailure(const ApiResponse<User>& profile) {
  if (profile.code != 0) return result(profile.code, orDefault(profile.message, kNoProfile));
  return result(500, kNoProfile);
}

Json sessionPayload(const std::optional<QString>& token, const std::optional<Json>& user) {
  return Json{{"token", token ? text(*token) : Json(nullptr)},
              {"user", user ? *user : Json(nullptr)}};
}

// A success answer for a guest registration that gave way: it carries the session already in
// place, and the extra key lets a caller tell it from a new guest account.
Json guarded(const QString& message, Json data) {
  Json r = result(0, message, std::move(data));
  r["guarded"] = true;
  return r;
}

std::function<Json(const QString&)> failWith(const QString& prefix) {
  return [prefix](const QString& error) { return result(500, prefix + error); };
}

}  // namespace

// Makes `user` the session's user in a fixed order: memory, then storage, then the listeners, so
// whoever hears of the change finds the saving already done. If saving throws, nobody is told,
// although the new user is already in memory.
QCoro::Task<> ApiService::adoptUser(Json user) {
  std::optional<QString> deviceId;
  // Must run before `user` is moved from below. A profile without a device id clears the current
  // one, so the id of an earlier session is not carried over to this user.
  if (const Json* device = rules::at(user, "device")) {
    if (const Json* id = rules::at(*device, "id")) deviceId = rules::textForm(*id);
  }
  setCurrentUser(std::move(user));
  currentDeviceId_ = deviceId;
  auto saving = saveSession();
  co_await saving;
  publishUser();
}

// ---- sign-in ----

QCoro::Task<std::optional<ApiResponse<User>>> ApiService::adoptTokenAndProfile(QString token) {
  // The client gets the token before the profile is asked for, so the request goes out under the
  // new session. The previous token is overwritten even if the fetch then fails; what becomes of
  // the new one is for login and registerAccount to decide.
  token_ = token;
  applyTokenToClient();
  std::optional<ApiResponse<User>> profile;
  try {
    auto asking = UserApi(client_).fetchProfile(false);
    profile = co_await asking;
    // Callers have three outcomes to tell apart: no value (something threw), an answer with a
    // user, who is adopted by then, and an answer without one, which is handed back as it came.
    if (profile->code == 0 && profile->data) {
      auto adopting = adoptUser(profile->data->toJson());
      co_await adopting;
    }
  } catch (...) {
    // Also drops a profile that did arrive when its adoption threw, so a failed save looks the
    // same to the callers as a failed fetch.
    profile.reset();
  }
  co_return profile;
}

QCoro::Task<Json> ApiService::login(QString account, QString password) {
  // Marks a sign-in as under way for as long as this coroutine lives. A guest registration running
  // at the same time reads the count and gives way.
  common::ScopedCount flow(authFlowCount_);
  // A coroutine lambda reaches its captures through the closure object, which therefore has to
  // outlive it: `body` stays in the outer frame until the last co_await is done. The strings go in
  // as parameters because those are copied into the inner coroutine's own frame. The other
  // operations are built the same way.
  auto body = [this](QString account, QString password) -> QCoro::Task<Json> {
    account = account.trimmed();
    LoginRequest request;
    // An "@" anywhere makes the account an e-mail address, otherwise it is a user name; one of the
    // two fields is filled, the other left unset.
    if (account.contains(QLatin1Char('@')))
      request.email = account;
    else
      request.username = account;
    request.password = password;
    request.device = DeviceFields::from(deviceInfo_);
    auto sending = AuthApi(client_).login(std::move(request));
    ApiResponse<AuthResult> answer = co_await sending;
    if (answer.code != 0 || !answer.data)
      co_return result(answer.code, orDefault(answer.message, QStringLiteral("Login failed")));

    auto adopting = adoptTokenAndProfile(answer.data->token);
    const std::optional<ApiResponse<User>> profile = co_await adopting;
    const bool threw = !profile;
    if (threw) {
      // Without storage the sign-in is undone completely. With storage the token is kept and saved
      // with its time, so that the profile can be fetched later without a new sign-in, although
      // this call reports a failure.
      if (!storage_) {
        token_.reset();
        currentDeviceId_.reset();
        applyTokenToClient();
        auto clearing = clearStoredSession();
        co_await clearing;
      } else if (token_) {
        // Writes the token held now, and only if there still is one: the session may have ended
        // while the profile request was waiting.
        auto writing = writeStoredToken(*token_);
        co_await writing;
        storage_->writeInt(sessionKeys::kAuthTokenTimestamp,
                           common::TimeSource::clock().nowMillis());
      }
      co_return result(500, QStringLiteral("Failed to retrieve user profile after login"));
    }
    if (profile->code == 0 && profile->data)
      co_return result(0, QStringLiteral("Login successful"), sessionPayload(token_, currentUser_));
    // The token stays in memory so that the next session check can fetch the user again.
    co_return profileFailure(*profile);
  };
  // Whatever the body throws comes back as a code 500 map whose message is this prefix followed by
  // the error text.
  auto running = catching(body(std::move(account), std::move(password)),
                          failWith(QStringLiteral("Login error: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::registerAccount(std::optional<QString> email,
                                              std::optional<QString> password,
                                              std::optional<QString> referrer,
                                              std::optional<QString> username,
                                              std::optional<QString> code) {
  common::ScopedCount flow(authFlowCount_);
  RegisterRequest request;
  request.username = username;
  // The user name wins: when both are given, the e-mail is left out of the request.
  if (!username) request.email = email;
  request.password = password;
  request.device = DeviceFields::from(deviceInfo_);
  request.code = code;
  request.referrer = referrer;
  auto body = [this](RegisterRequest request) -> QCoro::Task<Json> {
    // Read before the request is moved into the call below.
    const bool codeSent = request.code.has_value();
    auto sending = AuthApi(client_).registerAccount(std::move(request));
    ApiResponse<AuthResult> answer = co_await sending;
    // Registering by e-mail can take two calls. The first has no code, and the 401 that asks for
    // verification is its expected end: it is answered as code 0 without a session payload, and no
    // token is taken. When a code was sent, the same 401 is a failure and falls through to the
    // next test.
    if (answer.code == 401 && !codeSent &&
        answer.message.toLower().contains(QLatin1String("verification required")))
      co_return result(0, QStringLiteral("Verification code sent"));
    if (answer.code != 0 || !answer.data || answer.data->token.isEmpty())
      co_return result(answer.code,
                       orDefault(answer.message, QStringLiteral("Registration failed")));

    auto adopting = adoptTokenAndProfile(answer.data->token);
    const std::optional<ApiResponse<User>> profile = co_await adopting;
    const bool threw = !profile;
    if (threw) {
      // Stricter than login: when the profile step throws, the new session is undone in memory, on
      // the client and in storage, whether or not a store is set.
      token_.reset();
      currentDeviceId_.reset();
      applyTokenToClient();
      auto clearing = clearStoredSession();
      co_await clearing;
      co_return result(500, QStringLiteral("Failed to retrieve user profile after registration"));
    }
    if (profile->code == 0 && profile->data)
      co_return result(0, QStringLiteral("Registration successful"),
                       sessionPayload(token_, currentUser_));
    // The profile answer brought no user, so adoptUser, which does the saving, did not run; only
    // the token in memory and on the client has to be taken back.
    token_.reset();
    applyTokenToClient();
    co_return profileFailure(*profile);
  };
  auto running =
      catching(body(std::move(request)), failWith(QStringLiteral("Registration error: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::registerGuest() {
  // A guest account is a stopgap that yields to a real session. The token and the flow count are
  // tested here, after the registration and after the profile, because another flow can start
  // during each await. This method does not raise the count itself, so a value above zero means
  // somebody else's flow.
  if (token_ || authFlowCount_ > 0)
    co_return guarded(QStringLiteral("Session already exists or is being established"),
                      sessionPayload(token_, currentUser_));
  auto body = [this]() -> QCoro::Task<Json> {
    auto sending = AuthApi(client_).registerGuest(DeviceFields::from(deviceInfo_));
    ApiResponse<AuthResult> answer = co_await sending;
    // The guest token just received is dropped in favour of the other session. The test stands
    // before the one for failure, so a failed registration is also answered as guarded when a
    // session has appeared meanwhile.
    if (token_ || authFlowCount_ > 0)
      co_return guarded(QStringLiteral("Session established during guest registration"),
                        sessionPayload(token_, currentUser_));
    if (answer.code != 0 || !answer.data)
      co_return result(answer.code,
                       orDefault(answer.message, QStringLiteral("Guest registration failed")));

    // Kept to recognise this call's own session after the awaits: once token_ differs from it,
    // another flow has replaced or ended that session.
    const QString guestToken = answer.data->token;
    token_ = guestToken;
    applyTokenToClient();
    std::optional<ApiResponse<User>> profile;
    // Carried out of the catch block because C++ does not allow co_await in a handler, and the
    // clean-up below needs one.
    std::exception_ptr error;
    try {
      auto asking = UserApi(client_).fetchProfile(false);
      profile = co_await asking;
      // Adopts the guest only while its session is still the current one and no other flow runs;
      // otherwise the guest's profile would overwrite the user who is signing in.
      if (token_ == guestToken && authFlowCount_ == 0 && profile->code == 0 && profile->data) {
        auto adopting = adoptUser(profile->data->toJson());
        co_await adopting;
      }
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      qCDebug(lcApiService).noquote()
          << "[ApiService] Failed to get profile after guest registration: " + errorText(error);
      // Takes back only its own token. A session that has replaced it stays untouched, in memory
      // and in storage, even though this call answers 500.
      if (token_ == guestToken) {
        token_.reset();
        currentDeviceId_.reset();
        applyTokenToClient();
        auto clearing = clearStoredSession();
        co_await clearing;
      }
      co_return result(500,
                       QStringLiteral("Failed to retrieve user profile after guest registration"));
    }
    // Asked again because adoption awaits too. It comes before the look at the profile, so a
    // takeover is answered as guarded even if the guest's profile request was refused.
    if (token_ != guestToken || authFlowCount_ > 0)
      co_return guarded(QStringLiteral("Session replaced during guest bootstrap"),
                        sessionPayload(token_, currentUser_));
    if (profile->code == 0 && profile->data) {
      qCDebug(lcApiService).noquote() << "[ApiService] Guest account created successfully";
      co_return result(0, QStringLiteral("Guest account created"),
                       sessionPayload(token_, currentUser_));
    }
    // The guest token stays in memory; nothing is saved.
    co_return profileFailure(*profile);
  };
  auto running = catching(body(), [](const QString& error) {
    qCDebug(lcApiService).noquote() << "[ApiService] Guest registration error: " + error;
    return result(500, QStringLiteral("Guest registration error: ") + error);
  });
  co_return co_await running;
}

// ---- password reset ----

QCoro::Task<Json> ApiService::resetPassword(Json deviceInfo, QString email, QString newPassword,
                                            QString code) {
  common::ScopedCount flow(authFlowCount_);
  PasswordResetRequest request;
  request.email = email;
  request.password = newPassword;
  request.device = DeviceFields::from(deviceInfo);
  request.code = code;
  auto body = [this](PasswordResetRequest request) -> QCoro::Task<Json> {
    auto sending = AuthApi(client_).resetPassword(std::move(request));
    ApiResponse<Json> answer = co_await sending;
    if (answer.code != 0 || !answer.data)
      co_return result(answer.code,
                       orDefault(answer.message, QStringLiteral("Password reset failed")));
    const Json& data = *answer.data;
    std::optional<QString> newToken, id;
    if (const Json* t = rules::at(data, "token"); t && t->is_string()) newToken = qtext(*t);
    if (const Json* i = rules::at(data, "id")) id = rules::textForm(*i);
    // A reset that brings a token also signs the user in; without one the current session stays as
    // it was and only the success is reported.
    if (newToken && !newToken->isEmpty()) {
      token_ = newToken;
      applyTokenToClient();
      // Saved at once and not left to adoptUser, so the new token is in storage even if the
      // profile step below fails.
      if (storage_) {
        auto writing = writeStoredToken(*newToken);
        co_await writing;
      }
      // This id serves as the device id until the profile is adopted; adoptUser then puts the
      // profile's device id in its place.
      if (id) {
        currentDeviceId_ = id;
        if (storage_) storage_->writeString(sessionKeys::kCurrentDeviceId, *id);
      }
      // The reset itself succeeded; a failing profile step is passed over.
      try {
        auto asking = UserApi(client_).fetchProfile(false);
        ApiResponse<User> profile = co_await asking;
        if (profile.code == 0 && profile.data) {
          auto adopting = adoptUser(profile.data->toJson());
          co_await adopting;
        }
      } catch (...) {
      }
    }
    co_return result(0, QStringLiteral("Password reset successful"), data);
  };
  auto running =
      catching(body(std::move(request)), failWith(QStringLiteral("Password reset error: ")));
  co_return co_await running;
}

namespace {
// The answer to a request for a mailed code: a 401 that asks for verification and code 0 both
// mean the code is on its way.
Json codeSentAnswer(const ApiResponse<Json>& answer) {
  // Looser than the test in registerAccount: the word "verification" is enough, in upper or lower
  // case. A 401 without it is passed on as a failure with its own code.
  if (answer.code == 401 && answer.message.toLower().contains(QLatin1String("verification")))
    return result(0, QStringLiteral("Verification code sent to your email"),
                  Json{{"verification_required", true}});
  if (answer.code != 0)
    return result(answer.code,
                  orDefault(answer.message, QStringLiteral("Failed to send verification code")));
  return result(0, orDefault(answer.message, QStringLiteral("Verification code sent")),
                Json{{"verification_required", true}});
}
}  // namespace

QCoro::Task<Json> ApiService::requestPasswordResetCode(Json deviceInfo, QString email,
                                                       QString newPassword) {
  // The first step of a reset: the same fields as resetPassword but no code. The session is not
  // touched, so no flow is counted and a guest registration may go on beside it.
  PasswordResetRequest request;
  request.email = email;
  request.password = newPassword;
  request.device = DeviceFields::from(deviceInfo);
  auto body = [this](PasswordResetRequest request) -> QCoro::Task<Json> {
    auto sending = AuthApi(client_).requestPasswordResetCode(std::move(request));
    ApiResponse<Json> answer = co_await sending;
    co_return codeSentAnswer(answer);
  };
  auto running = catching(body(std::move(request)),
                          failWith(QStringLiteral("Failed to send verification code: ")));
  co_return co_await running;
}

// ---- account deletion ----

QCoro::Task<Json> ApiService::requestAccountDeletionCode(Json deviceInfo, QString email,
                                                         QString password) {
  AccountDeletionRequest request;
  request.email = email;
  request.password = password;
  request.device = DeviceFields::from(deviceInfo);
  auto body = [this](AccountDeletionRequest request) -> QCoro::Task<Json> {
    // The same API call as in deleteAccountInOneStep, but made with an e-mail address. Code 0 is
    // therefore read as "a code was sent" and not as "the account is gone", and the user stays
    // signed in.
    auto sending = AuthApi(client_).deleteWithoutCode(std::move(request));
    ApiResponse<Json> answer = co_await sending;
    co_return codeSentAnswer(answer);
  };
  auto running = catching(body(std::move(request)),
                          failWith(QStringLiteral("Failed to send verification code: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::deleteAccount(Json deviceInfo, QString email, QString password,
                                            QString code) {
  AccountDeletionRequest request;
  request.email = email;
  request.password = password;
  request.device = DeviceFields::from(deviceInfo);
  request.code = code;
  auto body = [this](AccountDeletionRequest request) -> QCoro::Task<Json> {
    auto sending = AuthApi(client_).deleteAccount(std::move(request));
    ApiResponse<Json> answer = co_await sending;
    if (answer.code != 0)
      co_return result(answer.code,
                       orDefault(answer.message, QStringLiteral("Account deletion failed")));
    // Reached only once the server has confirmed the deletion, so a refused one leaves the session
    // in place. The sign-out is local only, as there is no account left to sign out from on the
    // server.
    auto leaving = logout(true);
    co_await leaving;
    co_return result(0, QStringLiteral("Account deleted successfully"),
                     answer.data ? *answer.data : Json(nullptr));
  };
  auto running =
      catching(body(std::move(request)), failWith(QStringLiteral("Account deletion error: ")));
  co_return co_await running;
}

QCoro::Task<Json> ApiService::deleteAccountInOneStep(Json deviceInfo, QString password,
                                                     QString username) {
  // For accounts known by user name there is no code step: here code 0 means that the account is
  // deleted, and the local sign-out follows at once.
  AccountDeletionRequest request;
  request.username = username;
  request.password = password;
  request.device = DeviceFields::from(deviceInfo);
  auto body = [this](AccountDeletionRequest request) -> QCoro::Task<Json> {
    auto sending = AuthApi(client_).deleteWithoutCode(std::move(request));
    ApiResponse<Json> answer = co_await sending;
    if (answer.code != 0)
      co_return result(answer.code,
                       orDefault(answer.message, QStringLiteral("Account deletion failed")));
    auto leaving = logout(true);
    co_await leaving;
    co_return result(0, QStringLiteral("Account deleted successfully"),
                     answer.data ? *answer.data : Json(nullptr));
  };
  auto running =
      catching(body(std::move(request)), failWith(QStringLiteral("Account deletion error: ")));
  co_return co_await running;
}

}  // namespace velmora::api
