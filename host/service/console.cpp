#include "host/service/console.h"

#include <cstdio>

namespace velmora::host {
namespace {

void writeLine(std::FILE* stream, const std::string& line) {
  // One locked write per line, so that lines from several threads never mix.
  ::flockfile(stream);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
  ::funlockfile(stream);
}

}  // namespace

Console Console::standard() {
  return Console{[](const std::string& line) { writeLine(stdout, line); },
                 [](const std::string& line) { writeLine(stderr, line); }};
}

}  // namespace velmora::host
