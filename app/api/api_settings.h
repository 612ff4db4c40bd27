// The addresses and fixed values the API client works with: the build's settings, held in one
// copyable value so that tests can point a client at their own servers.
#pragma once

#include <QString>
#include <QStringList>

namespace velmora::api {

struct ApiSettings {
  QString configuredEndpoint;    // explicit API endpoint; empty = discover
  QString defaultBaseUrl;        // tried first by a fresh installation
  QString cdnTraceUrl;           // discovery step 3
  QString shortLinkUrl;          // discovery step 4
  QString shortLinkServiceName;  // in log texts
  QString reachabilityHost;      // resolved when the connectivity watcher fails
  QString codeHostRawHost;       // raw-content host of the code host
  QString codeHostOrg, codeHostRepo, codeHostBranch, codeHostFile;  // the seed-pool file
  QString poolCdnBase;         // CDN that serves code-host files
  QStringList mirrorBases;     // five mirror proxy origins, in priority order
  QString mirrorServiceOne;    // name of the service of the first mirror base
  QString mirrorServiceTwo;    // name of the service of the other four
  QStringList fallbackSeeds;   // compiled-in seeds, in priority order
  QString seedHostFirstLabel;  // "https://" + first + "." + label + "." + suffix + "/v1"
  QString seedHostSuffix;
  QString roomId;      // X-Room-Id
  QString trustedKey;  // base64 Ed25519 public key; empty = not pinned

  // The values compiled into this build.
  static ApiSettings compiledIn();
};

}  // namespace velmora::api
