// The host's wrapper of the tunnel core: sets the core up once per process, creates one core
// service from a configuration text and starts it, closes it on stop, keeps the tunnel state and
// reports every change to one callback, and sends the core's log messages to the debug log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "host/service/app_paths.h"
#include "host/service/console.h"
#include "host/service/core_api.h"
#include "host/service/debug_log.h"

namespace velmora::host {

// Tunnel states as they cross the channels.
inline constexpr const char* kStateStopped = "STOPPED";
inline constexpr const char* kStateStarting = "STARTING";
inline constexpr const char* kStateStarted = "STARTED";
inline constexpr const char* kStateStopping = "STOPPING";

// The core's one-time set-up. The process has one (CoreSetup::process()); tests make their own.
class CoreSetup {
 public:
  static CoreSetup& process();

  // Sets the core up unless that happened already (also when it failed: it is never repeated):
  // creates the base folder, calls Setup with the base, working and temporary folders, then
  // SetMemoryLimit(1). A Setup error goes to the debug log only.
  void EnsureCoreSetup(CoreApi& core, const AppPaths& paths, DebugLog& log);
  bool done();

 private:
  std::mutex coreSetupMutex_;
  bool coreSetupDone_ = false;
};

// The rule-set folder ("rules" in the app-data folder), created on demand; "" when it cannot be
// formed or created.
std::string RuleSetDirectory(const AppPaths& paths);

// The log function handed to the core: every message goes to the process's debug log.
extern "C" void CoreLogCallback(const char* message);

class VPNService {
 public:
  using StatusCallback = std::function<void(const std::string& state)>;

  struct Context {
    std::shared_ptr<CoreApi> core;
    CoreSetup* setup = nullptr;  // the process's when null
    DebugLog* log = nullptr;     // the process's when null
    AppPaths paths;              // from the environment when empty
    Console console;             // standard output when empty
    TessaryLogCallback coreLogCallback = &CoreLogCallback;

    // The linked library, the process's set-up and log, the environment's folders.
    static Context standard();
  };

  explicit VPNService(Context context = Context::standard());
  ~VPNService();
  VPNService(const VPNService&) = delete;
  VPNService& operator=(const VPNService&) = delete;

  // Replaces the status callback. It is called with the service mutex held, once per change and
  // in order; it must return at once and must not call back into the service.
  void SetStatusCallback(StatusCallback callback);
  // True when the core service runs. Holds the service mutex throughout.
  bool Start(const std::string& configuration);
  // False only when the core reported an error while closing; the handle is released either way.
  bool Stop();
  // "STOPPED" or "STARTED": waits while a start or a stop is in progress.
  std::string GetStatus();

 private:
  void SetStatus(const std::string& state);
  void Log(const std::string& message);
  // Copies a text the core returned and gives it back to the core.
  std::string takeCoreText(char* text);

  Context context_;
  int64_t coreHandle_ = 0;
  std::mutex serviceMutex_;
  std::string currentStatus_ = kStateStopped;
  StatusCallback statusCallback_;
};

}  // namespace velmora::host
