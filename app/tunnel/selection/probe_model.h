// The small model that probing and node ordering read out of a tunnel configuration: the nodes
// that can be probed (endpoint and TLS identity), the "selector" and "urltest" groups with their
// members, and the walk from a group to every node it reaches. Pure functions: every call builds
// a fresh model that the caller owns.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/common/json/json_variant.h"

namespace velmora::selection {

struct ProbeNode {
  QString tag;
  QString server;  // host name or address literal
  int64_t port = 0;
  std::optional<QString> probeServerName;  // none: the probe stops after the TCP connection
  QStringList alpn;
  int index = 0;  // position in the document's "outbounds"

  // server "|" port "|" probe server name (empty when none): the node's identity for probing.
  QString key() const;
};

struct OutboundGroup {
  QString tag;
  QString type;  // "selector" or "urltest"
  QStringList members;
};

struct CoreConfigGraph {
  std::vector<ProbeNode> nodes;
  std::map<QString, ProbeNode> nodesByTag;
  std::map<QString, OutboundGroup> groupsByTag;

  bool isGroup(const QString& tag) const { return groupsByTag.count(tag) != 0; }
  const ProbeNode* node(const QString& tag) const;
};

// From the transport form (standard base64 of the UTF-8 JSON text); none on any failure.
std::optional<CoreConfigGraph> parseCoreConfigText(const QString& text);
// From a decoded document; none when its outbounds are malformed.
std::optional<CoreConfigGraph> parseCoreConfig(const common::Json& document);

std::optional<QString> probeServerName(const common::Json& outbound, const QString& server);
QStringList readAlpn(const common::Json& outbound);

// The nodes reachable from the group `entry`, depth first in member order, each once. A group
// for which `skip` answers true (the entry included) is not expanded.
std::vector<ProbeNode> nodesReachableFrom(const CoreConfigGraph& graph, const QString& entry,
                                          const std::function<bool(const QString&)>& skip = {});

}  // namespace velmora::selection
