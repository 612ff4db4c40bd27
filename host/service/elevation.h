// Administrator rights for the tunnel: whether the process has them (effective uid 0 or
// CAP_NET_ADMIN in the effective set), whether the system can prompt for them (an elevation
// helper, pkexec, on PATH), and the relaunch of this program through that helper, after which the
// current process ends half a second later.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/service/console.h"

namespace velmora::host {

inline constexpr const char* kElevationHelperName = "pkexec";
inline constexpr std::chrono::milliseconds kElevationExitDelay{500};
// The variables an elevated copy needs to reach the user's display; nothing else is passed.
inline constexpr const char* kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY",
                                                    "XDG_RUNTIME_DIR"};

// Set (to "1") for the copy relaunched through the helper: it continues this copy's session, so
// it takes over the single-copy lock instead of handing over to the copy that started it.
inline constexpr const char* kElevatedRelaunchVariable = "VELMORA_ELEVATED_RELAUNCH";

// How a relaunch through the helper ended.
struct RelaunchOutcome {
  enum class Kind { Started, Cancelled, Failed };
  Kind kind = Kind::Failed;
  int code = 0;  // Failed: the helper's exit status or the spawn error
};

// What the checks and the relaunch ask of the system; tests replace it.
class ElevationSystem {
 public:
  virtual ~ElevationSystem() = default;
  virtual uid_t effectiveUid() = 0;
  // The text of /proc/self/status ("" when it cannot be read).
  virtual std::string processStatus() = 0;
  // The PATH to search for the helper.
  virtual std::string searchPath() = 0;
  // The program's own file (/proc/self/exe resolved); "" when it cannot be read.
  virtual std::string executablePath() = 0;
  virtual std::optional<std::string> environmentValue(const std::string& name) = 0;
  // Runs argv[0] with exactly the given environment and waits until the helper has either
  // started the program (the prompt was accepted) or ended.
  virtual RelaunchOutcome runElevated(const std::vector<std::string>& argv,
                                      const std::vector<std::string>& environment) = 0;
  // Ends the process with exit code 0 after the delay, from a detached thread.
  virtual void scheduleExit(std::chrono::milliseconds delay) = 0;
};

// The real system.
class LinuxElevationSystem : public ElevationSystem {
 public:
  uid_t effectiveUid() override;
  std::string processStatus() override;
  std::string searchPath() override;
  std::string executablePath() override;
  std::optional<std::string> environmentValue(const std::string& name) override;
  RelaunchOutcome runElevated(const std::vector<std::string>& argv,
                              const std::vector<std::string>& environment) override;
  void scheduleExit(std::chrono::milliseconds delay) override;
};

// Whether a /proc/<pid>/status text shows CAP_NET_ADMIN in the effective set ("CapEff:").
bool StatusHasEffectiveNetAdmin(const std::string& statusText);
// The first executable file of that name in a PATH value; "" when none.
std::string FindOnPath(const std::string& name, const std::string& path);

class Elevation {
 public:
  Elevation(std::shared_ptr<ElevationSystem> system, Console console);

  // The process's checks on the real system.
  static std::shared_ptr<Elevation> process();

  // Both are computed once and cached for the life of the object.
  bool IsRunningAsAdmin();
  bool IsUacEnabled();
  // True when an elevated copy was started or the process has the rights already.
  bool RelaunchElevated();
  // Answers the permission request; on a successful relaunch the process ends 500 ms after the
  // answer was handed over.
  void RequestQrkPermission(const std::function<void(bool granted)>& answer);

  // The helper's command line: the helper, /usr/bin/env with the display variables that are set,
  // then the program itself, without arguments.
  std::vector<std::string> relaunchCommand(const std::string& helper,
                                           const std::string& executable);
  std::vector<std::string> displayEnvironment();

 private:
  bool adminLocked();

  std::shared_ptr<ElevationSystem> system_;
  Console console_;
  std::mutex adminMutex_;
  std::optional<bool> admin_;
  std::mutex uacMutex_;
  std::optional<bool> uac_;
};

}  // namespace velmora::host
