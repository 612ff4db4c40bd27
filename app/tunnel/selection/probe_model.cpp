/*
 * Turns a tunnel configuration's "outbounds" into a graph of groups and probe targets, then
 * answers which nodes a group leads to. Text is decoded and handed to the document parser, which
 * reads the entries in order and asks the TLS helpers for each node's server name and ALPN list. A
 * structural fault rejects the whole document, whereas a node without a usable endpoint is merely
 * left out. Group members may therefore name tags the graph does not hold, and the walk passes
 * over them.
 */
#include "app/tunnel/selection/probe_model.h"

#include <QRegularExpression>
#include <set>

#include "app/tunnel/config/config_document.h"

namespace velmora::selection {

using common::Json;

namespace {

QString text(const Json& value) { return QString::fromStdString(value.get<std::string>()); }

bool isNodeType(const std::string& type) {
  static const std::set<std::string> kTypes = {"anytls",      "trojan",    "vless", "vmess",
                                               "shadowsocks", "shadowtls", "http",  "socks"};
  return kTypes.count(type) != 0;
}

}  // namespace

// Tag and ALPN are left out, so two nodes with one endpoint and probe name share a key. Server
// h.example, port 443 and no probe name give "h.example|443|".
QString ProbeNode::key() const {
  return server + u'|' + QString::number(port) + u'|' + probeServerName.value_or(QString());
}

const ProbeNode* CoreConfigGraph::node(const QString& tag) const {
  auto it = nodesByTag.find(tag);
  return it == nodesByTag.end() ? nullptr : &it->second;
}

std::optional<CoreConfigGraph> parseCoreConfigText(const QString& configText) {
  try {
    const auto document = tunnel::readConfigDocument(configText);
    if (!document) return std::nullopt;
    return parseCoreConfig(*document);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<CoreConfigGraph> parseCoreConfig(const Json& document) {
  if (!document.is_object()) return std::nullopt;
  auto outbounds = document.find("outbounds");
  if (outbounds == document.end() || !outbounds->is_array()) return std::nullopt;
  CoreConfigGraph graph;
  std::set<QString> seen;
  int index = 0;
  for (const Json& entry : *outbounds) {
    // Counts groups, ignored types and left-out nodes too, so it can differ from the place in
    // `graph.nodes`: a node after one selector gets 1 although it is the first node.
    const int position = index++;
    if (!entry.is_object()) return std::nullopt;
    auto tagIt = entry.find("tag");
    auto typeIt = entry.find("type");
    if (tagIt == entry.end() || !tagIt->is_string() || tagIt->get_ref<const std::string&>().empty())
      return std::nullopt;
    if (typeIt == entry.end() || !typeIt->is_string()) return std::nullopt;
    const QString tag = text(*tagIt);
    // Tags must be unique over all entries, even those ignored below; otherwise one tag could name
    // both a group and a node.
    if (!seen.insert(tag).second) return std::nullopt;
    const std::string& type = typeIt->get_ref<const std::string&>();
    if (type == "selector" || type == "urltest") {
      auto members = entry.find("outbounds");
      if (members == entry.end() || !members->is_array()) return std::nullopt;
      OutboundGroup group{tag, QString::fromStdString(type), {}};
      // Members stay bare tags, unresolved, because they may name entries that come later in the
      // document.
      for (const Json& member : *members) {
        if (!member.is_string()) return std::nullopt;
        group.members.push_back(text(member));
      }
      graph.groupsByTag[tag] = std::move(group);
    } else if (isNodeType(type)) {
      auto server = entry.find("server");
      auto port = entry.find("server_port");
      if (server == entry.end() || !server->is_string() ||
          server->get_ref<const std::string&>().empty())
        continue;
      if (port == entry.end() || !port->is_number_integer()) continue;
      int64_t portValue;
      if (port->is_number_unsigned()) {
        const uint64_t u = port->get<uint64_t>();
        // 9223372036854775808 and above do not fit the signed port field, so such a node is left
        // out before the cast.
        if (u > uint64_t(INT64_MAX)) continue;
        portValue = int64_t(u);
      } else {
        portValue = port->get<int64_t>();
      }
      if (portValue < 1) continue;
      ProbeNode node;
      node.tag = tag;
      node.server = text(*server);
      node.port = portValue;
      node.probeServerName = probeServerName(entry, node.server);
      node.alpn = readAlpn(entry);
      node.index = position;
      // The map takes its copy first, because the next line moves `node` away.
      graph.nodesByTag[tag] = node;
      graph.nodes.push_back(std::move(node));
    }
  }
  return graph;
}

// An empty answer keeps the probe at the TCP step. That is the case when TLS is not explicitly
// enabled, when "insecure" is true, or when one of the listed keys is present, whatever its value.
// Otherwise a non-empty "server_name" wins over the server address.
std::optional<QString> probeServerName(const Json& outbound, const QString& server) {
  auto tls = outbound.find("tls");
  if (tls == outbound.end() || !tls->is_object()) return std::nullopt;
  auto enabled = tls->find("enabled");
  if (enabled == tls->end() || !enabled->is_boolean() || !enabled->get<bool>()) return std::nullopt;
  auto insecure = tls->find("insecure");
  if (insecure != tls->end() && insecure->is_boolean() && insecure->get<bool>())
    return std::nullopt;
  for (const char* pinned :
       {"certificate", "certificate_path", "certificate_public_key_sha256", "reality", "ech"}) {
    if (tls->contains(pinned)) return std::nullopt;
  }
  auto name = tls->find("server_name");
  if (name != tls->end() && name->is_string() && !name->get_ref<const std::string&>().empty())
    return text(*name);
  static const QRegularExpression kIpv4Like(QStringLiteral("^[0-9.]+$"));
  if (server.contains(u':') || kIpv4Like.match(server).hasMatch()) return std::nullopt;
  return server;
}

// Takes a list or a single string: ["h2", 5] and "h2" both give just h2. The "enabled" flag plays
// no part here.
QStringList readAlpn(const Json& outbound) {
  QStringList alpn;
  auto tls = outbound.find("tls");
  if (tls == outbound.end() || !tls->is_object()) return alpn;
  auto value = tls->find("alpn");
  if (value == tls->end()) return alpn;
  if (value->is_array()) {
    for (const Json& item : *value)
      if (item.is_string()) alpn.push_back(text(item));
  } else if (value->is_string() && !value->get_ref<const std::string&>().empty()) {
    alpn.push_back(text(*value));
  }
  return alpn;
}

std::vector<ProbeNode> nodesReachableFrom(const CoreConfigGraph& graph, const QString& entry,
                                          const std::function<bool(const QString&)>& skip) {
  std::vector<ProbeNode> result;
  // A node's own tag as `entry` gives an empty result, not that node.
  if (!graph.isGroup(entry)) return result;
  std::set<QString> added;
  std::set<QString> visited;
  std::function<void(const QString&)> visit = [&](const QString& tag) {
    if (auto group = graph.groupsByTag.find(tag); group != graph.groupsByTag.end()) {
      // Marking a group before walking its members ends cycles: if A holds B and B holds A, the
      // second visit to A stops here.
      if (!visited.insert(tag).second) return;
      if (skip && skip(tag)) return;
      for (const QString& member : group->second.members) visit(member);
    } else if (const ProbeNode* node = graph.node(tag)) {
      // A node shared by several groups takes its place from the first path that reaches it.
      if (added.insert(tag).second) result.push_back(*node);
    }
  };
  visit(entry);
  return result;
}

}  // namespace velmora::selection
