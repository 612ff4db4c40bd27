#include "tools/operator-standin/hosts.h"

#include <cctype>

namespace velmora::standin {

std::string seedHost(std::string_view label) {
  return std::string(kSeedHostFirstLabel) + "." + std::string(label) + "." +
         std::string(kSeedHostSuffix);
}

std::string seedBaseUrl(std::string_view label) { return "https://" + seedHost(label) + "/v1"; }

std::string mirrorBase(std::string_view host) { return "https://" + std::string(host); }

namespace {
// branchPart goes in as it stands, slashes included, so one helper serves both the plain and the
// "refs/heads/" form of the raw URL.
std::string coordinates(std::string_view branchPart) {
  return std::string(kCodeHostOrg) + "/" + std::string(kCodeHostRepo) + "/" +
         std::string(branchPart) + "/" + std::string(kCodeHostFile);
}
}  // namespace

std::string rawPoolUrl() {
  return "https://" + std::string(kCodeHostRawHost) + "/" + coordinates(kCodeHostBranch);
}

std::string defaultShortLinkLocation() {
  return "https://" + std::string(kCodeHostRawHost) + "/" +
         coordinates("refs/heads/" + std::string(kCodeHostBranch));
}

std::string cdnPoolUrl() {
  return "https://" + std::string(kCdnMirrorHost) + "/gh/" + std::string(kCodeHostOrg) + "/" +
         std::string(kCodeHostRepo) + "@" + std::string(kCodeHostBranch) + "/" +
         std::string(kCodeHostFile);
}

const std::vector<HostInfo>& allHosts() {
  // Built on the first call and kept until the process ends, so the returned reference stays
  // valid; C++ makes this initialisation thread-safe.
  static const std::vector<HostInfo> hosts = [] {
    std::vector<HostInfo> h;
    h.push_back({std::string(kApiHost), HostRole::Api});
    for (const Seed& s : kPoolSeeds)
      h.push_back(
          {seedHost(s.label), s.label == kRetiredSeedLabel ? HostRole::RetiredApi : HostRole::Api});
    for (const Seed& s : kFallbackSeeds) h.push_back({seedHost(s.label), HostRole::Api});
    h.push_back({std::string(kCdnTraceHost), HostRole::CdnTrace});
    h.push_back({std::string(kShortLinkHost), HostRole::ShortLink});
    h.push_back({std::string(kCodeHostRawHost), HostRole::CodeHostRaw});
    h.push_back({std::string(kCdnMirrorHost), HostRole::CdnMirror});
    for (std::string_view m : kMirrorHosts) h.push_back({std::string(m), HostRole::Mirror});
    h.push_back({std::string(kCardProcessorHost), HostRole::CardProcessor});
    h.push_back({std::string(kControlHost), HostRole::Control});
    return h;
  }();
  return hosts;
}

bool roleOf(std::string_view host, HostRole* role) {
  for (const HostInfo& h : allHosts()) {
    // An exact, case-sensitive match, so the caller must lower the case and strip the port first.
    // On a miss *role is left untouched.
    if (h.name == host) {
      if (role) *role = h.role;
      return true;
    }
  }
  return false;
}

std::vector<std::string> connectToEntries(int port) {
  std::vector<std::string> out;
  for (const HostInfo& h : allHosts())
    out.push_back(h.name + ":443:127.0.0.1:" + std::to_string(port));
  return out;
}

bool isZoneLabel(std::string_view zone) {
  // The empty test has to come first: front() and back() are undefined on an empty view.
  if (zone.empty() || zone.size() > 63 || zone.front() == '-' || zone.back() == '-') return false;
  for (char c : zone) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Does not validate its input, so check isZoneLabel first. "Japan_Auto" gives
// "japan_auto.zones.velmora.test".
std::string zoneHost(std::string_view zone) {
  std::string host(zone);
  for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
  return host + "." + std::string(kZoneHostSuffix);
}

}  // namespace velmora::standin
