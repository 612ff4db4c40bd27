// velmora-operator-standin --port N --state-dir DIR
//
// Runs the operator stand-in until SIGINT or SIGTERM. Prints one line, "listening on
// 127.0.0.1:<port>", once it accepts connections; DIR/standin.json then names the port and the
// CA file.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "tools/operator-standin/standin.h"

namespace {

void usage(FILE* out) {
  std::fputs(
      "usage: velmora-operator-standin [--port N] --state-dir DIR\n"
      "  --port N        port on 127.0.0.1 (0 = any free port; default 0)\n"
      "  --state-dir DIR folder for ca.pem, the signing key, the data and standin.json\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  velmora::standin::StandinOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "velmora-operator-standin: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--port") {
      char* end = nullptr;
      const std::string v = value();
      const long port = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || port < 0 || port > 65535) {
        std::fprintf(stderr, "velmora-operator-standin: bad port %s\n", v.c_str());
        return 2;
      }
      options.port = static_cast<int>(port);
    } else if (arg == "--state-dir") {
      options.stateDir = value();
    } else if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "velmora-operator-standin: unknown argument %s\n", arg.c_str());
      usage(stderr);
      return 2;
    }
  }
  if (options.stateDir.empty()) {
    usage(stderr);
    return 2;
  }

  // Every thread the server starts inherits this mask, so the signals reach sigwait below.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    velmora::standin::OperatorStandin standin(options);
    standin.start();
    std::printf("listening on 127.0.0.1:%d\n", standin.port());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    standin.stop();
    std::fprintf(stderr, "velmora-operator-standin: stopped (%s)\n", strsignal(received));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-operator-standin: %s\n", e.what());
    return 1;
  }
  return 0;
}
