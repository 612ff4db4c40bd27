// What the stand-in tunnel core runs now, as tests over a real host read it.
#pragma once

#include <string>
#include <string_view>

#include "app/tunnel/config/config_document.h"
#include "core/tessary_testing.h"

namespace velmora::tunnel::testing {

// The "default" of a selector group in the configuration that the stand-in core runs now; empty
// when no service runs or the group is not there.
inline std::string runningSelectorDefault(std::string_view tag) {
  char* text = TessaryTestRunningConfig();
  if (!text) return {};
  const std::string config(text);
  FreeString(text);
  ConfigDocument doc = ConfigDocument::parse(config, nullptr, false);
  if (doc.is_discarded()) doc = readConfigDocument(config).value_or(ConfigDocument());
  if (!doc.is_object() || !doc["outbounds"].is_array()) return {};
  for (const auto& outbound : doc["outbounds"])
    if (outbound.is_object() && outbound.value("tag", std::string()) == tag)
      return outbound.value("default", std::string());
  return {};
}

}  // namespace velmora::tunnel::testing
