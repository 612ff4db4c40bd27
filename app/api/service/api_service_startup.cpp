// The start-up sequence with its run-once guard, the single-flight session check and the load of
// the authenticated data (membership and bonuses).
#include <QDebug>

#include "app/api/service/api_service.h"
#include "app/api/service/request_classes.h"
#include "app/api/service/service_util.h"
#include "app/common/startup/startup_trace.h"
#include "app/common/time/clock.h"

namespace velmora::api {

using namespace service;

namespace {
// Compared with differences of nowMicros(), so the unit is microseconds: 12 s after a completed
// run the age is 12,000,000, below this limit, and the sequence is not run again.
constexpr int64_t kStartupQuietMicros = 30'000'000;
// Milliseconds between two looks at authDataLoading_; a waiting caller notices the end of a load
// up to about this much late.
constexpr int64_t kAuthDataPollMs = 50;

// The match is case-sensitive and finds the key anywhere in the text: "Invalid" is found in
// "Invalid token" but not in "invalid token".
bool containsAny(const QString& s, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (s.contains(QLatin1String(k))) return true;
  return false;
}
}  // namespace

bool ApiService::endpointSettled() const { return !client_.needsDiscovery(); }

// A user without a token, or a token without a user, counts as not authenticated. With includeUser
// the "user" key is present even when nobody is known, as null.
Json ApiService::sessionData(bool includeUser) const {
  Json data = Json::object();
  data["authenticated"] = currentUser_.has_value() && token_.has_value();
  if (includeUser) data["user"] = currentUser_ ? *currentUser_ : Json(nullptr);
  return data;
}

// ---- start-up ----

common::SharedFuture<bool> ApiService::runStartupOnce(bool force) {
  // A run in flight goes to join() even with force, which therefore skips the quiet period only
  // and does not start a second sequence beside the first.
  if (!startupRun_.inFlight() && !force && lastStartupAt_) {
    const int64_t since = nowMicros() - *lastStartupAt_;
    // A clock set back gives a negative age, which would pass the upper limit alone, so it is
    // refused. The endpoint is asked too, since a recent run is of no use once discovery is needed
    // again.
    if (since >= 0 && since < kStartupQuietMicros && endpointSettled()) {
      common::Completer<bool> done;
      done.complete(true);
      return done.future();
    }
  }
  return startupRun_.join([this] { return runStartupSequence(); });
}

// Discovery calls this to judge a candidate. The verdict also goes into the shared flag, which
// tells runStartupSequence() whether a bootstrap has already succeeded. The pointer is taken by
// value so that the coroutine keeps the flag alive while it is suspended.
QCoro::Task<bool> ApiService::probeWithBootstrap(std::shared_ptr<bool> bootstrapDone,
                                                 QString /*baseUrl*/) {
  auto bootstrapping = client_.bootstrap(true);
  BootstrapResult r = co_await bootstrapping;
  *bootstrapDone = r.keyVerified;
  co_return r.keyVerified;
}

// Completes with true even after an error, so the result means "finished", not "succeeded".
// Whether it succeeded shows in lastStartupAt_: it stays unchanged on a failure, and the next
// runStartupOnce() does not take the failed run for a recent one.
QCoro::Task<bool> ApiService::runStartupSequence() {
  common::StartupTrace::mark(QStringLiteral("start-up sequence begin"));
  std::exception_ptr error;
  try {
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
    client_.openStartupWindow();
    auto bootstrapDone = std::make_shared<bool>(false);
    // The probe is handed over to the client, so it owns a share of the flag instead of referring
    // to this frame's variable. The URL is copied into the coroutine's parameter, as the reference
    // may not outlive the call.
    DiscoveryProbe probe = [this, bootstrapDone](const QString& baseUrl) {
      return probeWithBootstrap(bootstrapDone, baseUrl);
    };
    auto discovering = client_.discoverEndpoint(std::move(probe));
    co_await discovering;
    // With no endpoint found there is nothing to ask: the session check and the time stamp are
    // both skipped, and the waiters are not released here.
    if (endpointSettled()) {
      // The flag is still false when discovery settled without a verified probe; the bootstrap is
      // then made up for here. After a verified probe it is not repeated.
      if (!*bootstrapDone) {
        auto bootstrapping = client_.bootstrap(false);
        co_await bootstrapping;
      }
      common::StartupTrace::mark(QStringLiteral("endpoint settled"));
      // Comes after the bootstrap, so that the waiters do not overtake it, and before the session
      // check, so that they need not wait for the profile answer.
      client_.releaseStartupWaiters();
      common::SharedFuture<Json> check = refreshSessionOnce(true);
      auto checking = check.wait();
      co_await checking;
      common::StartupTrace::mark(QStringLiteral("session refreshed"));
      // Asked again because the endpoint may have been lost during the check; the quiet period
      // starts only with a settled one.
      if (endpointSettled()) lastStartupAt_ = nowMicros();
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error)
    qCDebug(lcApiService).noquote() << "[ApiService] Start-up sequence error: " + errorText(error);
  // Stands outside the try block so that the window is closed after a failure as well.
  client_.closeStartupWindow();
  co_return true;
}

// ---- session check ----

common::SharedFuture<Json> ApiService::refreshSessionOnce(bool fastStartup) {
  // A caller that arrives during a check shares its answer; its own fastStartup value then has no
  // effect.
  return sessionCheck_.join([this, fastStartup] { return runSessionCheck(fastStartup); });
}

// Turns an exception into a 500 answer, so those who share the check get a Json in either case.
QCoro::Task<Json> ApiService::runSessionCheck(bool fastStartup) {
  Json answer;
  std::exception_ptr error;
  try {
    auto checking = checkAuthentication(fastStartup);
    answer = co_await checking;
  } catch (...) {
    error = std::current_exception();
  }
  // Only a failing store gets here; the session is then left as it is.
  if (error)
    answer = result(500, QStringLiteral("Session check failed: ") + errorText(error),
                    Json{{"authenticated", false}});
  co_return answer;
}

// The token may have been replaced while the request was under way. If A was rejected but B is now
// held, or none, nothing is ended and the present session is reported.
QCoro::Task<Json> ApiService::dropRejectedSession(QString rejected) {
  if (token_ != rejected)
    co_return result(0, QStringLiteral("Session changed during auth check"), sessionData(true));
  // The rejected account's data goes with its token, as at a sign-out.
  const bool hadUser = currentUser_.has_value();
  // The flag is read before the session ends, because the user may be gone afterwards; it asks for
  // an announcement only when there was a user to remove.
  auto ending = endSession(hadUser);
  co_await ending;
  co_return result(401, QStringLiteral("Authentication expired or invalid"),
                   Json{{"authenticated", false}});
}

// Code 0 does not mean signed in: callers must read "authenticated". Code 401 is kept for a token
// that was refused, and its session is ended before the answer is given.
QCoro::Task<Json> ApiService::checkAuthentication(bool fastStartup) {
  const Json notAuthenticated =
      result(0, QStringLiteral("Not authenticated"), Json{{"authenticated", false}});
  // A sign-in in progress wins.
  if (authFlowCount_ > 0)
    co_return result(0, QStringLiteral("Auth flow in progress"), sessionData(true));

  // The stored session, and its token handed to the client.
  auto loading = loadStoredSession();
  co_await loading;
  applyTokenToClient();
  // This copy is compared with token_ after the request, since a sign-in or sign-out can change
  // the member while the coroutine is suspended.
  const std::optional<QString> checked = token_;

  // No token: the stored user may still be shown.
  if (!checked) {
    if (storage_) {
      if (auto stored = storage_->getString(sessionKeys::kCurrentUser)) {
        std::optional<Json> user = decode(*stored);
        if (user && user->is_object()) {
          setCurrentUser(std::move(*user));
          publishUser();
          Json data = Json{{"authenticated", false}, {"user", *currentUser_}};
          co_return result(0, QStringLiteral("User data cached but not authenticated"),
                           std::move(data));
        }
        // A stored user that cannot be decoded, or is not an object, is removed so that it is not
        // read again at the next check.
        storage_->erase(sessionKeys::kCurrentUser);
      }
    }
    co_return notAuthenticated;
  }

  // Ask the server whether the token still holds.
  std::exception_ptr error;
  try {
    // The temporary UserApi is gone after this line. That works because fetchProfile() is a plain
    // function returning the client's task; as a coroutine it would keep a dangling this.
    auto asking = UserApi(client_).fetchProfile(fastStartup);
    ApiResponse<User> profile = co_await asking;
    // An answer for an older token, or one that arrives during a sign-in, is dropped before it can
    // overwrite the newer session.
    if (token_ != checked || authFlowCount_ > 0)
      co_return result(0, QStringLiteral("Session changed during auth check"), sessionData(true));
    if (profile.code == 0 && profile.data) {
      setCurrentUser(profile.data->toJson());
      currentDeviceId_ =
          profile.data->device ? std::optional<QString>(profile.data->device->id) : std::nullopt;
      markCurrentDevice();
      // If the save throws, publishUser() is skipped and the failure handling after the try block
      // decides the answer.
      auto saving = saveSession();
      co_await saving;
      publishUser();
      co_return result(0, QStringLiteral("Authentication valid"),
                       Json{{"authenticated", true}, {"user", *currentUser_}});
    }
    // The server rejected the token: it is not kept, in memory or in storage.
    if (profile.code == 401) {
      auto dropping = dropRejectedSession(*checked);
      co_return co_await dropping;
    }
    // Reached for other codes, such as 503, and for code 0 without data: neither proves the token
    // bad, so a restored user stays signed in and the answer is marked "cached".
    if (currentUserIsRestored()) {
      co_return result(0, QStringLiteral("Using cached authentication"),
                       Json{{"authenticated", true}, {"user", *currentUser_}, {"cached", true}});
    }
    co_return notAuthenticated;
  } catch (...) {
    error = std::current_exception();
  }

  // The request (or the save) failed with an exception.
  const QString failure = errorText(error);
  // An exception carries no code here, so its text decides whether the token was refused. A text
  // such as "Connection timed out" matches none of the keys and leads to the cached user below.
  if (containsAny(failure, {"401", "expired", "Invalid"})) {
    if (token_ != checked)
      co_return result(0, QStringLiteral("Session changed during auth check"), sessionData(true));
    auto ending = endSession(false);  // the user's removal is not announced here
    co_await ending;
    co_return result(401, QStringLiteral("Authentication expired or invalid"),
                     Json{{"authenticated", false}});
  }
  // The token was not refused, only left unconfirmed, so the stored user counts as authenticated
  // here, unlike in the branch without a token.
  if (token_ && storage_) {
    if (auto stored = storage_->getString(sessionKeys::kCurrentUser)) {
      std::optional<Json> user = decode(*stored);
      if (user && user->is_object()) {
        setCurrentUser(std::move(*user));
        publishUser();
        co_return result(0, QStringLiteral("Using cached authentication"),
                         Json{{"authenticated", true}, {"user", *currentUser_}, {"cached", true}});
      }
      storage_->erase(sessionKeys::kCurrentUser);
      setCurrentUser(std::nullopt);
    }
  }
  co_return notAuthenticated;
}

// ---- authenticated data ----

QCoro::Task<Json> ApiService::loadAuthenticatedData(bool fastStartup) {
  // A second caller waits for the running load instead of sending the same requests. Its code 0
  // says only that the other load has ended, not how; the data is in membershipResult_ and
  // bonusStatus_.
  if (authDataLoading_) {
    while (authDataLoading_) {
      auto waiting = common::delay(kAuthDataPollMs);
      co_await waiting;
    }
    co_return Json{{"code", 0}, {"message", "Already loading"}};
  }
  if (authDataLoaded_ && cachesFresh())
    co_return Json{{"code", 0}, {"message", "Using cached auth data"}};
  auto loading = loadStoredSession();
  co_await loading;
  applyTokenToClient();
  if (!token_) co_return Json{{"code", 401}, {"message", "Not authenticated"}};

  authDataLoading_ = true;
  // The exception is held back so that authDataLoading_ is cleared on both ways out; left set, it
  // would keep the waiting callers in their loop for good.
  std::exception_ptr error;
  Json answer;
  try {
    auto body = loadAuthenticatedDataBody(fastStartup);
    answer = co_await body;
  } catch (...) {
    error = std::current_exception();
  }
  authDataLoading_ = false;
  if (!error) co_return answer;

  const QString prefix = QStringLiteral("Failed to load authenticated data: ") + errorText(error);
  // One cached half is enough for the answer with data, where the other half is null; only with
  // neither is the plain error given.
  if (!membershipResult_ && !bonusStatus_) co_return Json{{"code", 500}, {"message", text(prefix)}};
  co_return result(500, prefix + QStringLiteral(". Using cached data."),
                   Json{{"membership", membershipResult_ ? *membershipResult_ : Json(nullptr)},
                        {"bonusStatus", bonusStatus_ ? *bonusStatus_ : Json(nullptr)}});
}

QCoro::Task<Json> ApiService::loadAuthenticatedDataBody(bool fastStartup) {
  // QCoro tasks start when they are created, so both requests are under way before the first is
  // awaited.
  auto membershipAsked = MemberApi(client_).fetchMembership(fastStartup);
  auto bonusesAsked = BonusApi(client_).fetchBonuses(fastStartup);
  ApiResponse<Membership> membership = co_await membershipAsked;
  ApiResponse<std::vector<Bonus>> bonuses = co_await bonusesAsked;

  // Checked before anything is stored: if one answer is limited and a cache exists, the old pair
  // is returned and the other answer is not used. Without a cache the code goes on and keeps
  // whichever half succeeded.
  if ((membership.isRateLimited() || bonuses.isRateLimited()) &&
      (membershipResult_ || bonusStatus_)) {
    co_return result(429, QStringLiteral("Rate limit exceeded. Using cached data."),
                     Json{{"membership", membershipResult_ ? *membershipResult_ : Json(nullptr)},
                          {"bonusStatus", bonusStatus_ ? *bonusStatus_ : Json(nullptr)}});
  }
  if (membership.code == 0) {
    membershipResult_ =
        result(0, membership.message, membership.data ? membership.data->toJson() : Json(nullptr));
  }
  // A success without data is stored as an empty list; a failure leaves the earlier bonuses as
  // they are.
  if (bonuses.code == 0) {
    Json list = Json::array();
    if (bonuses.data)
      for (const Bonus& b : *bonuses.data) list.push_back(b.toJson());
    bonusStatus_ = result(0, bonuses.message, Json{{"bonuses", std::move(list)}});
    if (storage_) storage_->writeString(sessionKeys::kUserBonusStatus, qtext(bonusStatus_->dump()));
    bonusStatusLoadedAt_ = nowMicros();
  }
  // Both halves are needed. With membership 0 and bonuses 500 the answer is still code 0, but this
  // load does not mark the caches fresh.
  if (membership.code == 0 && bonuses.code == 0) {
    authDataLoaded_ = true;
    markCachesFresh();
  }
  // Nothing was loaded: say so rather than report a success.
  if (membership.code != 0 && bonuses.code != 0) {
    // The membership's message goes first and the bonuses' stands in when it is blank; the code is
    // the membership's in either case.
    const QString why =
        membership.message.trimmed().isEmpty() ? bonuses.message : membership.message;
    co_return Json{
        {"code", membership.code},
        {"message", text(why.trimmed().isEmpty()
                             ? QStringLiteral("Failed to load authenticated data")
                             : QStringLiteral("Failed to load authenticated data: ") + why)}};
  }
  co_return Json{{"code", 0}, {"message", "Authenticated data loaded"}};
}

}  // namespace velmora::api
