/*
 * Finds a working API base URL and keeps it in apiBaseUrl_, which counts as verified once its key
 * document checks out. A start runs initialize, which restores an endpoint without any request,
 * and then discover, which runs one pipeline at a time and makes later callers wait for it. The
 * pipeline goes from cheap to costly: a configured endpoint rules out all else, then come the
 * cached one, the default for early app opens, and the numbered steps. Each path leaves its result
 * in apiBaseUrl_, hasFailed_, lastFailure_ and status_, and listeners follow through statusChanged
 * and progress.
 */
#include "app/api/network_manager.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QUrl>
#include <stdexcept>

#include "app/api/demo_routing.h"
#include "app/api/key_document.h"
#include "app/api/shared_http_client.h"
#include "app/common/async/spawn.h"
#include "app/common/json/json_parse.h"

Q_LOGGING_CATEGORY(lcNetworkManager, "NetworkManager")

namespace velmora::api {

namespace {
// Ten seconds for each single request of verifyEndpoint, the CDN trace and the short link; it does
// not limit a whole run.
constexpr int64_t kStepTimeoutMs = 10'000;

// Returns a reference to the pointer, so setDefaultPreferences can assign through it and
// initialize can read the same slot. Being a function-local static, it is ready even if called
// while other statics are being constructed.
common::KeyValueStore*& defaultPreferences() {
  static common::KeyValueStore* p = nullptr;
  return p;
}

// For log lines only: an absent value prints as the word null, while a present but empty string
// prints as nothing.
QString orNull(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }
}  // namespace

NetworkManager::NetworkManager(ApiSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), resolver_(systemHostResolver()) {}

NetworkManager::~NetworkManager() = default;

// Created on first use and never deleted, so its destructor does not run at exit and code running
// during shutdown can still reach it.
NetworkManager& NetworkManager::instance() {
  static auto* manager = new NetworkManager();
  return *manager;
}

// Only the pointer is kept. It has to be set before initialize runs, since that is where it is
// read, and it does not replace a store the manager already holds.
void NetworkManager::setDefaultPreferences(common::KeyValueStore* store) {
  defaultPreferences() = store;
}

// An injected watcher wins over the app-wide one. Callers must cope with null, as
// detectNetworkType does by falling back to a name look-up.
Connectivity* NetworkManager::connectivity() const {
  return connectivity_ ? connectivity_ : appConnectivity();
}

// ---- log, status, failures ----

void NetworkManager::log(const QString& message) {
  const QString line = QLatin1Char('[') + common::TimeSource::clock().nowLocal().toIso8601() +
                       QStringLiteral("] ") + message;
  // Makes room for the new line before appending. With 500 lines held, 500 - 500 + 1 = 1 line is
  // removed from the front, and the append brings the list back to 500.
  if (logLines_.size() >= kDiscoveryLogLines)
    logLines_.erase(logLines_.begin(),
                    logLines_.begin() + (logLines_.size() - kDiscoveryLogLines + 1));
  logLines_.append(line);
  qCDebug(lcNetworkManager).noquote() << message;
}

// Emits even when the status is unchanged. Directly connected slots run inside this call, so
// callers set apiBaseUrl_ and hasFailed_ first; otherwise a slot would read the old values next to
// the new status.
void NetworkManager::setStatus(NetworkStatus status) {
  status_ = status;
  emit statusChanged(status);
}

// Progress carries no step number, so listeners can only count the signals. Paths that skip steps
// emit several at once to make up for them.
void NetworkManager::tick(int n) {
  for (int i = 0; i < n; ++i) emit progress();
}

// Stores and logs the reason only; hasFailed_ and the status stay as they are.
void NetworkManager::recordFailure(DiscoveryFailureReason reason, std::optional<QString> detail) {
  lastFailure_ = DiscoveryFailure{reason, detail};
  log(QStringLiteral("API call failure recorded: ") + toString(reason) + QStringLiteral(" - ") +
      orNull(detail));
}

// ---- configured endpoint, restore, initialise ----

bool NetworkManager::hasConfiguredEndpoint() const {
  // Tells whether something is configured, not whether it is usable. A malformed value still gives
  // true, and that keeps restoreEndpoint and runDiscovery from turning to other sources; text of
  // spaces alone counts as unset.
  return !settings_.configuredEndpoint.trimmed().isEmpty();
}

std::optional<QString> NetworkManager::configuredEndpoint() {
  QString text = settings_.configuredEndpoint.trimmed();
  if (text.isEmpty()) return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  // The text later has paths appended to it, so a query or fragment would end up in the middle of
  // the request URL. User info is refused too, as are values without a scheme or host.
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty() || url.hasQuery() ||
      url.hasFragment() || !url.userInfo().isEmpty()) {
    log(QStringLiteral("Rejected malformed Velmora API endpoint"));
    return std::nullopt;
  }
  if (url.scheme() != QLatin1String("https")) {
    log(QStringLiteral(
        "Rejected insecure Velmora API endpoint; HTTPS is required outside local debug "
        "development"));
    return std::nullopt;
  }
  // Brings different spellings to one form: "host/", "host" and "host/v1/" all end as "host/v1".
  // The slash has to go first, or "host/v1/" would fail the suffix test and gain a second "/v1".
  if (text.endsWith(QLatin1Char('/'))) text.chop(1);
  if (!text.endsWith(QLatin1String("/v1"))) text += QStringLiteral("/v1");
  return text;
}

// Makes no request: the status becomes connected on the strength of the stored or configured
// value, and discover does the checking later.
void NetworkManager::restoreEndpoint() {
  if (hasConfiguredEndpoint()) {
    if (auto configured = configuredEndpoint()) {
      apiBaseUrl_ = configured;
      hasFailed_ = false;
      setStatus(NetworkStatus::connected);
    } else {
      apiBaseUrl_.reset();
      hasFailed_ = true;
      setStatus(NetworkStatus::offline);
    }
    // Returns even when the configured endpoint was rejected, so a persisted seed never stands in
    // for it.
    return;
  }
  if (!preferences_) return;
  // The store holds the seed, not the URL, so the base URL is derived again from the current
  // settings. A missing, empty or undecodable seed leaves the state untouched.
  const auto seed = preferences_->getString(prefs::kEndpoint);
  if (!seed || seed->isEmpty()) return;
  const auto url = endpointFromSeed(*seed, settings_);
  if (!url) return;
  apiBaseUrl_ = url;
  setStatus(NetworkStatus::connected);
}

QCoro::Task<> NetworkManager::initialize() {
  applyDemoRoutingOnce(*this);
  // Must come before restoreEndpoint, which reads the store. A store given through setPreferences
  // is kept.
  if (!preferences_) preferences_ = defaultPreferences();
  restoreEndpoint();
  co_return;
}

// ---- verification ----

QCoro::Task<HttpResult> NetworkManager::plainGet(QString url, int64_t timeoutMs) {
  HttpRequest request;
  request.method = "GET";
  request.url = std::move(url);
  request.timeoutMs = timeoutMs;
  // Held in a local across the wait, so this request stays with the client it began with even if a
  // new run drops the pooled one meanwhile.
  auto holder = sharedHttpClient();
  auto sending = holder->send(std::move(request));
  co_return co_await sending;
}

bool NetworkManager::isKeyDocument(int status, const Json& body) const {
  // The api:: qualifier is needed: without it the name would resolve to this member, which takes
  // two arguments.
  return api::isKeyDocument(status, body, settings_.trustedKey);
}

// Answers false alike for a transport error, a status other than 200, a body that is not JSON and
// a document that fails the key check, so callers need no handling for these cases. It changes
// neither apiBaseUrl_ nor the status; acting on the verdict is up to the caller.
QCoro::Task<bool> NetworkManager::verifyEndpoint(QString baseUrl) {
  // Counts this check in pendingWork and gives the count back on every way out, early returns
  // included.
  common::ScopedCount busy(pending_);
  auto getting = plainGet(baseUrl + QStringLiteral("/ed25519.pub"), kStepTimeoutMs);
  HttpResult result = co_await getting;
  const auto* response = std::get_if<HttpResponse>(&result);
  if (!response || response->status != 200) co_return false;
  Json body;
  try {
    body = common::parseJson(response->body.toStdString());
  } catch (const std::exception&) {
    co_return false;
  }
  co_return isKeyDocument(200, body);
}

QCoro::Task<> NetworkManager::saveEndpoint(QString seed, QString baseUrl) {
  // The seed is written before the URL is adopted, so a throwing store leaves apiBaseUrl_ as it
  // was. The seed is what restoreEndpoint later expects to find under this key.
  if (preferences_) preferences_->writeString(prefs::kEndpoint, seed);
  apiBaseUrl_ = baseUrl;
  co_return;
}

// ---- discovery run ----

QCoro::Task<> NetworkManager::discover(DiscoveryProbe probe) {
  // isDiscovering_ is the deciding half: currentRun_ is never cleared and still holds the last
  // run's completer after that run ends. A caller that joins here has its own probe ignored.
  if (isDiscovering_ && currentRun_) {
    // Callers need the outcome of discovery, so they wait for the run in progress.
    log(QStringLiteral("Discovery already in progress, waiting for it to finish"));
    auto future = currentRun_->future();
    auto waiting = future.wait();
    co_await waiting;
    co_return;
  }
  common::Completer<bool> done;
  // Set before runDiscovery starts. That coroutine runs at once up to its first suspension and
  // raises isDiscovering_ on the way, so no second caller can slip in between and start a parallel
  // run.
  currentRun_ = done;
  auto run = runDiscovery(std::move(probe));
  // Whatever the run throws, the waiters of this run are released.
  std::optional<QString> failure;
  try {
    co_await run;
  } catch (const std::exception& e) {
    failure = textOf(e);
  } catch (...) {
    failure = QStringLiteral("unknown error");
  }
  if (failure) {
    log(QStringLiteral("ERROR - Discovery failed with exception: ") + *failure);
    // An exception skips the places where runDiscovery lowers the flag. Left raised, it would make
    // every later discover call wait on this finished run and never start a new one.
    isDiscovering_ = false;
  }
  // Comes last, so waiters resume with isDiscovering_ already false and may start a run of their
  // own.
  done.complete(true);
}

QCoro::Task<> NetworkManager::runDiscovery(DiscoveryProbe probe) {
  clearLog();
  log(QStringLiteral("========== Starting Endpoint Discovery =========="));
  isDiscovering_ = true;
  ++runCount_;
  // The first run has no connections from an earlier one to drop; from the second on, requests
  // should not depend on connections opened before it.
  if (runCount_ > 1) {
    log(QStringLiteral("Re-run of discovery in a live process - dropping pooled connections"));
    dropPooledHttpClient();
  }
  // Verdicts belong to one run. The completer must be reset as well, because the slow-endpoint
  // timer in probeCachedFirst takes its presence to mean that pre-verification has already begun.
  fallbackVerdicts_.clear();
  fallbackPreverification_.reset();
  lastFailure_.reset();
  setStatus(NetworkStatus::discovering);

  // An explicitly configured endpoint is the only source.
  if (hasConfiguredEndpoint()) {
    const auto configured = configuredEndpoint();
    // Ends the run without trying the cache, the default or the seeds: a bad configured value is
    // reported, not replaced.
    if (!configured) {
      apiBaseUrl_.reset();
      hasFailed_ = true;
      lastFailure_ = DiscoveryFailure{
          DiscoveryFailureReason::serverUnreachable,
          QStringLiteral("Configured Velmora API endpoint is invalid or insecure")};
      tick();
      setStatus(NetworkStatus::offline);
      isDiscovering_ = false;
      co_return;
    }
    log(QStringLiteral("Using explicitly configured Velmora API endpoint"));
    tick();
    auto verifying = verifyEndpoint(*configured);
    const bool ok = co_await verifying;
    if (ok) {
      apiBaseUrl_ = configured;
      lastFailure_.reset();
    } else {
      apiBaseUrl_.reset();
      lastFailure_ =
          DiscoveryFailure{DiscoveryFailureReason::serverUnreachable,
                           QStringLiteral("Configured Velmora API endpoint is unreachable")};
    }
    hasFailed_ = !ok;
    tick();
    setStatus(ok ? NetworkStatus::connected : NetworkStatus::offline);
    isDiscovering_ = false;
    co_return;
  }

  // The cached endpoint is asked first, while the app-open counter is updated.
  std::optional<QCoro::Task<bool>> cached;
  // The task starts running as soon as it is created, so its request is under way while the
  // counter is updated below. Its result is collected further down.
  if (apiBaseUrl_) cached.emplace(probeCachedFirst(probe));
  if (!appOpenCounted_) {
    // Raised before the wait, so later runs of this manager do not count as further app opens.
    appOpenCounted_ = true;
    auto counting = countAppOpen();
    co_await counting;
  }
  log(QStringLiteral("App open count: %1 (bypass threshold: %2)")
          .arg(appOpenCount_)
          .arg(kBypassThreshold));

  bool cachedFailed = false;
  if (cached) {
    // On success probeCachedFirst has already set the status and cleared the failure, so only the
    // flag is left to lower. On failure apiBaseUrl_ still holds the cached URL, which step 6
    // checks again if the run gets that far.
    const bool ok = co_await *cached;
    if (ok) {
      isDiscovering_ = false;
      log(QStringLiteral("========== Discovery Complete (Cached endpoint first) =========="));
      co_return;
    }
    cachedFailed = true;
  }

  // First runs of a fresh installation try the default base URL before any outside source.
  if (appOpenCount_ < kBypassThreshold) {
    log(QStringLiteral("Bypassing endpoint discovery for first-time user experience"));
    log(QStringLiteral("Using initial endpoint: ") + settings_.defaultBaseUrl);
    auto verifying = verifyEndpoint(settings_.defaultBaseUrl);
    const bool ok = co_await verifying;
    if (ok) {
      // With the stored seed left in place, restoreEndpoint would bring the failed endpoint back
      // at the next start. If erasing fails it is only logged, since the verified default is
      // usable either way.
      if (cachedFailed) {
        log(
            QStringLiteral("Cached endpoint failed its probe and the initial endpoint verified - "
                           "forgetting the persisted endpoint"));
        try {
          if (preferences_) preferences_->erase(prefs::kEndpoint);
        } catch (const std::exception& e) {
          log(QStringLiteral("Could not forget the persisted endpoint: ") + textOf(e));
        }
      }
      // Adopted in memory only; saveEndpoint is not called, so this choice is not written to the
      // store.
      apiBaseUrl_ = settings_.defaultBaseUrl;
      hasFailed_ = false;
      lastFailure_.reset();
      setStatus(NetworkStatus::connected);
      isDiscovering_ = false;
      log(QStringLiteral("========== Discovery Bypassed (Initial Endpoint Verified) =========="));
      co_return;
    }
    log(QStringLiteral("Initial endpoint verification FAILED, falling through to full discovery"));
  }

  // Begun before the steps, so the fallbacks are being checked while the steps wait on the
  // network.
  startPreverification();

  std::optional<QString> error;
  try {
    auto steps = runSteps();
    co_await steps;
  } catch (const std::exception& e) {
    error = textOf(e);
  } catch (...) {
    error = QStringLiteral("unknown error");
  }
  if (error) {
    log(QStringLiteral("ERROR - Discovery failed with exception: ") + *error);
    // An exception does not by itself mean offline: a base URL still held keeps the manager
    // connected. A reason recorded by an earlier step is kept, as it says more than the general
    // `unknown`.
    hasFailed_ = !apiBaseUrl_.has_value();
    if (hasFailed_ && !lastFailure_)
      lastFailure_ = DiscoveryFailure{DiscoveryFailureReason::unknown, *error};
    setStatus(apiBaseUrl_ ? NetworkStatus::connected : NetworkStatus::offline);
  }
  isDiscovering_ = false;
  log(QStringLiteral("========== Discovery Process Ended =========="));
}

// Each of the first five steps ticks once before and once after its work. Only a missing network
// ends the sequence early; failures in steps 3 to 5 are noted and the search goes on, as a cached
// endpoint or the seeds may still give a result.
QCoro::Task<> NetworkManager::runSteps() {
  // Step 1: is there a network at all?
  tick();
  log(QStringLiteral("[Step 1/7] Detecting network connection type..."));
  auto detecting = detectNetworkType();
  const std::optional<QString> networkType = co_await detecting;
  tick();
  if (!networkType) {
    log(QStringLiteral("[Step 1/7] FAILED - No network connection detected"));
    hasFailed_ = true;
    lastFailure_ = DiscoveryFailure{DiscoveryFailureReason::noNetwork, std::nullopt};
    setStatus(NetworkStatus::offline);
    co_return;
  }
  log(QStringLiteral("[Step 1/7] SUCCESS - Network type: ") + *networkType);

  // Step 2: permission (always granted on this platform).
  tick();
  log(QStringLiteral("[Step 2/7] Checking network permission..."));
  auto checking = checkPermission();
  const bool permitted = co_await checking;
  tick();
  log(QStringLiteral("[Step 2/7] ") + (permitted ? QStringLiteral("SUCCESS - Permission granted")
                                                 : QStringLiteral("SKIPPED - Not required")));

  // Step 3: CDN trace.
  tick();
  log(QStringLiteral("[Step 3/7] Testing Cloudflare CDN connectivity..."));
  log(QStringLiteral("[Step 3/7] URL: ") + settings_.cdnTraceUrl);
  auto tracing = probeCdnTrace();
  const std::optional<QString> location = co_await tracing;
  tick();
  log(QStringLiteral("[Step 3/7] ") +
      (location ? QStringLiteral("SUCCESS - Location: ") + *location
                : QStringLiteral("FAILED - Could not reach Cloudflare")));

  // Step 4: short link.
  const QString service = settings_.shortLinkServiceName;
  tick();
  log(QStringLiteral("[Step 4/7] Testing ") + service +
      QStringLiteral(" and getting redirect URL..."));
  log(QStringLiteral("[Step 4/7] URL: ") + settings_.shortLinkUrl);
  auto resolving = resolveShortLink();
  // Besides returning the location, the call fills the code host fields that are logged below.
  const std::optional<QString> redirect = co_await resolving;
  tick();
  if (!redirect) {
    log(QStringLiteral("[Step 4/7] FAILED - Could not get redirect from ") + service);
  } else {
    log(QStringLiteral("[Step 4/7] SUCCESS - Redirect URL: ") + *redirect);
    log(QStringLiteral("[Step 4/7] Parsed - Org: %1, Repo: %2, Branch: %3, File: %4")
            .arg(orNull(codeHostOrg_), orNull(codeHostRepo_), orNull(codeHostBranch_),
                 orNull(codeHostFile_)));
  }

  // Step 5: the seed pool.
  tick();
  log(QStringLiteral("[Step 5/7] Testing GitHub content access..."));
  auto fetching = fetchSeedPool();
  const std::optional<QString> source = co_await fetching;
  tick();
  if (!source) {
    log(QStringLiteral("[Step 5/7] FAILED - Could not fetch from any GitHub source"));
  } else {
    log(QStringLiteral("[Step 5/7] SUCCESS - Content fetched via: ") + *source);
    // Relies on fetchSeedPool having set fetchedPool_ whenever it returns a source name; the
    // optional is dereferenced unchecked.
    log(QStringLiteral("[Step 5/7] Content length: %1 bytes").arg(fetchedPool_->size()));
    log(QStringLiteral("[Step 5/7] Content: ") + *fetchedPool_);
    // Not awaited, so storing the pool does not hold up discovery. The coroutine takes the body by
    // value and is unaffected if fetchedPool_ changes later.
    common::spawn(persistInBackground(fetchedPool_, fetchedPoolTrusted_, true),
                  QStringLiteral("[Seed pool] persist"));
  }

  // Records the earliest blocked step only: with both the trace and the pool unreachable, the
  // reason is cloudflareBlocked. It is provisional, and the cached-endpoint success below clears
  // it.
  if (!location)
    lastFailure_ = DiscoveryFailure{DiscoveryFailureReason::cloudflareBlocked,
                                    QStringLiteral("Cloudflare CDN unreachable")};
  else if (!redirect)
    lastFailure_ = DiscoveryFailure{DiscoveryFailureReason::bitlyBlocked,
                                    service.toLower() + QStringLiteral(" unreachable")};
  else if (!source)
    lastFailure_ = DiscoveryFailure{DiscoveryFailureReason::githubBlocked,
                                    QStringLiteral("GitHub/CDN unreachable")};

  // Step 6: the cached endpoint, checked again.
  if (apiBaseUrl_) {
    // Copied so that the check and its log lines refer to the same URL even if apiBaseUrl_ changes
    // during the wait.
    const QString cachedUrl = *apiBaseUrl_;
    log(QStringLiteral("[Step 6/7] Verifying cached endpoint: ") + cachedUrl);
    auto verifying = verifyEndpoint(cachedUrl);
    const bool ok = co_await verifying;
    if (!ok) {
      log(QStringLiteral(
          "[Step 6/7] Cached endpoint FAILED verification - dropping it and re-discovering"));
      // Memory is cleared before the store: should the erase throw, runDiscovery finds no base URL
      // and reports offline instead of connected to an endpoint that just failed.
      apiBaseUrl_.reset();
      if (preferences_) preferences_->erase(prefs::kEndpoint);
    } else {
      log(QStringLiteral("[Step 6/7] Using cached endpoint: ") + cachedUrl);
      log(QStringLiteral("[Step 7/7] SUCCESS - Cached endpoint verified"));
      hasFailed_ = false;
      lastFailure_.reset();
      setStatus(NetworkStatus::connected);
      log(QStringLiteral("========== Discovery Complete (Cached) =========="));
      co_return;
    }
  }

  // Steps 6 and 7 from seeds.
  log(QStringLiteral("[Step 6/7] Discovering API endpoint..."));
  auto seeding = discoverFromSeeds();
  co_await seeding;
}

// Asks the cached endpoint through the caller's probe, or through verifyEndpoint when none is
// given. A failure leaves apiBaseUrl_ and the stored seed alone, because runDiscovery and step 6
// decide what becomes of them.
QCoro::Task<bool> NetworkManager::probeCachedFirst(DiscoveryProbe probe) {
  const QString base = apiBaseUrl_.value_or(QString());
  log(QStringLiteral("[Cached-first] Asking the cached endpoint before any signpost: ") + base);
  tick();
  std::unique_ptr<common::Timer> slow = common::TimeSource::timers().createTimer();
  slow->setSingleShot(true);
  connect(slow.get(), &common::Timer::timeout, this, [this] {
    // Startup of the fallback check is skipped if one already belongs to this run.
    if (fallbackPreverification_) return;
    log(QStringLiteral(
        "[Cached-first] Cached endpoint is slow, pre-verifying the fallback list in parallel"));
    startPreverification();
  });
  // 1.5 seconds is well under the 10 second request limit, so with an endpoint that hangs, the
  // fallbacks get a head start of up to 8.5 seconds.
  slow->start(1500);

  bool ok = false;
  std::optional<QString> error;
  try {
    if (probe) {
      auto probing = probe(base);
      ok = co_await probing;
    } else {
      auto verifying = verifyEndpoint(base);
      ok = co_await verifying;
    }
  } catch (const std::exception& e) {
    error = textOf(e);
  } catch (...) {
    error = QStringLiteral("unknown error");
  }
  if (error) {
    log(QStringLiteral("[Cached-first] Probe error: ") + *error);
    ok = false;
  }
  // Reached after exceptions too, so the timer cannot start the fallback check once the answer is
  // known.
  slow->stop();

  if (!ok) {
    log(QStringLiteral(
        "[Cached-first] Cached endpoint did not answer - running the full discovery pipeline"));
    tick();
    // Drops whatever the probe may have recorded, so a later step's reason is not mixed up with
    // this attempt.
    lastFailure_.reset();
    co_return false;
  }
  log(QStringLiteral("[Cached-first] SUCCESS - cached endpoint answered the start-up request"));
  // The steps are skipped on this path, so their progress is emitted in one go.
  tick(kDiscoveryStepTypeCount + 2);
  hasFailed_ = false;
  lastFailure_.reset();
  setStatus(NetworkStatus::connected);
  // The steps that fetch the pool did not run, so its refresh is scheduled separately.
  scheduleSeedPoolRefresh();
  co_return true;
}

QCoro::Task<> NetworkManager::countAppOpen() {
  qint64 count = 0;
  if (preferences_) count = preferences_->getInt(prefs::kAppOpenCount).value_or(0);
  ++count;
  // Kept in memory before the write, so the threshold test works even if storing fails. A stored 4
  // becomes 5; without a store the count is 1.
  appOpenCount_ = count;
  try {
    if (preferences_) preferences_->writeInt(prefs::kAppOpenCount, count);
  } catch (const std::exception& e) {
    log(QStringLiteral("Could not store the app-open count: ") + textOf(e));
  }
  co_return;
}

// ---- steps 1 to 4 ----

QCoro::Task<std::optional<QString>> NetworkManager::detectNetworkType() {
  bool watcherFailed = false;
  std::vector<ConnectivityKind> kinds;
  // Without a watcher, as when it fails: the name look-up below decides.
  Connectivity* watcher = connectivity();
  try {
    // Thrown only to share the path of a failing watcher: both cases end in the name look-up.
    if (!watcher) throw std::runtime_error("no connectivity watcher");
    auto reading = watcher->currentKinds();
    kinds = co_await reading;
  } catch (...) {
    watcherFailed = true;
  }
  if (!watcherFailed) {
    // A watcher that answers is final. An empty list, or None anywhere in it, means no network and
    // the name look-up is not tried; otherwise the first kind gives the label.
    if (kinds.empty()) co_return std::nullopt;
    for (ConnectivityKind k : kinds)
      if (k == ConnectivityKind::None) co_return std::nullopt;
    co_return connectivityLabel(kinds.front());
  }
  // The watcher failed: can the reachability host be resolved?
  std::vector<QString> addresses;
  try {
    auto resolving = resolver_(settings_.reachabilityHost);
    addresses = co_await resolving;
  } catch (...) {
    // A failed look-up is taken as having no network, which ends the run at step 1.
    co_return std::nullopt;
  }
  // One non-empty first address is enough. The look-up cannot tell the kind of network, hence the
  // general label.
  if (!addresses.empty() && !addresses.front().isEmpty()) co_return QStringLiteral("Connected");
  co_return std::nullopt;
}

// Keeps the step as a coroutine although nothing is asked, so the log and progress sequence stays
// complete.
QCoro::Task<bool> NetworkManager::checkPermission() { co_return true; }

QCoro::Task<std::optional<QString>> NetworkManager::probeCdnTrace() {
  common::ScopedCount busy(pending_);
  auto getting = plainGet(settings_.cdnTraceUrl, kStepTimeoutMs);
  HttpResult result = co_await getting;
  const auto* response = std::get_if<HttpResponse>(&result);
  if (!response || response->status != 200) co_return std::nullopt;
  std::optional<QString> ip, loc, colo;
  for (QString line : QString::fromUtf8(response->body).split(QLatin1Char('\n'))) {
    // Strips the carriage return of CRLF line ends, which would otherwise stay at the end of each
    // value.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.startsWith(QLatin1String("ip=")))
      ip = line.mid(3);
    else if (line.startsWith(QLatin1String("loc=")))
      loc = line.mid(4);
    else if (line.startsWith(QLatin1String("colo=")))
      colo = line.mid(5);
  }
  // Needs both values: "loc=DE" with "colo=FRA" gives "DE (FRA)". With only one of them the result
  // falls back to the address.
  if (loc && colo) co_return *loc + QStringLiteral(" (") + *colo + QLatin1Char(')');
  // The caller only tests whether a value is present, so a 200 reply without known fields still
  // counts as reachable.
  if (!ip) co_return QStringLiteral("OK");
  // Masked because the caller writes the result to the discovery log.
  co_return QStringLiteral("IP: ") + maskHostForLog(*ip);
}

QCoro::Task<std::optional<QString>> NetworkManager::resolveShortLink() {
  common::ScopedCount busy(pending_);
  auto getting = plainGet(settings_.shortLinkUrl, kStepTimeoutMs);
  HttpResult result = co_await getting;
  if (const auto* error = std::get_if<HttpError>(&result)) {
    log(QStringLiteral("[Step 4/7] ERROR: ") + error->message);
    co_return std::nullopt;
  }
  const auto& response = std::get<HttpResponse>(result);
  // Success is judged by the Location header alone, whatever the status. This needs the redirect
  // reply itself, not the page it leads to.
  const QByteArray header = response.header("location");
  if (header.isEmpty())
    shortLinkLocation_.reset();
  else
    shortLinkLocation_ = QString::fromUtf8(header);
  log(QStringLiteral("[Step 4/7] Raw redirect URL: ") + orNull(shortLinkLocation_));
  if (!shortLinkLocation_) co_return std::nullopt;
  // Run before returning, since runSteps logs the parsed fields right after this call.
  parseCodeHostUrl(*shortLinkLocation_);
  // A copy: co_return of a member would move from it.
  const std::optional<QString> location = shortLinkLocation_;
  co_return location;
}

bool NetworkManager::isTrustedShortLinkLocation(const QString& location) const {
  const QUrl url(location, QUrl::StrictMode);
  // Requires a strict match: another host, even a subdomain, is refused. port(443) yields 443 when
  // the URL names no port, so a plain location passes and one with port 8443 does not.
  return url.isValid() && url.scheme() == QLatin1String("https") &&
         url.host().compare(settings_.codeHostRawHost, Qt::CaseInsensitive) == 0 &&
         url.port(443) == 443 && url.userInfo().isEmpty();
}

// Splits a raw-content path into its parts and leaves the fields as they were when the host
// differs or there are fewer than four segments. It accepts any scheme; isTrustedShortLinkLocation
// is the separate, stricter test.
void NetworkManager::parseCodeHostUrl(const QString& location) {
  const QUrl url(location);
  if (url.isValid() && url.host().compare(settings_.codeHostRawHost, Qt::CaseInsensitive) == 0) {
    const QStringList s = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (s.size() >= 4) {
      codeHostOrg_ = s[0];
      codeHostRepo_ = s[1];
      // Handles the long branch form: org/repo/refs/heads/main/dir/list gives branch "main" and
      // file "dir/list". The short form org/repo/main/list gives "main" and "list".
      if (s.size() >= 5 && s[2] == QLatin1String("refs") && s[3] == QLatin1String("heads")) {
        codeHostBranch_ = s[4];
        codeHostFile_ = s.mid(5).join(QLatin1Char('/'));
      } else {
        codeHostBranch_ = s[2];
        codeHostFile_ = s.mid(3).join(QLatin1Char('/'));
      }
    }
  } else if (!url.isValid()) {
    log(QStringLiteral("[Step 4/7] Failed to parse GitHub URL: ") + url.errorString());
  }
  log(QStringLiteral("[Step 4/7] Parsed GitHub URL:"));
  log(QStringLiteral("[Step 4/7]   Org: ") + orNull(codeHostOrg_));
  log(QStringLiteral("[Step 4/7]   Repo: ") + orNull(codeHostRepo_));
  log(QStringLiteral("[Step 4/7]   Branch: ") + orNull(codeHostBranch_));
  log(QStringLiteral("[Step 4/7]   File: ") + orNull(codeHostFile_));
}

}  // namespace velmora::api
