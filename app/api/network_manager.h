// Finds the operator's API endpoint at run time and keeps it: restores the last verified endpoint,
// runs the discovery pipeline (configured endpoint, cached endpoint first, the first-runs default,
// the CDN trace, the short link, the seed pool with its fallbacks), verifies every candidate
// against the API's key document, remembers the winner, records why discovery failed and keeps a
// discovery log of its last 500 lines.
#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/api/api_response.h"
#include "app/api/api_settings.h"
#include "app/api/connectivity.h"
#include "app/api/discovery_types.h"
#include "app/api/http/http_client.h"
#include "app/api/preference_keys.h"
#include "app/api/seed_pool.h"
#include "app/common/async/shared_future.h"
#include "app/common/storage/key_value_store.h"
#include "app/common/time/clock.h"

namespace velmora::api {

// A probe of a base URL in place of the plain liveness check (the bootstrap with its key check).
using DiscoveryProbe = std::function<QCoro::Task<bool>(const QString& baseUrl)>;

inline constexpr int kDiscoveryLogLines = 500;
inline constexpr int kBypassThreshold = 20;
inline constexpr int64_t kBootstrapMemoryMs = 86'400'000;

class NetworkManager : public QObject {
  Q_OBJECT
 public:
  explicit NetworkManager(ApiSettings settings = ApiSettings::compiledIn(),
                          QObject* parent = nullptr);
  ~NetworkManager() override;

  static NetworkManager& instance();
  // The store `initialize` takes when none is held (the app's preferences store).
  static void setDefaultPreferences(common::KeyValueStore* store);

  const ApiSettings& settings() const { return settings_; }
  void setSettings(ApiSettings settings) { settings_ = std::move(settings); }
  void setPreferences(common::KeyValueStore* store) { preferences_ = store; }
  common::KeyValueStore* preferences() const { return preferences_; }
  void setConnectivity(Connectivity* connectivity) { connectivity_ = connectivity; }
  void setHostResolver(HostResolver resolver) { resolver_ = std::move(resolver); }

  // Takes the preferences store, then restores the endpoint.
  QCoro::Task<> initialize();
  void restoreEndpoint();
  // One discovery run. A call while one runs waits for the running one. Never throws.
  QCoro::Task<> discover(DiscoveryProbe probe = {});
  QCoro::Task<bool> verifyEndpoint(QString baseUrl);
  bool isKeyDocument(int status, const Json& body) const;
  QCoro::Task<> saveEndpoint(QString seed, QString baseUrl);
  void recordFailure(DiscoveryFailureReason reason, std::optional<QString> detail);
  void clearFailure() { lastFailure_.reset(); }

  void log(const QString& message);
  void clearLog() { logLines_.clear(); }
  const QStringList& logLines() const { return logLines_; }

  // The configured endpoint: none when empty or rejected (logged).
  std::optional<QString> configuredEndpoint();
  bool hasConfiguredEndpoint() const;

  // State.
  const std::optional<QString>& apiBaseUrl() const { return apiBaseUrl_; }
  bool isDiscovering() const { return isDiscovering_; }
  bool hasFailed() const { return hasFailed_; }
  const std::optional<DiscoveryFailure>& lastFailure() const { return lastFailure_; }
  int runCount() const { return runCount_; }
  bool appOpenCounted() const { return appOpenCounted_; }
  NetworkStatus status() const { return status_; }
  const std::optional<QString>& shortLinkLocation() const { return shortLinkLocation_; }
  const std::optional<QString>& fetchedPool() const { return fetchedPool_; }
  bool fetchedPoolTrusted() const { return fetchedPoolTrusted_; }
  const std::optional<QString>& codeHostOrg() const { return codeHostOrg_; }
  const std::optional<QString>& codeHostRepo() const { return codeHostRepo_; }
  const std::optional<QString>& codeHostBranch() const { return codeHostBranch_; }
  const std::optional<QString>& codeHostFile() const { return codeHostFile_; }
  const QHash<QString, bool>& fallbackVerdicts() const { return fallbackVerdicts_; }
  bool poolRefreshPending() const { return poolRefreshTimer_ != nullptr; }
  // Background work still running (pool fetches, verifications, persistence, refresh).
  int pendingWork() const { return pending_; }

  // Steps of the pipeline.
  QCoro::Task<std::optional<QString>> detectNetworkType();
  QCoro::Task<bool> checkPermission();
  QCoro::Task<std::optional<QString>> probeCdnTrace();
  QCoro::Task<std::optional<QString>> resolveShortLink();
  void parseCodeHostUrl(const QString& url);
  QCoro::Task<bool> probeCachedFirst(DiscoveryProbe probe);
  QCoro::Task<> countAppOpen();

  // Seed pool and fallback sources.
  std::vector<SeedCandidate> decodeSeeds(const QStringList& seeds);
  std::vector<SeedCandidate> compiledInCandidates() const;
  QCoro::Task<std::optional<SeedCandidate>> verifyInPriorityOrder(
      std::vector<SeedCandidate> candidates);
  QCoro::Task<std::optional<QString>> fetchSeedPool();
  QCoro::Task<bool> persistSeedPool(std::optional<QString> body, bool trusted, bool stamp = false);
  void scheduleSeedPoolRefresh();
  QCoro::Task<> refreshSeedPoolInBackground();
  QCoro::Task<> preverifyFallbacks();
  std::optional<SeedCandidate> firstPreverifiedFallback() const;
  QCoro::Task<> discoverFromSeeds();
  QCoro::Task<std::optional<SeedCandidate>> persistedPoolCandidates();
  // Whether the short link's location may stand for the code host: https on the raw-content host.
  bool isTrustedShortLinkLocation(const QString& location) const;

  // "No bootstrap route" memory, per base URL, for 24 hours.
  bool isBootstrapUnsupported(const QString& baseUrl);
  QCoro::Task<> rememberBootstrapUnsupported(QString baseUrl);
  QCoro::Task<> forgetBootstrapUnsupported(QString baseUrl);
  std::map<QString, qint64> loadBootstrapUnsupported() const;
  static bool isWithinBootstrapMemory(qint64 until, qint64 now);

  // A plain GET (no API headers) on the pooled client.
  static QCoro::Task<HttpResult> plainGet(QString url, int64_t timeoutMs);

 signals:
  void statusChanged(velmora::api::NetworkStatus status);
  void progress();

 private:
  QCoro::Task<> runDiscovery(DiscoveryProbe probe);
  QCoro::Task<> runSteps();
  void setStatus(NetworkStatus status);
  void tick(int n = 1);
  void startPreverification();
  QCoro::Task<> runPreverification(common::Completer<bool> done);
  QCoro::Task<> persistInBackground(std::optional<QString> body, bool trusted, bool stamp);
  Connectivity* connectivity() const;
  QString rawUrl() const;
  void setCompiledInCoordinates();
  QCoro::Task<bool> saveWinner(SeedCandidate candidate);
  // Saves the winner of a step after the listed seeds, logs it as the `kind` endpoint and ends
  // discovery connected; `route` names that way in the closing line.
  QCoro::Task<> settleOnLaterWinner(SeedCandidate winner, QString kind, QString route);

  struct PoolFetch;
  struct Verification;
  QCoro::Task<> fetchPoolSource(std::shared_ptr<PoolFetch> fetch, int index);
  void decidePool(const std::shared_ptr<PoolFetch>& fetch);
  QCoro::Task<> verifyCandidate(std::shared_ptr<Verification> v, int index);
  void decideVerification(const std::shared_ptr<Verification>& v);

  ApiSettings settings_;
  common::KeyValueStore* preferences_ = nullptr;
  Connectivity* connectivity_ = nullptr;
  HostResolver resolver_;

  std::optional<QString> apiBaseUrl_;
  bool isDiscovering_ = false;
  std::optional<common::Completer<bool>> currentRun_;
  bool appOpenCounted_ = false;
  qint64 appOpenCount_ = 0;
  int runCount_ = 0;
  bool hasFailed_ = false;
  std::optional<DiscoveryFailure> lastFailure_;
  QStringList logLines_;
  NetworkStatus status_ = NetworkStatus::offline;
  std::optional<QString> codeHostOrg_, codeHostRepo_, codeHostBranch_, codeHostFile_;
  std::optional<QString> shortLinkLocation_;
  std::optional<QString> fetchedPool_;
  bool fetchedPoolTrusted_ = false;
  QHash<QString, bool> fallbackVerdicts_;
  std::optional<common::Completer<bool>> fallbackPreverification_;
  std::unique_ptr<common::Timer> poolRefreshTimer_;
  int pending_ = 0;
};

}  // namespace velmora::api
