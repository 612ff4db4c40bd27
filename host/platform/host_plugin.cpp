/*
 * Lets handlers take a bare text or a map entry alike; a missing key and a non-text value both
 * give null.
 */
#include "host/platform/host_plugin.h"

namespace velmora::host {

const std::string* TextArgument(const engine::EncodableValue& arguments, const std::string& key) {
  if (const auto* text = arguments.getIf<std::string>()) return text;
  if (const auto* value = arguments.find(key)) return value->getIf<std::string>();
  return nullptr;
}

}  // namespace velmora::host
