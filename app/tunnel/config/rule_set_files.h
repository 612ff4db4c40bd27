// Local copies of the tunnel's rule-set files in the host's rule-set folder, so that a
// configuration can point at files instead of download addresses.
//
// A configuration entry names its file by the last path segment of its download URL; only names
// of the form [A-Za-z0-9][A-Za-z0-9._-]{0,250}.srs are used (they come from the server), always
// inside the folder. A file is valid when it begins with the bytes "SRS" and has at least 4.
// Missing files are seeded from the copies shipped in the app's assets ("rules/<name>"); while a
// connection is up, newer copies are downloaded at most once a day, over https only, with the
// stored entity tag, at most 16 MiB each. Every file is written under a temporary name and then
// renamed over the old one. Nothing here reports an error: a file that cannot be had keeps its
// rule set remote.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/tunnel/config/config_document.h"

namespace velmora::common {
class KeyValueStore;
}

namespace velmora::tunnel {

// Preferences keys (without the app's key prefix).
inline const QString kRuleSetUrlsKey = QStringLiteral("ruleset_urls_json");
inline const QString kRuleSetEtagKeyPrefix = QStringLiteral("ruleset_etag_");
inline const QString kRuleSetLastRefreshKey = QStringLiteral("ruleset_last_refresh_ms");

inline constexpr int64_t kRuleSetRefreshIntervalMs = 86'400'000;
inline constexpr int64_t kRuleSetConnectTimeoutMs = 15'000;
inline constexpr int64_t kRuleSetResponseTimeoutMs = 30'000;
inline constexpr int64_t kRuleSetMaxBytes = 16 * 1024 * 1024;

// File name -> download URL, in the order the names were first seen; a later URL for a name
// replaces the earlier one in place.
class RuleSetUrlMap {
 public:
  void put(const QString& name, const QString& url);
  const std::vector<std::pair<QString, QString>>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  std::optional<QString> url(const QString& name) const;
  bool operator==(const RuleSetUrlMap& other) const { return entries_ == other.entries_; }

 private:
  std::vector<std::pair<QString, QString>> entries_;
};

// Whether a name may be used as a file in the rule-set folder.
bool isSafeRuleSetFileName(const QString& name);
// The file name of a rule-set entry (its "url"'s last path segment, decoded), or none.
std::optional<QString> ruleSetFileName(const ConfigDocument& entry);
// The path of a (safe) file name inside the folder.
QString ruleSetFilePath(const QString& folder, const QString& name);
bool hasRuleSetMagic(const QByteArray& bytes);
// The file exists and its first 4 bytes (at most 4 are read) pass hasRuleSetMagic.
bool isValidRuleSetFile(const QString& path);

// What the rule-set files need of the rest of the app. The defaults: no folder (until the app
// entry installs the channel client's), the network manager's preferences store, the app's
// asset folder.
struct RuleSetEnvironment {
  std::function<QCoro::Task<std::optional<QString>>()> ruleSetDir;
  std::function<common::KeyValueStore*()> preferences;
  std::function<QString()> assetsDir;
};

class RuleSetFiles {
 public:
  static RuleSetEnvironment& environment();
  // Tests: the defaults again, an empty URL cache, no seeding or refresh in progress.
  static void resetForTesting();

  // The map of the last preparation (empty at start).
  static const RuleSetUrlMap& urlCache();
  static void setUrlCache(RuleSetUrlMap map);

  // Seeds the named files that are missing or invalid from the assets. A call while a seeding is
  // running waits for that one (its own names are not added).
  static QCoro::Task<> seedRuleSetsOnce(QString folder, std::vector<QString> names);
  static QCoro::Task<> seedRuleSetsFromAssets(QString folder, std::vector<QString> names);

  // Starts the refresh of the last preparation's (or the stored) URLs unless one is running;
  // never fails.
  static void refreshRuleSetsQuietly();
  // The stored map; names that are not safe file names are dropped.
  static RuleSetUrlMap loadRuleSetUrls();
  // One refresh run: at most once per 24 hours (a stored time in the future does not count),
  // one download after another. Answers the number of files updated.
  static QCoro::Task<int> downloadRuleSets(RuleSetUrlMap map);
  static bool refreshRunning();
};

}  // namespace velmora::tunnel
