/*
 * Copies the constants of the build header into one settings value, so the rest of the client
 * reads ordinary Qt strings and lists instead of the constants. Single constants become strings;
 * the mirror bases and fallback seeds become lists that keep the order of their arrays, which
 * matters because that order is their priority.
 */
#include "app/api/api_settings.h"

#include "app/api/api_build_settings.h"

namespace velmora::api {

ApiSettings ApiSettings::compiledIn() {
  ApiSettings s;
  s.configuredEndpoint = QString::fromUtf8(build::kConfiguredEndpoint);
  s.defaultBaseUrl = QString::fromUtf8(build::kDefaultBaseUrl);
  s.cdnTraceUrl = QString::fromUtf8(build::kCdnTraceUrl);
  s.shortLinkUrl = QString::fromUtf8(build::kShortLinkUrl);
  s.shortLinkServiceName = QString::fromUtf8(build::kShortLinkServiceName);
  s.reachabilityHost = QString::fromUtf8(build::kReachabilityHost);
  s.codeHostRawHost = QString::fromUtf8(build::kCodeHostRawHost);
  s.codeHostOrg = QString::fromUtf8(build::kCodeHostOrg);
  s.codeHostRepo = QString::fromUtf8(build::kCodeHostRepo);
  s.codeHostBranch = QString::fromUtf8(build::kCodeHostBranch);
  s.codeHostFile = QString::fromUtf8(build::kCodeHostFile);
  s.poolCdnBase = QString::fromUtf8(build::kPoolCdnBase);
  for (const char* m : build::kMirrorBases) s.mirrorBases << QString::fromUtf8(m);
  const QStringList names = [] {
    QStringList n;
    for (const char* m : build::kMirrorServiceNames) n << QString::fromUtf8(m);
    return n;
  }();
  // value() gives an empty string for an index past the end, so a build that names fewer than two
  // services leaves the field empty instead of failing on the access.
  s.mirrorServiceOne = names.value(0);
  s.mirrorServiceTwo = names.value(1);
  for (const char* seed : build::kFallbackSeeds) s.fallbackSeeds << QString::fromUtf8(seed);
  s.seedHostFirstLabel = QString::fromUtf8(build::kSeedHostFirstLabel);
  s.seedHostSuffix = QString::fromUtf8(build::kSeedHostSuffix);
  s.roomId = QString::fromUtf8(build::kRoomId);
  s.trustedKey = QString::fromUtf8(build::kTrustedBootstrapKey);
  return s;
}

}  // namespace velmora::api
