/*
 * Lets equal bootstrap requests share one answer and holds requests at a gate during start-up.
 * Method, path and body become a key; a pending entry is stored under it, later callers find it
 * and wait on its signal, and completing or releasing it wakes them. Entries lapse by age, by a
 * token change for user-scoped keys, or by a write. Opening the window clears everything and arms
 * a new gate; closing the window or reaching the deadline ends the wait.
 */
#include "app/api/startup_window.h"

#include "app/common/time/clock.h"

namespace velmora::api {

namespace {
constexpr int64_t kFreshMicros = 30'000'000;
constexpr int64_t kGateMs = 60'000;

int64_t nowMicros() { return common::TimeSource::clock().nowMicros(); }
}  // namespace

const std::array<SharedKey, 7>& bootstrapSectionNames() {
  static const std::array<SharedKey, 7> keys = {{
      {"GET /ed25519.pub", "ed25519_pub", false},
      {"POST /user", "user", true},
      {"GET /member", "member", true},
      {"GET /bonus", "bonus", true},
      {"GET /notices/unread-count", "notices_unread", true},
      {"POST /public/product", "product", false},
      {"GET /public/server", "server", false},
  }};
  return keys;
}

StartupWindow::StartupWindow(TextSource token, TextSource baseUrl)
    : token_(std::move(token)), baseUrl_(std::move(baseUrl)) {}

// Only a fixed key with no body or an empty object is shareable: "post" with "/user" and {} gives
// "POST /user", while [] or a path with a query gives nothing.
std::optional<QString> StartupWindow::cacheKeyFor(const QString& method, const QString& path,
                                                  const std::optional<Json>& body) {
  if (body && !(body->is_object() && body->empty())) return std::nullopt;
  const QString key = method.toUpper() + QLatin1Char(' ') + path;
  for (const SharedKey& k : bootstrapSectionNames())
    if (key == QLatin1String(k.key)) return key;
  return std::nullopt;
}

bool StartupWindow::isUserScoped(const QString& key) {
  for (const SharedKey& k : bootstrapSectionNames())
    if (key == QLatin1String(k.key)) return k.userScoped;
  return false;
}

QString StartupWindow::sectionOf(const QString& key) {
  for (const SharedKey& k : bootstrapSectionNames())
    if (key == QLatin1String(k.key)) return QLatin1String(k.section);
  return {};
}

SharedEntry StartupWindow::findSharedResponse(const QString& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  SharedEntry entry = it.value();
  // Age counts from creation, so time spent pending uses it up; exactly 30 seconds is still fresh.
  bool fresh = nowMicros() - entry->startedAtMicros <= kFreshMicros;
  if (fresh && isUserScoped(key)) fresh = entry->token == token_();
  if (!fresh) {
    entries_.erase(it);
    return nullptr;
  }
  return entry;
}

SharedEntry StartupWindow::create(const QString& key, const std::optional<QString>& token) {
  auto entry = std::make_shared<SharedResponse>();
  entry->key = key;
  entry->token = token;
  entry->startedAtMicros = nowMicros();
  entries_.insert(key, entry);
  return entry;
}

QCoro::Task<std::optional<Json>> SharedResponse::waitFor(int64_t ms) const {
  auto future = done.future();
  auto waiting = future.waitFor(ms);
  co_await waiting;
  std::optional<Json> copy;
  // The wait ends on timeout too, so completion is checked before the body is read.
  if (done.isCompleted()) copy = body;
  co_return copy;
}

void StartupWindow::completeShared(const SharedEntry& entry, std::optional<Json> body) {
  if (!entry || entry->done.isCompleted()) return;
  // The body goes in before the signal, or a woken waiter could read none.
  entry->body = std::move(body);
  entry->done.complete(true);
}

bool StartupWindow::isCompleted(const SharedEntry& entry) {
  return entry && entry->done.isCompleted();
}

// Does nothing once the entry has completed, so a success stays stored. A pending one wakes its
// waiters with no body, and while the window is open the current base URL is remembered as failed
// for its key.
void StartupWindow::releaseSharedResponse(const SharedEntry& entry) {
  if (!entry || entry->done.isCompleted()) return;
  completeShared(entry, std::nullopt);
  if (open_) {
    if (auto base = baseUrl_()) failureMemory_.insert(entry->key, *base);
  }
  removeIfStored(entry);
}

void StartupWindow::removeIfStored(const SharedEntry& entry) {
  if (!entry) return;
  auto it = entries_.find(entry->key);
  // Compares identity, since a newer entry may have taken the key.
  if (it != entries_.end() && it.value() == entry) entries_.erase(it);
}

void StartupWindow::openStartupWindow() {
  clearAllResponses();
  open_ = true;
  // Waiters of an earlier opening are let go before their gate is replaced.
  if (gate_) gate_->complete(true);
  gate_.emplace();
  gateDeadlineMicros_ = nowMicros() + kGateMs * 1000;
}

void StartupWindow::releaseStartupWaiters() {
  if (gate_) gate_->complete(true);
}

void StartupWindow::closeStartupWindow() {
  open_ = false;
  releaseStartupWaiters();
}

QCoro::Task<> StartupWindow::awaitStartupGate() {
  if (!open_ || !gate_ || gate_->isCompleted()) co_return;
  int64_t waitMs = kGateMs;
  // Waiters share one deadline: a request arriving 45 s after opening waits at most 15,000 ms, and
  // one arriving after 60 s goes straight on.
  if (gateDeadlineMicros_) waitMs = std::min(kGateMs, (*gateDeadlineMicros_ - nowMicros()) / 1000);
  if (waitMs <= 0) co_return;
  auto future = gate_->future();
  auto waiting = future.waitFor(waitMs);
  co_await waiting;
}

void StartupWindow::invalidateAfterWrite(const QString& method) {
  if (method.toUpper() == QLatin1String("GET")) return;
  if (!open_ && entries_.isEmpty()) return;
  open_ = false;
  clearUserScopedResponses();
}

void StartupWindow::clearUserScopedResponses() {
  for (const SharedKey& k : bootstrapSectionNames())
    if (k.userScoped) entries_.remove(QLatin1String(k.key));
  ++generation_;
}

void StartupWindow::clearAllResponses() {
  entries_.clear();
  failureMemory_.clear();
  ++generation_;
}

void StartupWindow::storeDeliveredSection(const QString& key, const std::optional<QString>& token,
                                          const Json& body) {
  auto entry = std::make_shared<SharedResponse>();
  entry->key = key;
  entry->token = token;
  entry->startedAtMicros = nowMicros();
  completeShared(entry, body);
  entries_.insert(key, entry);
}

bool StartupWindow::failedOnCurrentEndpoint(const QString& key) const {
  auto it = failureMemory_.constFind(key);
  if (it == failureMemory_.constEnd()) return false;
  // A failure counts only while the base URL is unchanged; with no base URL the answer is false.
  const auto base = baseUrl_();
  return base && *base == it.value();
}

}  // namespace velmora::api
