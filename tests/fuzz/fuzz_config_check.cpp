// The stand-in core's configuration check takes any text: it accepts or refuses with a text,
// and nothing escapes it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/config_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tessary::ConfigSummary summary;
  // Rule-set paths are read inside a folder that does not exist: only the refusal is made.
  (void)tessary::checkConfiguration(text, "/nonexistent/velmora-fuzz", &summary);
  return 0;
}
