// The preparation of the tunnel configuration before every start, in a fixed order: the selector
// defaults for the chosen zone and route mode, node selection's pre-start decision (through
// ConnectDecisionHook), and the rule-set step, which records the rule sets' download addresses
// and points every remote rule set that has a valid local file at that file. Each step takes and
// gives the transport form and gives its input back unchanged when it fails, so preparation never
// stops a start; a configuration that cannot be read at all fails at the start call.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "app/tunnel/config/config_document.h"
#include "app/tunnel/config/rule_set_files.h"

namespace velmora::tunnel {

// `global`: everything through the tunnel; `zoneTag`: the zone chosen in the server picker,
// empty for the client's own choice.
QCoro::Task<QString> prepareCoreConfig(QString config, bool global, QString zoneTag);

// "Proxy" (a selector) starts on the zone (or "auto"); "DomesticSplit" (a selector) on "Proxy"
// in global mode, else on "direct-out". Any failure answers `config` unchanged.
QString applySelectorDefaults(const QString& config, bool global, const QString& zoneTag);

// File name -> URL of every rule-set entry with a file name, remote and local alike.
RuleSetUrlMap collectRuleSetUrls(const ConfigDocument& document);
// Stores a non-empty map under "ruleset_urls_json"; failures are ignored.
void persistRuleSetUrls(const RuleSetUrlMap& map);

class RuleSetHelper {
 public:
  // Seeds the remote rule sets' files, then turns every remote entry whose local file is valid
  // into a local one ("path": "rules/<name>"). Changes the document in place.
  static QCoro::Task<> rewriteRuleSets(ConfigDocument& document);
};

class ConfigHelper {
 public:
  // Records the URLs (the process-wide cache and the preferences), rewrites the rule sets and
  // writes the document back; `text` unchanged on any failure.
  static QCoro::Task<QString> prepareRuleSets(QString text);
};

}  // namespace velmora::tunnel
