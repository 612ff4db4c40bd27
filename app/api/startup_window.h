// Shared start-up responses: for seven fixed requests the first one sends and every equal request
// made while it is pending, or within 30 seconds after it succeeded, receives the same body. While
// the start-up window is open, requests for these keys wait at a gate until the endpoint is
// settled, so that they join the bootstrap's answers instead of racing it.
#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "app/api/api_response.h"
#include "app/common/async/shared_future.h"

namespace velmora::api {

struct SharedKey {
  const char* key;      // upper-cased method, a blank, the path
  const char* section;  // its name in the bootstrap request and answer
  bool userScoped;      // belongs to the signed-in user: shared only under the same token
};

// In their fixed order.
const std::array<SharedKey, 7>& bootstrapSectionNames();
inline const QString kKeyDocumentKey = QStringLiteral("GET /ed25519.pub");

struct SharedResponse {
  QString key;
  std::optional<QString> token;
  int64_t startedAtMicros = 0;
  // Completed once; then `body` holds the answer, or nothing when the request failed. The body
  // lives beside the signal so that any number of waiters can read it.
  common::Completer<bool> done;
  std::optional<Json> body;

  // The body (a copy), or nothing when the request failed or `ms` passed first.
  QCoro::Task<std::optional<Json>> waitFor(int64_t ms) const;
};
using SharedEntry = std::shared_ptr<SharedResponse>;

class StartupWindow {
 public:
  using TextSource = std::function<std::optional<QString>()>;
  // `token` is the client's current token; `baseUrl` the network manager's base URL.
  StartupWindow(TextSource token, TextSource baseUrl);

  static std::optional<QString> cacheKeyFor(const QString& method, const QString& path,
                                            const std::optional<Json>& body);
  static bool isUserScoped(const QString& key);
  static QString sectionOf(const QString& key);

  // The fresh entry of the key (removing a stale one on the way), or null.
  SharedEntry findSharedResponse(const QString& key);
  // A new pending entry, stored under its key.
  SharedEntry create(const QString& key, const std::optional<QString>& token);
  static void completeShared(const SharedEntry& entry, std::optional<Json> body);
  static bool isCompleted(const SharedEntry& entry);
  void releaseSharedResponse(const SharedEntry& entry);
  // Removes the entry when it is still the one stored under its key.
  void removeIfStored(const SharedEntry& entry);

  void openStartupWindow();
  void releaseStartupWaiters();
  void closeStartupWindow();
  QCoro::Task<> awaitStartupGate();
  void invalidateAfterWrite(const QString& method);
  void clearUserScopedResponses();
  void clearAllResponses();
  void storeDeliveredSection(const QString& key, const std::optional<QString>& token,
                             const Json& body);

  // Whether the failure memory holds, for the key, the endpoint that is current now.
  bool failedOnCurrentEndpoint(const QString& key) const;

  bool isOpen() const { return open_; }
  bool gatePending() const { return gate_ && !gate_->isCompleted(); }
  int userScopeGeneration() const { return generation_; }
  int64_t joinTimeoutMs() const { return joinTimeoutMs_; }
  void setJoinTimeoutMs(int64_t ms) { joinTimeoutMs_ = ms; }
  int size() const { return static_cast<int>(entries_.size()); }
  bool contains(const QString& key) const { return entries_.contains(key); }

 private:
  TextSource token_;
  TextSource baseUrl_;
  QHash<QString, SharedEntry> entries_;
  QHash<QString, QString> failureMemory_;
  bool open_ = false;
  std::optional<common::Completer<bool>> gate_;
  std::optional<int64_t> gateDeadlineMicros_;
  int64_t joinTimeoutMs_ = 18'000;
  int generation_ = 0;
};

}  // namespace velmora::api
