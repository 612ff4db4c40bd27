// The stand-in core's reading of a tunnel configuration: what it refuses, and the few counts it
// reports in its log. Error texts name positions ("outbounds[2]"), never the configuration's
// contents, because they end up in logs.
#pragma once

#include <optional>
#include <string>

namespace tessary {

struct ConfigSummary {
  int outbounds = 0;
  int groups = 0;
  int ruleSets = 0;
  int rules = 0;
};

// Configurations nested deeper than this are refused before they are parsed.
inline constexpr int kMaxConfigDepth = 256;

// Checks a configuration text; never throws (a text it cannot read is refused). Relative rule-set
// paths are read inside `workingDir` (may be empty: the process's working directory). Returns the
// refusal, or nothing when it is accepted.
std::optional<std::string> checkConfiguration(const std::string& text,
                                              const std::string& workingDir,
                                              ConfigSummary* summary = nullptr);

}  // namespace tessary
