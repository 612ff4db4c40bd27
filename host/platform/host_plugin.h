// What the host keeps of a registered plug-in: an owned object whose channels live as long as
// it does. The host destroys its plug-ins before it stops the engine.
#pragma once

#include <memory>
#include <string>

#include "engine/encodable_value.h"

namespace velmora::engine {
class PluginRegistrar;
}

namespace velmora::host {

class HostPlugin {
 public:
  virtual ~HostPlugin() = default;
};

// The text argument of a call: the argument itself when it is a text, else the value under `key`
// when the argument is a map holding a text there; null otherwise.
const std::string* TextArgument(const engine::EncodableValue& arguments, const std::string& key);

}  // namespace velmora::host
