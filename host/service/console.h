// The host's console lines as the service code writes them: one flushed line per call on standard
// output or standard error; tests collect them instead.
#pragma once

#include <functional>
#include <string>

namespace velmora::host {

struct Console {
  std::function<void(const std::string& line)> out;
  std::function<void(const std::string& line)> err;

  // Standard output and standard error.
  static Console standard();
};

}  // namespace velmora::host
