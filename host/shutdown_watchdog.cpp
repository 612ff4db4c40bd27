/*
 * A detached thread sleeps until a fixed steady-clock deadline, rechecking after early wake-ups; a
 * process that ends sooner takes the thread with it.
 */
#include "host/shutdown_watchdog.h"

#include <unistd.h>

#include <thread>

namespace velmora::host {

void ShutdownWatchdog(std::chrono::steady_clock::duration delay) {
  const auto deadline = std::chrono::steady_clock::now() + delay;
  while (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_until(deadline);
  _exit(0);
}

void StartShutdownWatchdog(std::chrono::steady_clock::duration delay) {
  std::thread(ShutdownWatchdog, delay).detach();
}

}  // namespace velmora::host
