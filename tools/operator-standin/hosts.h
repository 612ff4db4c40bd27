// The host names the operator stand-in answers for, all under the reserved test domain
// "velmora.test" (".test" never resolves on a real network). A client reaches them by mapping
// each name to 127.0.0.1:<port> (libcurl's connect-to option); the stand-in tells them apart by
// the Host header, or by the TLS server name when a request carries no Host header.
//
// These are also the values a demo build compiles in as its discovery build settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::standin {

inline constexpr std::string_view kTestDomain = "velmora.test";

// The operator's API. The default base URL is the one a fresh installation tries first.
inline constexpr std::string_view kApiHost = "api.velmora.test";
inline constexpr std::string_view kDefaultApiBaseUrl = "https://api.velmora.test/v1";

// API hosts named by seeds. A seed is the base64 form of one DNS label; the client builds the
// base URL "https://" + kSeedHostFirstLabel + "." + label + "." + kSeedHostSuffix + "/v1".
inline constexpr std::string_view kSeedHostFirstLabel = "api";
inline constexpr std::string_view kSeedHostSuffix = "velmora.test";

struct Seed {
  std::string_view label;  // the DNS label
  std::string_view seed;   // its base64 form, as it appears in the pool and in the build
};

// The published pool, in file order; the last line is tried first. "retired" names a host that
// still has a certificate but no longer serves the API (every request answers 404).
inline constexpr Seed kPoolSeeds[] = {
    {"retired", "cmV0aXJlZA=="},
    {"west", "d2VzdA=="},
    {"south", "c291dGg="},
    {"north", "bm9ydGg="},
};
inline constexpr std::string_view kRetiredSeedLabel = "retired";

// The three seeds a client compiles in as its last fallback, in priority order.
inline constexpr Seed kFallbackSeeds[] = {
    {"fallback-a", "ZmFsbGJhY2stYQ=="},
    {"fallback-b", "ZmFsbGJhY2stYg=="},
    {"fallback-c", "ZmFsbGJhY2stYw=="},
};

// Discovery sources.
// CDN trace: GET https://trace.velmora.test/cdn-cgi/trace (key=value lines).
inline constexpr std::string_view kCdnTraceHost = "trace.velmora.test";
inline constexpr std::string_view kCdnTracePath = "/cdn-cgi/trace";
// Short link: GET https://link.velmora.test/TarnwickVaultlineAPI answers 301 with "location".
inline constexpr std::string_view kShortLinkHost = "link.velmora.test";
inline constexpr std::string_view kShortLinkPath = "/TarnwickVaultlineAPI";
// Code host, raw files: https://raw.velmora.test/<org>/<repo>/<branch>/<file>, also with
// "refs/heads/<branch>".
inline constexpr std::string_view kCodeHostRawHost = "raw.velmora.test";
inline constexpr std::string_view kCodeHostOrg = "tarnwickvaultline";
inline constexpr std::string_view kCodeHostRepo = "assets";
inline constexpr std::string_view kCodeHostBranch = "master";
inline constexpr std::string_view kCodeHostFile = "api/endpoint.txt";
// CDN serving code-host files: https://cdn.velmora.test/gh/<org>/<repo>@<branch>/<file>.
inline constexpr std::string_view kCdnMirrorHost = "cdn.velmora.test";
// Mirror proxies: <mirror base> + "/" + the full raw URL. The first base belongs to one mirror
// service ("relayhub"), the other four to a second one ("mirrorlane": main host, then "hk.",
// "cdn." and "edgeone.").
inline constexpr std::string_view kMirrorServiceOne = "relayhub";
inline constexpr std::string_view kMirrorServiceTwo = "mirrorlane";
inline constexpr std::string_view kMirrorHosts[] = {
    "relayhub.velmora.test",       "mirrorlane.velmora.test",         "hk.mirrorlane.velmora.test",
    "cdn.mirrorlane.velmora.test", "edgeone.mirrorlane.velmora.test",
};

// The card processor: POST https://cards.velmora.test/v1/tokens (card fields, form-encoded, with
// the publishable key as bearer) answers a one-time card token.
inline constexpr std::string_view kCardProcessorHost = "cards.velmora.test";

// Test control: https://control.velmora.test/_control/... (never part of a client build).
inline constexpr std::string_view kControlHost = "control.velmora.test";

// Zone hosts: a server's zone that is a valid DNS label, in lower case, under this suffix, names
// the tunnel node of that zone for server probes ("japan_auto.zones.velmora.test").
inline constexpr std::string_view kZoneHostSuffix = "zones.velmora.test";
// Letters, digits, "_" and "-" (not at either end), 1 to 63 of them.
bool isZoneLabel(std::string_view zone);
std::string zoneHost(std::string_view zone);  // lower case

// What a host is for.
enum class HostRole {
  Api,
  RetiredApi,
  CdnTrace,
  ShortLink,
  CodeHostRaw,
  CdnMirror,
  Mirror,
  CardProcessor,
  Control
};

struct HostInfo {
  std::string name;
  HostRole role;
};

// Every host the stand-in serves (the server certificate covers each of them).
const std::vector<HostInfo>& allHosts();
// The role of a host name (lower case, without port); false when the stand-in does not serve it.
bool roleOf(std::string_view host, HostRole* role);

std::string seedHost(std::string_view label);     // "api.<label>.velmora.test"
std::string seedBaseUrl(std::string_view label);  // "https://api.<label>.velmora.test/v1"
std::string mirrorBase(std::string_view host);    // "https://<host>"
// "https://raw.velmora.test/tarnwickvaultline/assets/master/api/endpoint.txt"
std::string rawPoolUrl();
// The "location" the short link answers by default (the "refs/heads" form of the raw URL).
std::string defaultShortLinkLocation();
std::string cdnPoolUrl();  // "https://cdn.velmora.test/gh/tarnwickvaultline/assets@master/..."

// libcurl connect-to entries "HOST:443:127.0.0.1:PORT" for every host.
std::vector<std::string> connectToEntries(int port);

}  // namespace velmora::standin
