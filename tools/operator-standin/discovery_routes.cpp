// The discovery sources: CDN trace, short link, raw code-host files, the CDN that serves them,
// and the mirror proxies in front of the raw host.
#include <vector>

#include "tools/operator-standin/route_sets.h"

namespace velmora::standin {
namespace {

constexpr const char* kPlain = "text/plain; charset=utf-8";

Reply notFound() { return Reply::text("404: Not Found", 404); }

// Splits at slashes and drops empty parts, so leading, doubled and trailing slashes do not matter:
// "/a//b/" gives "a" and "b".
std::vector<std::string> segments(std::string_view path) {
  std::vector<std::string> out;
  size_t start = 0;
  // After a trailing slash, start equals the size. substr() allows that and yields an empty part,
  // which is skipped.
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    // For the last part slash is npos, and the resulting huge length is cut off at the end of the
    // path.
    const std::string_view seg = path.substr(start, slash - start);
    if (!seg.empty()) out.emplace_back(seg);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// A raw-host path: /<org>/<repo>/<branch>/<file...> or /<org>/<repo>/refs/heads/<branch>/<file...>.
std::optional<std::string> rawFile(const DiscoveryContent& content, std::string_view path) {
  const std::vector<std::string> seg = segments(path);
  // Organisation, repository, branch and at least one file part are required.
  if (seg.size() < 4) return std::nullopt;
  size_t branchAt = 2;
  // The long form needs six parts. With five, as in /o/r/refs/heads/x, the path is read as branch
  // "refs" and file "heads/x".
  if (seg.size() >= 6 && seg[2] == "refs" && seg[3] == "heads") branchAt = 4;
  std::string file;
  // Joins the remaining parts back with single slashes, the form in which the file's path is
  // looked up: "data" and "a.txt" become "data/a.txt".
  for (size_t i = branchAt + 1; i < seg.size(); ++i) file += (file.empty() ? "" : "/") + seg[i];
  if (file.empty()) return std::nullopt;
  return content.file(seg[0], seg[1], seg[branchAt], file);
}

// Shared by the raw host and the mirrors, so both give the same answer for the same path.
Reply serveRaw(const DiscoveryContent& content, std::string_view path) {
  auto file = rawFile(content, path);
  return file ? Reply::text(*file, 200, kPlain) : notFound();
}

}  // namespace

void addDiscoveryRoutes(RouteTable& table, RouteContext& ctx) {
  RouteContext* c = &ctx;

  table.add(HostRole::CdnTrace, "GET", std::string(kCdnTracePath), [c](const Request& req) {
    return Reply::text(c->discovery.traceBody(req.header("User-Agent")), 200, "text/plain");
  });

  table.add(HostRole::ShortLink, "GET", std::string(kShortLinkPath), [c](const Request&) {
    // Read once, so the page's link and the header agree even if the location is changed
    // meanwhile.
    const std::string location = c->discovery.shortLinkLocation();
    if (location.empty()) return Reply::text("Link not found", 404);
    Reply r = Reply::text("<html><head><title>Velmora</title></head><body><a href=\"" + location +
                              "\">moved here</a></body></html>",
                          301, "text/html; charset=utf-8");
    r.headers.emplace_back("location", location);
    return r;
  });

  table.add(HostRole::CodeHostRaw, "GET", "/.*",
            [c](const Request& req) { return serveRaw(c->discovery, req.path); });

  // /gh/<org>/<repo>@<branch>/<file...>
  table.add(
      HostRole::CdnMirror, "GET", "/gh/([^/]+)/([^/@]+)@([^/]+)/(.+)", [c](const Request& req) {
        // The pattern keeps "@" out of the repository and "/" out of the branch:
        // /gh/o/r@main/data/a.txt gives "o", "r", "main" and "data/a.txt". A branch name
        // containing a slash cannot be reached in this form.
        auto file =
            c->discovery.file(req.captures[0], req.captures[1], req.captures[2], req.captures[3]);
        return file ? Reply::text(*file, 200, kPlain) : notFound();
      });

  // <mirror base>/<full raw URL>; some clients collapse the "//" after the scheme.
  table.add(HostRole::Mirror, "GET", "/https:/+([^/]+)(/.*)", [c](const Request& req) {
    // Only URLs of the raw host are served through a mirror. The second capture starts with a
    // slash and is handled exactly like a path on that host.
    if (req.captures[0] != kCodeHostRawHost) return Reply::text("upstream not allowed", 403);
    return serveRaw(c->discovery, req.captures[1]);
  });
}

}  // namespace velmora::standin
