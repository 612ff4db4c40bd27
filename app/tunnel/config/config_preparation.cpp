/*
 * Prepares a configuration for a tunnel start: it sets the selector defaults, lets an installed
 * decision hook replace the text, then records rule-set addresses and switches remote rule sets to
 * local files. The steps can work on text or share one parsed document, which spares repeated
 * decoding. Failures to read or rewrite are caught and leave the text as it was before that step.
 * The rule-set step suspends while files are looked up and seeded, so other work can run in
 * between.
 */
#include "app/tunnel/config/config_preparation.h"

#include <QDebug>
#include <exception>
#include <stdexcept>

#include "app/api/preference_keys.h"
#include "app/common/storage/key_value_store.h"
#include "app/tunnel/config/connect_decision_hook.h"

namespace velmora::tunnel {
namespace {

// The pointer leads into `document` and holds only until that part is changed. The list it points
// to may be empty.
const ConfigDocument* ruleSetList(const ConfigDocument& document) {
  auto route = document.find("route");
  if (route == document.end() || !route->is_object()) return nullptr;
  auto list = route->find("rule_set");
  if (list == route->end() || !list->is_array()) return nullptr;
  return &*list;
}

bool isRemote(const ConfigDocument& entry) {
  auto type = entry.find("type");
  return type != entry.end() && type->is_string() &&
         type->get_ref<const std::string&>() == "remote";
}

// Sets the selector defaults in place; false, with the document untouched, when "outbounds" is
// not a list or holds an element that is not an object.
bool applySelectorDefaultsTo(ConfigDocument& document, bool global, const QString& zoneTag) {
  auto outbounds = document.find("outbounds");
  // No outbounds means nothing to set, which counts as success.
  if (outbounds == document.end()) return true;
  if (!outbounds->is_array()) return false;
  // Checks the whole list before the first change, so a bad element at the end cannot leave
  // earlier selectors half updated.
  for (const auto& outbound : *outbounds)
    if (!outbound.is_object()) return false;
  const std::string choice =
      zoneTag.isEmpty() ? std::string(config_tags::kAuto) : zoneTag.toStdString();
  for (auto& outbound : *outbounds) {
    auto tag = outbound.find("tag");
    auto type = outbound.find("type");
    if (tag == outbound.end() || type == outbound.end() || !tag->is_string() ||
        !type->is_string() || type->get_ref<const std::string&>() != "selector")
      continue;
    const std::string& name = tag->get_ref<const std::string&>();
    if (name == config_tags::kProxy) {
      // Adds the member or overwrites the delivered one. An empty zone with global off gives
      // "Proxy" the default "auto" and "DomesticSplit" the default "direct-out".
      outbound["default"] = choice;
    } else if (name == config_tags::kDomesticSplit) {
      outbound["default"] = std::string(global ? config_tags::kProxy : config_tags::kDirectOut);
    }
  }
  return true;
}

// The rule-set step on a document that has been read already.
QCoro::Task<QString> prepareRuleSetsOf(ConfigDocument& document) {
  // The addresses have to be collected before the rewrite, which erases "url" from each entry it
  // turns local; afterwards they could no longer be read from the document.
  RuleSetUrlMap urls = collectRuleSetUrls(document);
  RuleSetFiles::setUrlCache(urls);
  persistRuleSetUrls(urls);
  co_await RuleSetHelper::rewriteRuleSets(document);
  co_return writeConfigDocument(document);
}

}  // namespace

QString applySelectorDefaults(const QString& config, bool global, const QString& zoneTag) {
  try {
    std::optional<ConfigDocument> document = readConfigDocument(config);
    // Returns the caller's own text, not a re-encoded copy, so a failed step changes no byte.
    if (!document || !applySelectorDefaultsTo(*document, global, zoneTag)) return config;
    return writeConfigDocument(*document);
  } catch (const std::exception&) {
    return config;
  }
}

RuleSetUrlMap collectRuleSetUrls(const ConfigDocument& document) {
  RuleSetUrlMap map;
  try {
    const ConfigDocument* list = ruleSetList(document);
    if (!list) return map;
    for (const auto& entry : *list) {
      if (!entry.is_object()) continue;
      const std::optional<QString> name = ruleSetFileName(entry);
      if (!name) continue;
      map.put(*name, QString::fromStdString(entry["url"].get<std::string>()));
    }
  } catch (const std::exception&) {
  }
  // After an exception, the entries gathered up to that point are still returned.
  return map;
}

void persistRuleSetUrls(const RuleSetUrlMap& map) {
  // Returning early leaves addresses stored by an earlier call in place instead of overwriting
  // them with an empty object.
  if (map.empty()) return;
  try {
    // Both an unset `preferences` function and one that answers null end here quietly, with
    // nothing stored.
    common::KeyValueStore* prefs = RuleSetFiles::environment().preferences
                                       ? RuleSetFiles::environment().preferences()
                                       : nullptr;
    if (!prefs) return;
    ConfigDocument json = ConfigDocument::object();
    for (const auto& [name, url] : map.entries()) json[name.toStdString()] = url.toStdString();
    prefs->writeString(kRuleSetUrlsKey, QString::fromStdString(compactJson(json)));
  } catch (const std::exception&) {
  }
}

// Works in three phases: find the folder, seed the files, then switch the entries. The document is
// held by reference across the awaits, so the caller has to keep it alive until the task
// completes.
QCoro::Task<> RuleSetHelper::rewriteRuleSets(ConfigDocument& document) {
  try {
    auto route = document.find("route");
    if (route == document.end() || !route->is_object()) co_return;
    auto list = route->find("rule_set");
    if (list == route->end() || !list->is_array() || list->empty()) co_return;
    const auto& lookup = RuleSetFiles::environment().ruleSetDir;
    // (No co_await inside a conditional expression: GCC 12 miscompiles it.)
    std::optional<QString> folder;
    if (lookup) folder = co_await lookup();
    // Without a folder the entries stay remote, with their addresses intact.
    if (!folder || folder->isEmpty()) co_return;

    std::vector<QString> names;
    for (const auto& entry : *list) {
      if (!entry.is_object() || !isRemote(entry)) continue;
      if (auto name = ruleSetFileName(entry)) names.push_back(*name);
    }
    if (names.empty()) co_return;
    // Has to finish before the loop below, which decides by the files present at that moment.
    co_await RuleSetFiles::seedRuleSetsOnce(*folder, names);

    // The document may only be reached again through its root: the awaits above let other
    // work run.
    ConfigDocument& entries = document["route"]["rule_set"];
    for (auto& entry : entries) {
      if (!entry.is_object() || !isRemote(entry)) continue;
      const std::optional<QString> name = ruleSetFileName(entry);
      // Tested per entry, so one missing or invalid file leaves just its own entry remote while
      // the others are still switched.
      if (!name || !isValidRuleSetFile(ruleSetFilePath(*folder, *name))) continue;
      entry["type"] = "local";
      // The check above uses the full path in `folder`, but the document gets a relative one: a
      // file named "geo.srs" becomes "rules/geo.srs".
      entry["path"] = "rules/" + name->toStdString();
      // These three members describe a download, which a local entry does not have.
      entry.erase("url");
      entry.erase("download_detour");
      entry.erase("update_interval");
    }
  } catch (const std::exception& e) {
    // The exception stops here, and entries switched before it stay switched, so the caller can
    // still write the document.
    qDebug().noquote() << QStringLiteral("RuleSetHelper.rewriteRuleSets failed: ") + e.what();
  }
}

QCoro::Task<QString> ConfigHelper::prepareRuleSets(QString text) {
  try {
    std::string error;
    std::optional<ConfigDocument> document = readConfigDocument(text, &error);
    // Turns a failed read into an exception so that it shares the catch below, which logs the
    // reason and falls through to the unchanged text.
    if (!document) throw std::runtime_error(error);
    co_return co_await prepareRuleSetsOf(*document);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("ConfigHelper: local rule-set rewrite skipped: ") +
                              e.what();
  }
  co_return text;
}

// The three steps as the text-to-text functions above chain them, with the document read once
// and written once: node selection gets the text, and its answer is read again only when it
// differs from what it was given.
QCoro::Task<QString> prepareCoreConfig(QString config, bool global, QString zoneTag) {
  std::optional<ConfigDocument> document;
  try {
    document = readConfigDocument(config);
  } catch (const std::exception&) {
  }
  QString afterDefaults = config;
  bool defaultsApplied = false;
  // On false the document is untouched, so it can still serve the rule-set step.
  if (document && applySelectorDefaultsTo(*document, global, zoneTag)) defaultsApplied = true;
  ConnectDecisionHook* hook = ConnectDecisionHook::current();
  // With no hook nobody needs the intermediate text, so the document goes on without being written
  // and read again.
  if (!hook && document) co_return co_await prepareRuleSetsOf(*document);
  if (document && defaultsApplied) afterDefaults = writeConfigDocument(*document);
  // Reached only when the configuration could not be read; prepareRuleSets then fails in turn,
  // logs why and returns the same text.
  if (!hook) co_return co_await ConfigHelper::prepareRuleSets(afterDefaults);
  const QString decided = co_await hook->prepareConnectConfig(afterDefaults, zoneTag);
  // An identical answer means the parsed document still matches the text and can be used on. Any
  // other answer is a new configuration, and continuing with the old document would discard the
  // hook's decision.
  if (document && decided == afterDefaults) co_return co_await prepareRuleSetsOf(*document);
  co_return co_await ConfigHelper::prepareRuleSets(decided);
}

}  // namespace velmora::tunnel
