/*
 * Holds the texts served by the discovery sources and lets them be replaced while requests are
 * being answered. One mutex guards the link location, the trace override and the file map, and
 * readers get copies, so nobody keeps a reference into guarded data. The seed pool is not stored
 * separately: its getter and setter are the general file calls at one fixed key, so a change made
 * either way reaches every reader of that file. The constructor runs reset(), which gives a new
 * object and a reset one the same content.
 */
#include "tools/operator-standin/discovery.h"

#include <chrono>

#include "tools/operator-standin/hosts.h"

namespace velmora::standin {

// Every seed is followed by a newline, the last one included: seeds "a" and "b" give "a\nb\n".
std::string defaultSeedPool() {
  std::string pool;
  for (const Seed& s : kPoolSeeds) pool += std::string(s.seed) + "\n";
  return pool;
}

DiscoveryContent::DiscoveryContent() { reset(); }

// Drops every file, including those added through setFile(), before putting the default pool back.
// It all happens under one lock, so a reader never meets a half-reset map.
void DiscoveryContent::reset() {
  std::lock_guard lock(mutex_);
  location_ = defaultShortLinkLocation();
  trace_.reset();
  files_.clear();
  files_[{std::string(kCodeHostOrg), std::string(kCodeHostRepo), std::string(kCodeHostBranch),
          std::string(kCodeHostFile)}] = defaultSeedPool();
}

std::string DiscoveryContent::shortLinkLocation() const {
  std::lock_guard lock(mutex_);
  return location_;
}

void DiscoveryContent::setShortLinkLocation(std::string location) {
  std::lock_guard lock(mutex_);
  location_ = std::move(location);
}

std::string DiscoveryContent::traceBody(const std::string& userAgent) const {
  {
    // The inner block releases the lock before the text is built; only the override needs
    // guarding.
    std::lock_guard lock(mutex_);
    if (trace_) return *trace_;
  }
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // Adding 1000 and dropping the first character pads the milliseconds to three digits: 45 becomes
  // "1045", then "045", so 1700000000045 ms prints as "1700000000.045".
  const std::string ts =
      std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 + 1000).substr(1);
  return "fl=29f412\n"
         "h=" +
         std::string(kCdnTraceHost) +
         "\n"
         "ip=203.0.113.24\n"
         "ts=" +
         ts +
         "\n"
         "visit_scheme=https\n"
         "uag=" +
         userAgent +
         "\n"
         "colo=FRA\n"
         "sliver=none\n"
         "http=http/1.1\n"
         "loc=DE\n"
         "tls=TLSv1.3\n"
         "sni=plaintext\n"
         "warp=off\n"
         "gateway=off\n"
         "rbi=off\n"
         "kex=X25519\n";
}

void DiscoveryContent::setTraceBody(std::optional<std::string> body) {
  std::lock_guard lock(mutex_);
  trace_ = std::move(body);
}

std::optional<std::string> DiscoveryContent::traceOverride() const {
  std::lock_guard lock(mutex_);
  return trace_;
}

std::optional<std::string> DiscoveryContent::file(const std::string& org, const std::string& repo,
                                                  const std::string& branch,
                                                  const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = files_.find({org, repo, branch, path});
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

void DiscoveryContent::setFile(const std::string& org, const std::string& repo,
                               const std::string& branch, const std::string& path,
                               std::optional<std::string> content) {
  std::lock_guard lock(mutex_);
  // An empty text is still a file, with no content; only an absent value removes the entry, and
  // removing one that is not there does nothing.
  if (content)
    files_[{org, repo, branch, path}] = std::move(*content);
  else
    files_.erase({org, repo, branch, path});
}

// Takes no lock of its own, because file() does; locking the non-recursive mutex twice in one
// thread would be undefined and typically hang.
std::optional<std::string> DiscoveryContent::seedPool() const {
  return file(std::string(kCodeHostOrg), std::string(kCodeHostRepo), std::string(kCodeHostBranch),
              std::string(kCodeHostFile));
}

void DiscoveryContent::setSeedPool(std::optional<std::string> text) {
  setFile(std::string(kCodeHostOrg), std::string(kCodeHostRepo), std::string(kCodeHostBranch),
          std::string(kCodeHostFile), std::move(text));
}

}  // namespace velmora::standin
