// The seed-pool half of the network manager: pool sources, persistence and refresh, the
// compiled-in fallbacks and verification in priority order.
#include <QCoreApplication>
#include <QUrl>

#include "app/api/network_manager.h"
#include "app/api/shared_http_client.h"
#include "app/common/async/spawn.h"

namespace velmora::api {

namespace {

// The waiter resumes from the event loop, not inside the fetch or check that decided: that
// coroutine still has its own frame to leave.
template <typename T>
void completeLater(common::Completer<T> done, T value) {
  common::postToMainThread([done, value]() mutable { done.complete(std::move(value)); });
}

constexpr int64_t kFetchTimeoutMs = 10'000;
// How long a result from a lower-priority source waits for the sources above it that are still
// running.
constexpr int64_t kGraceMs = 2'000;
constexpr int64_t kRefreshDelayMs = 10'000;

}  // namespace

// State shared by the parallel downloads of one fetchSeedPool call. Each fetchPoolSource coroutine
// holds a shared_ptr to it, so downloads still running after the decision can record their outcome
// here. The position in sources is the priority, with index 0 the most preferred.
struct NetworkManager::PoolFetch {
  struct Source {
    QString url;
    QString name;
    bool trusted = false;
    bool running = true;
    // Set only for a 200 answer whose body passes isSeedPoolBody; empty with running false means
    // the source failed.
    std::optional<QString> result;
  };
  std::vector<Source> sources;
  bool decided = false;
  bool graceFired = false;
  std::unique_ptr<common::Timer> grace;
  common::Completer<std::optional<int>> done;
};

// State shared by the checks of one verifyInPriorityOrder call. answers runs parallel to
// candidates, and an entry is empty while unanswered, then true or false.
struct NetworkManager::Verification {
  std::vector<SeedCandidate> candidates;
  std::vector<std::optional<bool>> answers;
  bool decided = false;
  common::Completer<std::optional<int>> done;
};

// ---- seeds ----

std::vector<SeedCandidate> NetworkManager::decodeSeeds(const QStringList& seeds) {
  std::vector<SeedCandidate> out;
  for (const QString& seed : seeds) {
    if (auto url = endpointFromSeed(seed, settings_))
      out.push_back({seed, *url});
    else
      log(QStringLiteral("[Step 6/7] Skipping undecodable seed"));
  }
  return out;
}

std::vector<SeedCandidate> NetworkManager::compiledInCandidates() const {
  std::vector<SeedCandidate> out;
  for (const QString& seed : settings_.fallbackSeeds)
    if (auto url = endpointFromSeed(seed, settings_)) out.push_back({seed, *url});
  return out;
}

// ---- verification in priority order ----

QCoro::Task<std::optional<SeedCandidate>> NetworkManager::verifyInPriorityOrder(
    std::vector<SeedCandidate> candidates) {
  // With no candidates no check would ever reach decideVerification, and the wait below would not
  // end.
  if (candidates.empty()) co_return std::nullopt;
  auto v = std::make_shared<Verification>();
  v->candidates = std::move(candidates);
  // Every slot exists, empty, before the first check starts, so decideVerification can tell that
  // other candidates are still open instead of taking a short list for a finished one.
  v->answers.resize(v->candidates.size());
  for (int i = 0; i < static_cast<int>(v->candidates.size()); ++i)
    common::spawn(verifyCandidate(v, i), QStringLiteral("[Step 7/7] verification"));
  auto future = v->done.future();
  auto waiting = future.wait();
  const std::optional<int> winner = co_await waiting;
  if (!winner) co_return std::nullopt;
  const SeedCandidate chosen = v->candidates[static_cast<size_t>(*winner)];
  co_return chosen;
}

QCoro::Task<> NetworkManager::verifyCandidate(std::shared_ptr<Verification> v, int index) {
  common::ScopedCount busy(pending_);
  const SeedCandidate candidate = v->candidates[static_cast<size_t>(index)];
  auto verifying = verifyEndpoint(candidate.baseUrl);
  const bool ok = co_await verifying;
  log(QStringLiteral("[Step 7/7] ") + candidate.seed + QStringLiteral(" -> ") +
      (ok ? QStringLiteral("verified") : QStringLiteral("failed")));
  v->answers[static_cast<size_t>(index)] = ok;
  decideVerification(v);
}

// Picks the first verified candidate in list order, not the first to answer. With answers false,
// empty, true the scan stops at index 1 and waits. If index 1 then fails, index 2 wins; if it
// verifies, index 1 wins whatever stands below it. When all are false the result is empty.
void NetworkManager::decideVerification(const std::shared_ptr<Verification>& v) {
  if (v->decided) return;
  for (size_t i = 0; i < v->answers.size(); ++i) {
    if (!v->answers[i]) return;  // a candidate above is still unanswered
    if (*v->answers[i]) {
      v->decided = true;
      completeLater(v->done, std::optional<int>(static_cast<int>(i)));
      return;
    }
  }
  v->decided = true;
  completeLater(v->done, std::optional<int>());
}

// ---- fetching the pool ----

QString NetworkManager::rawUrl() const {
  return QStringLiteral("https://") + settings_.codeHostRawHost + QLatin1Char('/') +
         codeHostOrg_.value_or(QString()) + QLatin1Char('/') + codeHostRepo_.value_or(QString()) +
         QLatin1Char('/') + codeHostBranch_.value_or(QString()) + QLatin1Char('/') +
         codeHostFile_.value_or(QString());
}

// Replaces all four together: one missing part makes fetchSeedPool call this, and a partly filled
// set must not end up mixed with compiled-in parts.
void NetworkManager::setCompiledInCoordinates() {
  codeHostOrg_ = settings_.codeHostOrg;
  codeHostRepo_ = settings_.codeHostRepo;
  codeHostBranch_ = settings_.codeHostBranch;
  codeHostFile_ = settings_.codeHostFile;
}

// Tries all sources at once and returns the display name of the winner, or nothing when all
// failed. The body itself is left by decidePool in fetchedPool_, with its trust in
// fetchedPoolTrusted_; a run without a winner leaves both as they were.
QCoro::Task<std::optional<QString>> NetworkManager::fetchSeedPool() {
  auto missing = [](const std::optional<QString>& v) { return !v || v->isEmpty(); };
  if (missing(codeHostOrg_) || missing(codeHostRepo_) || missing(codeHostBranch_) ||
      missing(codeHostFile_)) {
    log(QStringLiteral("[Step 5/7] No coordinates from ") +
        settings_.shortLinkServiceName.toLower() +
        QStringLiteral(", using compiled-in GitHub coordinates"));
    setCompiledInCoordinates();
  }
  const QString service = settings_.shortLinkServiceName.toLower();
  const QString raw = rawUrl();
  auto fetch = std::make_shared<PoolFetch>();
  // The order of the add calls sets the priority. With an untrusted redirect and two mirrors it
  // is: compiled-in raw address 0, jsDelivr 1, redirect target 2, mirrors 3 and 4.
  auto add = [&fetch](QString url, QString name, bool trusted) {
    PoolFetch::Source source;
    source.url = std::move(url);
    source.name = std::move(name);
    source.trusted = trusted;
    fetch->sources.push_back(std::move(source));
  };
  const bool hasLocation = shortLinkLocation_ && !shortLinkLocation_->isEmpty();
  const bool trustedLocation = hasLocation && isTrustedShortLinkLocation(*shortLinkLocation_);
  // The short link only stands for the code host when it points there over https; anywhere else
  // its target is just another untrusted mirror for this run.
  if (trustedLocation)
    add(*shortLinkLocation_, QStringLiteral("GitHub Raw (") + service + QLatin1Char(')'), true);
  else
    add(raw, QStringLiteral("GitHub Raw (compiled-in)"), true);
  add(settings_.poolCdnBase + QStringLiteral("/gh/") + *codeHostOrg_ + QLatin1Char('/') +
          *codeHostRepo_ + QLatin1Char('@') + *codeHostBranch_ + QLatin1Char('/') + *codeHostFile_,
      QStringLiteral("jsDelivr"), true);
  if (hasLocation && !trustedLocation)
    add(*shortLinkLocation_, QStringLiteral("Redirect target (") + service + QLatin1Char(')'),
        false);
  // Mirrors take the full raw address, scheme included, after their own base. They count as
  // untrusted, so their pool serves the current run but is not persisted.
  for (const QString& base : settings_.mirrorBases)
    add(base + QLatin1Char('/') + raw, mirrorDisplayName(QUrl(base).host(), settings_), false);

  for (const auto& s : fetch->sources)
    log(QStringLiteral("[Step 5/7] Trying [") + s.name + QStringLiteral("]: ") + s.url);
  // The list is complete before the first fetch starts: a fast failure would otherwise be judged
  // on a partial list, and growing the vector would move entries that running fetches use.
  for (int i = 0; i < static_cast<int>(fetch->sources.size()); ++i)
    common::spawn(fetchPoolSource(fetch, i), QStringLiteral("[Step 5/7] fetch"));
  auto future = fetch->done.future();
  auto waiting = future.wait();
  const std::optional<int> winner = co_await waiting;
  if (!winner) co_return std::nullopt;
  const QString name = fetch->sources[static_cast<size_t>(*winner)].name;
  co_return name;
}

QCoro::Task<> NetworkManager::fetchPoolSource(std::shared_ptr<PoolFetch> fetch, int index) {
  common::ScopedCount busy(pending_);
  const QString url = fetch->sources[static_cast<size_t>(index)].url;
  const QString name = fetch->sources[static_cast<size_t>(index)].name;
  auto getting = plainGet(url, kFetchTimeoutMs);
  HttpResult result = co_await getting;
  auto& source = fetch->sources[static_cast<size_t>(index)];
  if (const auto* error = std::get_if<HttpError>(&result)) {
    log(QStringLiteral("[Step 5/7] FAILED [") + name + QStringLiteral("] - Error: ") +
        error->message);
  } else {
    const auto& response = std::get<HttpResponse>(result);
    const QString body = QString::fromUtf8(response.body);
    if (response.status == 200 && isSeedPoolBody(body)) {
      source.result = body.trimmed();
    } else {
      log(QStringLiteral("[Step 5/7] FAILED [") + name + QStringLiteral("] - Status: ") +
          QString::number(response.status) +
          (response.status == 200 ? QStringLiteral(" (body is not a seed pool)") : QString()));
    }
  }
  // Cleared on success and failure alike, and before deciding. A source left marked as running
  // would hold back lower results until the grace time ends, and with no result at all the wait
  // would go on.
  source.running = false;
  decidePool(fetch);
}

// Runs after each source ends and when the grace time is over. The best result wins at once if
// nothing above it is still running. If source 1 has a body while source 0 runs, the timer starts:
// source 0 wins if it delivers within 2,000 ms, and source 1 wins as soon as source 0 fails or the
// timer fires.
void NetworkManager::decidePool(const std::shared_ptr<PoolFetch>& fetch) {
  if (fetch->decided) return;
  int first = -1;
  bool runningBefore = false;
  // Stops at the first result, so runningBefore then speaks only of better sources; without any
  // result it covers the whole list.
  for (size_t i = 0; i < fetch->sources.size(); ++i) {
    if (fetch->sources[i].result) {
      first = static_cast<int>(i);
      break;
    }
    if (fetch->sources[i].running) runningBefore = true;
  }
  if (first < 0) {
    if (runningBefore) return;  // every source before the end is still running: wait
    fetch->decided = true;
    if (fetch->grace) fetch->grace->stop();
    completeLater(fetch->done, std::optional<int>());
    return;
  }
  // After the grace time the winner is the best result present at that moment, which need not be
  // the one that started the timer.
  if (!runningBefore || fetch->graceFired) {
    fetch->decided = true;
    if (fetch->grace) fetch->grace->stop();
    const auto& winner = fetch->sources[static_cast<size_t>(first)];
    fetchedPool_ = winner.result;
    fetchedPoolTrusted_ = winner.trusted;
    log(QStringLiteral("[Step 5/7] SUCCESS via [") + winner.name + QLatin1Char(']'));
    completeLater(fetch->done, std::optional<int>(first));
    return;
  }
  // Started once, by the first result that has to wait; later results do not extend it.
  if (!fetch->grace) {
    fetch->grace = common::TimeSource::timers().createTimer();
    fetch->grace->setSingleShot(true);
    // The timer belongs to the PoolFetch, so a shared_ptr in its own slot would keep the two alive
    // as a cycle.
    std::weak_ptr<PoolFetch> weak = fetch;
    connect(fetch->grace.get(), &common::Timer::timeout, this, [this, weak] {
      if (auto f = weak.lock()) {
        f->graceFired = true;
        decidePool(f);
      }
    });
    fetch->grace->start(kGraceMs);
  }
}

// ---- persistence and background refresh ----

QCoro::Task<bool> NetworkManager::persistSeedPool(std::optional<QString> body, bool trusted,
                                                  bool stamp) {
  try {
    // The time is written before the body is judged, so an attempt that brought nothing usable
    // also counts for the age check in scheduleSeedPoolRefresh.
    if (stamp && preferences_)
      preferences_->writeInt(prefs::kSeedPoolRefreshedAt, common::TimeSource::clock().nowMillis());
    if (!body || !isSeedPoolBody(*body)) co_return false;
    if (!trusted) {
      log(QStringLiteral("[Seed pool] Third-party mirror body - used for this run only"));
      co_return false;
    }
    const auto normalised = normaliseSeedPool(*body);
    if (!normalised) co_return false;
    if (!preferences_) co_return false;
    preferences_->writeString(prefs::kSeedPoolCache, *normalised);
    co_return true;
  } catch (const std::exception& e) {
    log(QStringLiteral("[Seed pool] Could not persist the pool: ") + textOf(e));
  }
  co_return false;
}

QCoro::Task<> NetworkManager::persistInBackground(std::optional<QString> body, bool trusted,
                                                  bool stamp) {
  common::ScopedCount busy(pending_);
  auto persisting = persistSeedPool(std::move(body), trusted, stamp);
  co_await persisting;
}

void NetworkManager::scheduleSeedPoolRefresh() {
  if (poolRefreshTimer_) return;
  const qint64 stamp =
      preferences_ ? preferences_->getInt(prefs::kSeedPoolRefreshedAt).value_or(0) : 0;
  const qint64 age = common::TimeSource::clock().nowMillis() - stamp;
  // A missing stamp reads as 0 and counts as due. A negative age, from a clock set back since the
  // last refresh, is also due; otherwise a stamp in the future would block refreshes until the
  // clock caught up.
  if (stamp > 0 && age >= 0 && age < kBootstrapMemoryMs) {
    log(QStringLiteral("[Seed pool] Last refresh %1 h ago - not due")
            .arg(static_cast<double>(age) / 3'600'000.0, 0, 'f', 1));
    return;
  }
  poolRefreshTimer_ = common::TimeSource::timers().createTimer();
  poolRefreshTimer_->setSingleShot(true);
  connect(poolRefreshTimer_.get(), &common::Timer::timeout, this, [this] {
    // The timer may be the one whose signal runs right now.
    poolRefreshTimer_.release()->deleteLater();
    common::spawn(refreshSeedPoolInBackground(), QStringLiteral("[Seed pool] refresh"));
  });
  poolRefreshTimer_->start(kRefreshDelayMs);
}

QCoro::Task<> NetworkManager::refreshSeedPoolInBackground() {
  // discoverFromSeeds reads the same fetchedPool_ that this refresh writes, so the refresh gives
  // way to a running discovery.
  if (isDiscovering_) co_return;
  common::ScopedCount busy(pending_);
  std::optional<QString> error;
  try {
    // Stamped at the start, so a refresh that fails later also waits for the full interval before
    // scheduleSeedPoolRefresh finds it due again.
    if (preferences_)
      preferences_->writeInt(prefs::kSeedPoolRefreshedAt, common::TimeSource::clock().nowMillis());
    log(QStringLiteral("[Seed pool] Background refresh (at most once per 24 h)..."));
    auto resolving = resolveShortLink();
    co_await resolving;
    // Discovery may have started while the short link was being resolved, so the test is repeated
    // before the shared pool members change.
    if (isDiscovering_) co_return;
    auto fetching = fetchSeedPool();
    const std::optional<QString> source = co_await fetching;
    if (!source) {
      log(QStringLiteral("[Seed pool] No source answered - keeping the previous copy"));
      co_return;
    }
    auto persisting = persistSeedPool(fetchedPool_, fetchedPoolTrusted_, false);
    const bool written = co_await persisting;
    if (written)
      log(QStringLiteral("[Seed pool] Refreshed via [") + *source + QLatin1Char(']'));
    else
      log(QStringLiteral("[Seed pool] Fetched via [") + *source +
          QStringLiteral("] - not persisted (third-party mirror, or no valid seed)"));
  } catch (const std::exception& e) {
    error = textOf(e);
  }
  if (error) log(QStringLiteral("[Seed pool] Background refresh error: ") + *error);
}

// ---- compiled-in fallbacks ----

void NetworkManager::startPreverification() {
  // The completer stays set after the check has ended, so later calls start nothing and
  // discoverFromSeeds can still wait on it.
  if (fallbackPreverification_) return;
  common::Completer<bool> done;
  fallbackPreverification_ = done;
  common::spawn(runPreverification(done), QStringLiteral("[Fallback] pre-verification"));
}

QCoro::Task<> NetworkManager::runPreverification(common::Completer<bool> done) {
  common::ScopedCount busy(pending_);
  auto verifying = preverifyFallbacks();
  try {
    co_await verifying;
  } catch (...) {
    log(QStringLiteral("[Fallback] Pre-verification error: unknown error"));
  }
  // True means finished, not verified; the verdicts themselves are in fallbackVerdicts_.
  done.complete(true);  // the waiters are released however the check ended
}

QCoro::Task<> NetworkManager::preverifyFallbacks() {
  std::optional<QString> error;
  try {
    const std::vector<SeedCandidate> candidates = compiledInCandidates();
    if (candidates.empty()) {
      log(QStringLiteral("[Fallback] Could not decode any fallback endpoint"));
      co_return;
    }
    log(QStringLiteral("[Fallback] Pre-verifying %1 fallback endpoint(s) in background...")
            .arg(candidates.size()));
    // Each QCoro task starts running when it is created, so the checks overlap; awaiting them in
    // list order then keeps answers[i] matched with candidates[i].
    std::vector<QCoro::Task<bool>> checks;
    for (const auto& c : candidates) checks.push_back(verifyEndpoint(c.baseUrl));
    std::vector<bool> answers;
    for (auto& check : checks) answers.push_back(co_await check);
    // Verdicts are recorded after all checks have answered; if one throws, this pass records none
    // and discoverFromSeeds verifies the list again.
    for (size_t i = 0; i < candidates.size(); ++i) {
      fallbackVerdicts_.insert(candidates[i].seed, answers[i]);
      log(QStringLiteral("[Fallback] ") + candidates[i].seed +
          QStringLiteral(" pre-verification ") +
          (answers[i] ? QStringLiteral("SUCCESS") : QStringLiteral("FAILED")));
    }
  } catch (const std::exception& e) {
    error = textOf(e);
  }
  if (error) log(QStringLiteral("[Fallback] Pre-verification error: ") + *error);
}

std::optional<SeedCandidate> NetworkManager::firstPreverifiedFallback() const {
  // List order decides, not which check succeeded first. A seed without a verdict counts as
  // failed.
  for (const auto& c : compiledInCandidates())
    if (fallbackVerdicts_.value(c.seed, false)) return c;
  return std::nullopt;
}

// ---- steps 6 and 7 ----

QCoro::Task<bool> NetworkManager::saveWinner(SeedCandidate candidate) {
  auto saving = saveEndpoint(candidate.seed, candidate.baseUrl);
  co_await saving;
  hasFailed_ = false;
  lastFailure_.reset();
  co_return true;
}

QCoro::Task<> NetworkManager::settleOnLaterWinner(SeedCandidate winner, QString kind,
                                                  QString route) {
  auto saving = saveWinner(winner);
  co_await saving;
  log(QStringLiteral("[Step 7/7] SUCCESS - ") + kind + QStringLiteral(" endpoint ") + winner.seed +
      QStringLiteral(" saved to cache"));
  tick(2);
  setStatus(NetworkStatus::connected);
  log(QStringLiteral("========== Discovery Complete (") + route + QStringLiteral(") =========="));
}

// Works in three stages, each tried only when the one before gave no verified endpoint: the
// fetched pool, the compiled-in fallbacks, then the pool persisted by an earlier run. A winning
// stage saves the endpoint, sets the connected status and returns, so the offline status at the
// end means that all three failed. Each path that leaves the first stage without a winner sets
// cause, which is dereferenced afterwards.
QCoro::Task<> NetworkManager::discoverFromSeeds() {
  std::optional<QString> cause;
  if (!fetchedPool_ || fetchedPool_->isEmpty()) {
    log(QStringLiteral("[Step 6/7] No content from GitHub, trying fallback..."));
    cause = QStringLiteral("No content from GitHub");
  } else {
    QStringList seeds;
    for (const QString& line : seedPoolLines(*fetchedPool_))
      if (!line.isEmpty()) seeds.prepend(line);  // the last line of the file is tried first
    if (seeds.isEmpty()) {
      log(QStringLiteral("[Step 6/7] FAILED - No seeds in GitHub content"));
      cause = QStringLiteral("No seeds in GitHub content");
    } else {
      log(QStringLiteral("[Step 6/7] %1 candidate seed(s) from GitHub content").arg(seeds.size()));
      log(QStringLiteral("[Step 7/7] Verifying %1 candidate(s) concurrently...").arg(seeds.size()));
      tick();
      // Undecodable seeds are dropped here, so fewer may be checked than the count logged above,
      // and an empty list comes back as no winner.
      auto verifying = verifyInPriorityOrder(decodeSeeds(seeds));
      const std::optional<SeedCandidate> winner = co_await verifying;
      if (winner) {
        log(QStringLiteral("[Step 7/7] SUCCESS - Endpoint verified"));
        auto saving = saveWinner(*winner);
        co_await saving;
        log(QStringLiteral("[Step 7/7] Endpoint saved to cache"));
        tick(2);
        setStatus(NetworkStatus::connected);
        log(QStringLiteral("========== Discovery Complete (Primary) =========="));
        co_return;
      }
      log(QStringLiteral("[Step 7/7] FAILED - No listed endpoint verified"));
      cause = QStringLiteral("Endpoint verification failed");
    }
  }

  // The compiled-in fallbacks.
  log(QStringLiteral("[Step 6/7] Primary endpoint failed: ") + *cause);
  log(QStringLiteral("[Step 6/7] Trying compiled-in fallback endpoints..."));
  log(QStringLiteral("[Step 6/7] Fallback seeds (priority order): ") +
      settings_.fallbackSeeds.join(QStringLiteral(", ")));
  // Waits for a pre-verification still under way rather than repeating its network checks; if none
  // was started, the verdicts are looked up as they are.
  if (fallbackPreverification_) {
    auto future = fallbackPreverification_->future();
    auto waiting = future.wait();
    co_await waiting;
  }
  std::optional<SeedCandidate> fallback = firstPreverifiedFallback();
  if (fallback) {
    log(QStringLiteral("[Step 6/7] Using pre-verified fallback ") + fallback->seed +
        QStringLiteral(" (no additional network call)"));
    tick();
  } else {
    log(QStringLiteral("[Step 6/7] No pre-verified fallback, verifying the list again..."));
    tick();
    // Checks the whole list again, including seeds whose pre-verification failed, because an
    // endpoint may have recovered since.
    auto verifying = verifyInPriorityOrder(compiledInCandidates());
    fallback = co_await verifying;
  }
  if (fallback) {
    auto settling =
        settleOnLaterWinner(*fallback, QStringLiteral("Fallback"), QStringLiteral("Fallback"));
    co_await settling;
    co_return;
  }

  // The last good pool of an earlier run.
  log(QStringLiteral("[Step 7/7] FAILED - No fallback endpoint verified"));
  auto lastResort = persistedPoolCandidates();
  const std::optional<SeedCandidate> persisted = co_await lastResort;
  if (persisted) {
    auto settling = settleOnLaterWinner(*persisted, QStringLiteral("Persisted-pool"),
                                        QStringLiteral("Persisted pool"));
    co_await settling;
    co_return;
  }

  log(QStringLiteral("[Step 6/7] FAILED - All endpoints failed"));
  log(QStringLiteral("[Step 7/7] FAILED - No valid endpoint found"));
  tick(2);
  hasFailed_ = true;
  // A reason noted earlier is kept; the general one is filled in only when there is none.
  if (!lastFailure_)
    lastFailure_ = DiscoveryFailure{DiscoveryFailureReason::serverUnreachable,
                                    QStringLiteral("API server verification failed")};
  setStatus(NetworkStatus::offline);
  log(QStringLiteral("========== Discovery Complete (FAILED) - Reason: ") +
      lastFailure_->toString() + QStringLiteral(" =========="));
}

QCoro::Task<std::optional<SeedCandidate>> NetworkManager::persistedPoolCandidates() {
  // A pool fetched in this run has already been tried by the first stage, so the stored copy is
  // used only when there is none.
  if (fetchedPool_ && !fetchedPool_->isEmpty()) co_return std::nullopt;
  if (!preferences_) co_return std::nullopt;
  const auto stored = preferences_->getString(prefs::kSeedPoolCache);
  if (!stored) co_return std::nullopt;
  const auto normalised = normaliseSeedPool(*stored);
  if (!normalised) co_return std::nullopt;
  QStringList seeds;
  // Compiled-in seeds have just failed in the stage before, so they are left out. Prepending
  // reverses the file: stored lines A, B, C with B compiled in give C, A.
  for (const QString& line : seedPoolLines(*normalised))
    if (!line.isEmpty() && !settings_.fallbackSeeds.contains(line)) seeds.prepend(line);
  if (seeds.isEmpty()) co_return std::nullopt;
  log(QStringLiteral("[Step 6/7] Last resort: %1 seed(s) from the persisted pool")
          .arg(seeds.size()));
  tick();
  auto verifying = verifyInPriorityOrder(decodeSeeds(seeds));
  co_return co_await verifying;
}

}  // namespace velmora::api
