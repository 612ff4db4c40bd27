/*
 * Turns rule-set URLs into checked file names, fills gaps in the folder from the app's assets and
 * replaces files with downloaded ones. The static methods share one process-wide object holding
 * the environment callbacks, the URL map, the running seeding and the refresh flag. A refresh
 * takes the cached map, or the stored one if the cache is empty, and passes it to downloadRuleSets
 * in a spawned coroutine. Seeding and downloading both write through writeThenRename. The map and
 * the flag are plain members without a lock, so calls belong on one thread.
 */
#include "app/tunnel/config/rule_set_files.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <cstdio>
#include <exception>

#include "app/api/http/http_client.h"
#include "app/api/network_manager.h"
#include "app/api/preference_keys.h"
#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"
#include "app/common/storage/key_value_store.h"
#include "app/common/time/clock.h"
#include "app/common/ui/app_assets.h"

namespace velmora::tunnel {
namespace {

// Header names (named arrays: GCC 12 mishandles array literals inside coroutines).
const QByteArray kIfNoneMatch = QByteArrayLiteral("if-none-match");
const QByteArray kEtag = QByteArrayLiteral("etag");
const QByteArray kGet = QByteArrayLiteral("GET");

struct Shared {
  RuleSetEnvironment environment;
  RuleSetUrlMap urlCache;
  common::SingleFlight<bool> seeding;
  bool refreshRunning = false;
};

RuleSetEnvironment defaultEnvironment() {
  RuleSetEnvironment e;
  // Without a folder, downloadRuleSets answers 0 before it reads the preferences or sends a
  // request.
  e.ruleSetDir = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
  e.preferences = [] { return api::NetworkManager::instance().preferences(); };
  e.assetsDir = [] { return common::AppAssets::dir(); };
  return e;
}

Shared& shared() {
  // Created on first use and never destroyed, so a coroutine that ends late in shutdown can still
  // reach it.
  static Shared* s = [] {
    auto* created = new Shared();
    created->environment = defaultEnvironment();
    return created;
  }();
  return *s;
}

// Writes `bytes` to `path` + `suffix`, then moves that file onto `path` (replacing it).
bool writeThenRename(const QString& path, const QString& suffix, const QByteArray& bytes) {
  // The temporary file lies beside its target, so the rename stays within one folder. Seeding and
  // downloading pass different suffixes and so never write the same temporary file.
  const QString temporary = path + suffix;
  {
    // This scope closes the file before it is renamed.
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // write may only fill QFile's buffer, so a full disk can first show at flush. Either failure
    // removes the partial file and leaves the target as it was.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
      file.close();
      QFile::remove(temporary);
      return false;
    }
  }
  // QFile::rename refuses a target that exists. POSIX rename replaces it in one step, so a reader
  // finds either the old file or the new one.
  if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) !=
      0) {
    QFile::remove(temporary);
    return false;
  }
  return true;
}

// Counts all matches but hands out only the first value; with no match, `value` is left untouched.
// The count lets the caller tell a single entity tag from several.
int countHeaders(const api::HttpHeaders& headers, const QByteArray& name, QByteArray* value) {
  int n = 0;
  for (const auto& [k, v] : headers) {
    if (k.compare(name, Qt::CaseInsensitive) != 0) continue;
    if (n++ == 0) *value = v;
  }
  return n;
}

}  // namespace

void RuleSetUrlMap::put(const QString& name, const QString& url) {
  for (auto& [n, u] : entries_) {
    if (n == name) {
      u = url;
      return;
    }
  }
  entries_.emplace_back(name, url);
}

std::optional<QString> RuleSetUrlMap::url(const QString& name) const {
  for (const auto& [n, u] : entries_)
    if (n == name) return u;
  return std::nullopt;
}

// The character class has no slash or backslash, and the first character cannot be a dot. It would
// still accept "a..b.srs", which is why two dots in a row are tested separately.
bool isSafeRuleSetFileName(const QString& name) {
  static const QRegularExpression pattern(
      QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,250}\\.srs$"));
  return pattern.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

std::optional<QString> ruleSetFileName(const ConfigDocument& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto it = entry.find("url");
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  const std::string& text = it->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString path = url.path(QUrl::FullyEncoded);
  if (path.isEmpty()) return std::nullopt;
  // The path is split while still encoded and decoded afterwards. For "/sets/a%2Fb.srs" the last
  // segment is "a%2Fb.srs", which decodes to "a/b.srs" and is refused below; decoding first would
  // have yielded "b.srs".
  const QString last = path.section(u'/', -1);
  const QString name = QUrl::fromPercentEncoding(last.toLatin1());
  if (!name.endsWith(QStringLiteral(".srs")) || name.contains(u'/') || name.contains(u'\\') ||
      name.contains(QStringLiteral("..")))
    return std::nullopt;
  // The name comes from the server: only plain file names are used.
  if (!isSafeRuleSetFileName(name)) return std::nullopt;
  return name;
}

QString ruleSetFilePath(const QString& folder, const QString& name) { return folder + u'/' + name; }

bool hasRuleSetMagic(const QByteArray& bytes) {
  return bytes.size() >= 4 && bytes[0] == 'S' && bytes[1] == 'R' && bytes[2] == 'S';
}

bool isValidRuleSetFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // A file shorter than 4 bytes or a failed read gives a shorter array, which fails the size test.
  return hasRuleSetMagic(file.read(4));
}

RuleSetEnvironment& RuleSetFiles::environment() { return shared().environment; }

void RuleSetFiles::resetForTesting() {
  Shared& s = shared();
  s.environment = defaultEnvironment();
  s.urlCache = {};
  s.seeding = common::SingleFlight<bool>();
  s.refreshRunning = false;
}

const RuleSetUrlMap& RuleSetFiles::urlCache() { return shared().urlCache; }
void RuleSetFiles::setUrlCache(RuleSetUrlMap map) { shared().urlCache = std::move(map); }
bool RuleSetFiles::refreshRunning() { return shared().refreshRunning; }

QCoro::Task<> RuleSetFiles::seedRuleSetsFromAssets(QString folder, std::vector<QString> names) {
  const QString assets =
      shared().environment.assetsDir ? shared().environment.assetsDir() : QString();
  for (const QString& name : names) {
    if (!isSafeRuleSetFileName(name)) continue;
    const QString target = ruleSetFilePath(folder, name);
    // A valid file is left alone, since it may be a download newer than the shipped copy.
    if (isValidRuleSetFile(target)) continue;
    QFile asset(assets + QStringLiteral("/rules/") + name);
    if (!asset.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = asset.readAll();
    if (bytes.isEmpty()) continue;
    writeThenRename(target, QStringLiteral(".seed"), bytes);
  }
  co_return;
}

QCoro::Task<> RuleSetFiles::seedRuleSetsOnce(QString folder, std::vector<QString> names) {
  // The lambda captures nothing and takes its arguments by value, so the coroutine frame owns them
  // and does not depend on the closure's lifetime.
  auto seed = [](QString into, std::vector<QString> files) -> QCoro::Task<bool> {
    // A failed seeding also ends with true, so everyone who joined it simply carries on.
    try {
      auto seeding = seedRuleSetsFromAssets(std::move(into), std::move(files));
      co_await seeding;
    } catch (const std::exception&) {
    }
    co_return true;
  };
  const common::SharedFuture<bool> running =
      shared().seeding.join([seed, folder, names] { return seed(folder, names); });
  auto waiting = running.wait();
  co_await waiting;
}

RuleSetUrlMap RuleSetFiles::loadRuleSetUrls() {
  RuleSetUrlMap map;
  try {
    common::KeyValueStore* prefs =
        shared().environment.preferences ? shared().environment.preferences() : nullptr;
    if (!prefs) return map;
    const std::optional<QString> text = prefs->getString(kRuleSetUrlsKey);
    if (!text || text->isEmpty()) return map;
    // With false as the last argument, malformed text gives a discarded value instead of an
    // exception, and the is_object test turns it away.
    const ConfigDocument json = ConfigDocument::parse(text->toStdString(), nullptr, false);
    if (!json.is_object()) return map;
    for (const auto& [key, value] : json.items()) {
      if (key.empty() || !value.is_string() || value.get_ref<const std::string&>().empty())
        continue;
      const QString name = QString::fromStdString(key);
      // The stored names are checked again: the file is joined into the rule-set folder.
      if (!isSafeRuleSetFileName(name)) continue;
      map.put(name, QString::fromStdString(value.get<std::string>()));
    }
  } catch (const std::exception&) {
    // Entries already read are given up too, so an exception never yields half a map.
    return {};
  }
  return map;
}

QCoro::Task<int> RuleSetFiles::downloadRuleSets(RuleSetUrlMap map) {
  // A copy, so that replacing the environment during a suspension neither changes this run nor
  // destroys a callback whose coroutine is still waiting.
  RuleSetEnvironment environment = shared().environment;
  // (No co_await inside a conditional expression: GCC 12 miscompiles it.)
  std::optional<QString> folder;
  if (environment.ruleSetDir) folder = co_await environment.ruleSetDir();
  if (!folder || folder->isEmpty()) co_return 0;

  common::KeyValueStore* prefs = environment.preferences ? environment.preferences() : nullptr;
  if (prefs) {
    // With a last run at 1,000,000, a call at 87,399,999 is 86,399,999 ms later and stops here;
    // one millisecond later it goes ahead. Requiring last <= now keeps a clock that was set back
    // from blocking refreshes.
    const qint64 last = prefs->getInt(kRuleSetLastRefreshKey).value_or(0);
    const qint64 now = common::TimeSource::clock().nowMillis();
    if (last > 0 && last <= now && now - last < kRuleSetRefreshIntervalMs) co_return 0;
  }

  int updated = 0;
  api::HttpClient client;
  // `map` is a by-value parameter living in the coroutine frame, so these references survive the
  // suspension at send.
  for (const auto& [name, url] : map.entries()) {
    // Caught per entry, so one failing file does not stop the rest.
    try {
      // Checked here as well because setUrlCache accepts any map.
      if (!isSafeRuleSetFileName(name)) continue;
      const QUrl parsed(url, QUrl::StrictMode);
      if (!parsed.isValid() || parsed.scheme() != QLatin1String("https") || parsed.host().isEmpty())
        continue;
      const QString target = ruleSetFilePath(*folder, name);
      api::HttpRequest request;
      request.method = kGet;
      request.url = url;
      request.timeoutMs = kRuleSetResponseTimeoutMs;
      request.connectTimeoutMs = kRuleSetConnectTimeoutMs;
      request.maxBodyBytes = kRuleSetMaxBytes;
      // The entity tag only stands for a file that is still there and sound; otherwise an
      // unchanged answer would keep a missing or broken file for good.
      if (prefs && isValidRuleSetFile(target)) {
        const QString tag = prefs->getString(kRuleSetEtagKeyPrefix + name).value_or(QString());
        if (!tag.isEmpty()) request.headers.emplace_back(kIfNoneMatch, tag.toUtf8());
      }
      const api::HttpResult result = co_await client.send(std::move(request));
      const auto* response = std::get_if<api::HttpResponse>(&result);
      // An unchanged answer (304) also ends here: the file and its tag stay, and it does not count
      // as updated.
      if (!response || response->status != 200) continue;
      // Tested before writing, so an error page sent with status 200 cannot replace a good file.
      if (!hasRuleSetMagic(response->body)) continue;
      if (!writeThenRename(target, QStringLiteral(".new"), response->body)) continue;
      ++updated;
      // The tag is stored after the file. If this step fails, the old tag merely causes another
      // download, whereas a new tag beside an old file would make the server answer "unchanged".
      if (prefs) {
        try {
          QByteArray tag;
          const int tags = countHeaders(response->headers, kEtag, &tag);
          // Exactly one non-empty tag is stored. None, or a single empty one, erases the old tag,
          // which described the previous contents; several leave the stored one as it is.
          if (tags == 1 && !tag.isEmpty()) {
            prefs->writeString(kRuleSetEtagKeyPrefix + name, QString::fromUtf8(tag));
          } else if (tags <= 1) {
            prefs->erase(kRuleSetEtagKeyPrefix + name);
          }
        } catch (const std::exception&) {
        }
      }
    } catch (const std::exception&) {
    }
  }
  client.close();
  // Stored even if no file was updated, so a run whose downloads all failed also waits out the
  // interval.
  if (prefs) {
    try {
      prefs->writeInt(kRuleSetLastRefreshKey, common::TimeSource::clock().nowMillis());
    } catch (const std::exception&) {
    }
  }
  co_return updated;
}

void RuleSetFiles::refreshRuleSetsQuietly() {
  RuleSetUrlMap map = shared().urlCache;
  if (map.empty()) map = loadRuleSetUrls();
  if (map.empty()) return;
  if (shared().refreshRunning) return;
  // Set before the coroutine is spawned, so a second call cannot start another run in between.
  shared().refreshRunning = true;
  auto run = [](RuleSetUrlMap urls) -> QCoro::Task<> {
    try {
      co_await downloadRuleSets(std::move(urls));
    } catch (const std::exception&) {
    }
    // Reached after a caught exception too; otherwise one failed run would block all later
    // refreshes.
    shared().refreshRunning = false;
  };
  common::spawn(run(std::move(map)), QStringLiteral("[RuleSets] refresh"));
}

}  // namespace velmora::tunnel
