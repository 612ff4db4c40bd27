// What the discovery sources serve: the CDN trace text, the short link's "location", and the
// files on the code host (the seed pool among them), which the raw host, the CDN and the mirrors
// all serve. Tests change these at run time; `reset()` brings back the defaults.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace velmora::standin {

// The published pool: the seeds of kPoolSeeds, one per line, in file order.
std::string defaultSeedPool();

class DiscoveryContent {
 public:
  DiscoveryContent();

  // The short link's "location"; empty = the link answers 404 without one.
  std::string shortLinkLocation() const;
  void setShortLinkLocation(std::string location);

  // The CDN trace body: a fixed text when one is set, else built per request from the
  // caller's user agent ("ip=", "loc=DE", "colo=FRA" among the lines).
  std::string traceBody(const std::string& userAgent) const;
  void setTraceBody(std::optional<std::string> body);
  std::optional<std::string> traceOverride() const;

  // A file of the code host at (organisation, repository, branch, path); none when absent.
  std::optional<std::string> file(const std::string& org, const std::string& repo,
                                  const std::string& branch, const std::string& path) const;
  // Sets a file; none removes it.
  void setFile(const std::string& org, const std::string& repo, const std::string& branch,
               const std::string& path, std::optional<std::string> content);

  // The pool file at the published coordinates; none = the file is missing (404 everywhere).
  std::optional<std::string> seedPool() const;
  void setSeedPool(std::optional<std::string> text);

  void reset();

 private:
  using FileKey = std::tuple<std::string, std::string, std::string, std::string>;
  mutable std::mutex mutex_;
  std::string location_;
  std::optional<std::string> trace_;
  std::map<FileKey, std::string> files_;
};

}  // namespace velmora::standin
