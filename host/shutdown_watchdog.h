// Ends the process with exit code 0 if the shutdown that follows the main window's close takes
// too long (a tunnel core that never returns from closing, for example).
#pragma once

#include <chrono>

namespace velmora::host {

inline constexpr std::chrono::seconds kShutdownWatchdogDelay{6};

// The thread body: waits `delay` on the monotonic clock, then ends the process (exit code 0)
// without running any destructor or exit handler.
[[noreturn]] void ShutdownWatchdog(std::chrono::steady_clock::duration delay);

// Starts ShutdownWatchdog on a detached thread.
void StartShutdownWatchdog(std::chrono::steady_clock::duration delay = kShutdownWatchdogDelay);

}  // namespace velmora::host
