// The vocabulary of endpoint discovery: the client's network status, the visible steps, and why
// a discovery (or a request) failed.
#pragma once

#include <QString>
#include <optional>

namespace velmora::api {

enum class NetworkStatus { connected, discovering, offline };

enum class DiscoveryStepType {
  detectingNetwork,
  checkingPermission,
  testingCloudflare,
  testingBitly,
  testingGithub
};
inline constexpr int kDiscoveryStepTypeCount = 5;

enum class DiscoveryFailureReason {
  noNetwork,
  cloudflareBlocked,
  bitlyBlocked,
  githubBlocked,
  serverUnreachable,
  unknown
};

QString toString(NetworkStatus status);           // "NetworkStatus.connected"
QString toString(DiscoveryStepType step);         // "DiscoveryStepType.detectingNetwork"
QString toString(DiscoveryFailureReason reason);  // "DiscoveryFailureReason.noNetwork"

struct DiscoveryFailure {
  DiscoveryFailureReason reason = DiscoveryFailureReason::unknown;
  std::optional<QString> detail;

  // "DiscoveryFailure(reason: DiscoveryFailureReason.x, detail: <detail or null>)"
  QString toString() const;
  friend bool operator==(const DiscoveryFailure&, const DiscoveryFailure&) = default;
};

}  // namespace velmora::api
