// The session of the API service: restore at start, save, clear, the current-device marks, the
// cache freshness stamp and logout.
#include <QDebug>

#include "app/api/service/api_service.h"
#include "app/api/service/request_classes.h"
#include "app/api/service/service_util.h"
#include "app/api/service/session_prompt_hook.h"
#include "app/common/time/clock.h"

// Keeps the user, token, device id and device list of a session in step between memory, the
// key-value store, the optional secret store and the API client. A restore picks a store, reads
// the token and adopts the saved user only if that token fits the one in memory. Saving and
// clearing move the same values the other way, and logout tries to revoke the session on the
// server before ending it locally. Many steps are coroutines that suspend at co_await, so members
// can change between two steps.
Q_LOGGING_CATEGORY(lcApiService, "ApiService")

namespace velmora::api {

using namespace service;

namespace {
common::KeyValueStore* gDefaultPreferences = nullptr;
common::SecretStore* gDefaultSecrets = nullptr;

// 300,000,000 microseconds is 300 seconds, or five minutes; it is compared with nowMicros(), while
// the token timestamp is kept in milliseconds.
constexpr int64_t kCacheFreshMicros = 300'000'000;
constexpr int64_t kLogoutRevocationMs = 5'000;
}  // namespace

ApiService::ApiService(ApiClient& client, common::KeyValueStore* preferences,
                       common::SecretStore* secrets, QObject* parent)
    : QObject(parent), client_(client), configuredPreferences_(preferences), secrets_(secrets) {}

ApiService::~ApiService() {
  // The client outlives this service (tests make several); its callback must not point here.
  client_.setUnauthorizedCallback({});
}

ApiService& ApiService::instance() {
  // The default stores are read once, when the first call builds the service, so
  // setDefaultStores() must run before that; later changes don't reach this instance. The object
  // is never deleted, so its destructor does not run at exit.
  static ApiService* service =
      new ApiService(ApiClient::instance(), gDefaultPreferences, gDefaultSecrets);
  return *service;
}

void ApiService::setDefaultStores(common::KeyValueStore* preferences,
                                  common::SecretStore* secrets) {
  gDefaultPreferences = preferences;
  gDefaultSecrets = secrets;
}

int64_t ApiService::nowMicros() const { return common::TimeSource::clock().nowMicros(); }

// ---- stored values ----

QCoro::Task<std::optional<QString>> ApiService::readStoredToken() {
  if (secrets_) {
    auto reading = secrets_->read(sessionKeys::kAuthToken);
    co_return co_await reading;
  }
  co_return storage_ ? storage_->getString(sessionKeys::kAuthToken) : std::nullopt;
}

QCoro::Task<> ApiService::writeStoredToken(QString token) {
  if (secrets_) {
    auto writing = secrets_->write(sessionKeys::kAuthToken, token);
    // A failed write throws instead of falling back to the plain preferences, so the token is not
    // silently put in the other store.
    if (!co_await writing) throw std::runtime_error("the session token could not be stored");
    co_return;
  }
  if (storage_) storage_->writeString(sessionKeys::kAuthToken, token);
}

QCoro::Task<> ApiService::removeStoredToken() {
  if (secrets_) {
    auto removing = secrets_->remove(sessionKeys::kAuthToken);
    if (!co_await removing) throw std::runtime_error("the session token could not be removed");
  }
  // Also where a build without a secret store kept it.
  if (storage_ && storage_->containsKey(sessionKeys::kAuthToken))
    storage_->erase(sessionKeys::kAuthToken);
}

void ApiService::removeKey(const QString& key) {
  if (storage_) storage_->erase(key);
}

// Marks the user as not restored; restoreSession() therefore assigns currentUser_ directly and
// sets the flag itself. No signal is sent here, that is left to publishUser().
void ApiService::setCurrentUser(std::optional<Json> user) {
  currentUser_ = std::move(user);
  currentIsRestored_ = false;
}

void ApiService::publishUser() { emit userChanged(currentUser_ ? *currentUser_ : Json(nullptr)); }

// ---- restore ----

QCoro::Task<> ApiService::restoreFromStorage() {
  storage_ = configuredPreferences_ ? configuredPreferences_ : client_.preferences();
  auto preparing = client_.prepareDiscovery();
  co_await preparing;
  // Second attempt, for the case where the client had no preferences to offer until discovery was
  // prepared.
  if (!storage_) storage_ = client_.preferences();
  client_.applyRoomId();
  client_.setUnauthorizedCallback([this] { onUnauthorized(); });

  std::optional<QString> storedToken;
  if (storage_) {
    auto reading = readStoredToken();
    storedToken = co_await reading;
  }
  restoreSession(storedToken);

  if (!storage_) co_return;
  if (auto saved = storage_->getString(sessionKeys::kUserDevices)) {
    std::optional<Json> list = decode(*saved);
    // The list is taken whole or not at all: one entry that isn't an object rejects it and leaves
    // devices_ as it was. An empty array passes and is announced.
    if (list && list->is_array() &&
        std::all_of(list->begin(), list->end(), [](const Json& d) { return d.is_object(); })) {
      devices_ = std::move(*list);
      emit devicesChanged(devices_);
    }
  }
  if (auto saved = storage_->getString(sessionKeys::kUserBonusStatus)) {
    std::optional<Json> status = decode(*saved);
    if (status && status->is_object()) bonusStatus_ = std::move(*status);
  }
}

// Adopts the saved user only when a non-empty token and a decodable user object are both stored. A
// user already in memory wins, and nothing is changed in that case.
void ApiService::restoreSession(const std::optional<QString>& storedToken) {
  if (!storage_ || currentUser_) return;
  const std::optional<QString> userText = storage_->getString(sessionKeys::kCurrentUser);
  if (!storedToken || storedToken->isEmpty() || !userText) return;
  std::optional<Json> user = decode(*userText);
  if (!user || !user->is_object()) return;
  if (!token_) token_ = storedToken;
  // A different token in memory belongs to another session, so the saved user must not be paired
  // with it.
  if (token_ != storedToken) return;
  if (!currentDeviceId_) currentDeviceId_ = storage_->getString(sessionKeys::kCurrentDeviceId);
  currentUser_ = std::move(*user);
  currentIsRestored_ = true;
  sessionRestored_ = true;
  applyTokenToClient();
}

// Fills in only what memory lacks, so a live token or device id is not overwritten by a stored
// one. Unlike restoreSession(), it leaves the user alone and does not pass the token to the
// client; the caller does that.
QCoro::Task<> ApiService::loadStoredSession() {
  if (!storage_) co_return;
  if (!token_) {
    auto reading = readStoredToken();
    token_ = co_await reading;
  }
  if (!currentDeviceId_) currentDeviceId_ = storage_->getString(sessionKeys::kCurrentDeviceId);
  markCurrentDevice();
}

// Values absent from memory are skipped, not erased, so an older stored value stays until
// clearStoredSession() removes it.
QCoro::Task<> ApiService::saveSession() {
  if (!storage_) co_return;
  if (currentUser_) storage_->writeString(sessionKeys::kCurrentUser, qtext(currentUser_->dump()));
  if (token_) {
    auto writing = writeStoredToken(*token_);
    co_await writing;
    // Reached only once the token is written, because a failed write throws; the timestamp thus
    // never describes a token that wasn't stored.
    storage_->writeInt(sessionKeys::kAuthTokenTimestamp, common::TimeSource::clock().nowMillis());
  }
  if (currentDeviceId_) storage_->writeString(sessionKeys::kCurrentDeviceId, *currentDeviceId_);
}

QCoro::Task<> ApiService::clearStoredSession() {
  if (storage_) {
    storage_->erase(sessionKeys::kCurrentUser);
    auto removing = removeStoredToken();
    co_await removing;
    storage_->erase(sessionKeys::kCurrentDeviceId);
    storage_->erase(sessionKeys::kUserDevices);
    storage_->erase(sessionKeys::kUserBonusStatus);
    storage_->erase(sessionKeys::kAuthTokenTimestamp);
  }
  bonusStatus_.reset();
}

void ApiService::applyTokenToClient() { client_.setToken(token_); }

// Rebuilds the list with a fresh is_current on each device, dropping entries that aren't objects.
// Ids are compared as text, and with no current device id every entry gets false.
void ApiService::markCurrentDevice() {
  Json marked = Json::array();
  for (const Json& device : devices_) {
    if (!device.is_object()) continue;
    Json copy = device;
    bool current = false;
    if (currentDeviceId_) {
      if (const Json* id = rules::at(device, "id"))
        current = rules::textForm(*id) == *currentDeviceId_;
    }
    copy["is_current"] = current;
    marked.push_back(std::move(copy));
  }
  devices_ = std::move(marked);
}

// ---- cache freshness ----

void ApiService::markCachesFresh() { cacheStamp_ = nowMicros(); }

bool ApiService::cachesFresh() const {
  // The comparison is strict: a stamp 299 seconds old is fresh, one exactly 300 seconds old is
  // not. Without a stamp the caches count as stale.
  return cacheStamp_ && nowMicros() - *cacheStamp_ < kCacheFreshMicros;
}

void ApiService::clearResourceCaches() {
  referralCodeResult_.reset();
  downlineResult_.reset();
  commissionStatsResult_.reset();
  commissionHistoryResult_.reset();
  membershipResult_.reset();
  bonusStatus_.reset();
  authDataLoaded_ = false;
  cacheStamp_.reset();
}

bool ApiService::isGuest() const {
  if (!currentUser_ || !currentUser_->is_object()) return false;
  const Json* status = rules::at(*currentUser_, "status");
  return status && status->is_string() && status->get<std::string>() == "guest";
}

void ApiService::onUnauthorized() {
  if (const auto& hook = sessionPromptHook()) hook();
}

// ---- end of a session ----

QCoro::Task<> ApiService::endSession(bool announceUser) {
  // Memory and the client's token are cleared before the first suspension, so code that runs while
  // the stores are being erased already sees no session. The signals follow the erasing.
  setCurrentUser(std::nullopt);
  token_.reset();
  currentDeviceId_.reset();
  sessionRestored_ = false;
  applyTokenToClient();
  devices_ = Json::array();
  orders_ = Json::array();
  clearResourceCaches();
  auto clearing = clearStoredSession();
  co_await clearing;
  if (announceUser) emit userChanged(Json(nullptr));
  emit devicesChanged(devices_);
  emit ordersChanged(orders_);
  emit sessionEnded();
}

// ---- logout ----

QCoro::Task<Json> ApiService::logout(bool localOnly) {
  if (!localOnly) {
    // The token may exist only in the store; it has to be loaded and handed to the client before
    // the removal request is made.
    auto loading = loadStoredSession();
    co_await loading;
    applyTokenToClient();
  }

  QString serial;
  if (deviceInfo_ && deviceInfo_->is_object()) {
    if (const Json* v = rules::at(*deviceInfo_, "serial")) serial = rules::textForm(*v).trimmed();
  }
  // The serial from the device info comes first; the current device id stands in when that is
  // missing or blank.
  if (serial.isEmpty() && currentDeviceId_) serial = *currentDeviceId_;

  // Stays true when no revocation is attempted, so a local-only logout reports "Logout
  // successful".
  bool clean = true;
  std::optional<QString> reason;
  if (!localOnly && !serial.isEmpty() && token_) {
    // The revocation is not cancelled when the wait ends: it runs on, its late answer dropped.
    std::optional<ApiResponse<Json>> answer;
    try {
      auto removing = common::withTimeout(DeviceApi(client_).remove(serial), kLogoutRevocationMs);
      answer = co_await removing;
    } catch (...) {
      // An exception leaves no answer and lands in the last branch below, so a failed request
      // doesn't stop the local logout.
      answer.reset();
    }
    if (answer && answer->code == 0) {
      clean = true;
    } else if (answer) {
      clean = false;
      const QString message = answer->message.trimmed();
      if (!message.isEmpty()) reason = answer->message;
    } else {
      qCDebug(lcApiService).noquote() << "[ApiService] Remote logout cleanup failed";
      clean = false;
      reason = QStringLiteral("Server session could not be revoked");
    }
  }

  auto ending = endSession(true);
  co_await ending;

  // The result code is 0 even if the server refused. For example, a non-zero answer with the
  // message "Device busy" gives "Logged out locally; Device busy"; a blank message leaves reason
  // unset and the fallback text is used.
  const QString message =
      clean ? QStringLiteral("Logout successful")
            : QStringLiteral("Logged out locally; ") +
                  reason.value_or(QStringLiteral("server session could not be revoked"));
  co_return result(0, message);
}

}  // namespace velmora::api
