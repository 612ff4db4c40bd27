/*
 * At most one core service exists at a time, guarded by serviceMutex_, and a nonzero coreHandle_
 * marks it. Start goes through set-up, debug log, creation and start in that order, and a failure
 * after set-up puts the state back to stopped. Stop closes the service and clears the handle
 * whatever the core answers. Both hold the mutex from beginning to end, so status reports and log
 * lines come out in the order of the steps.
 */
#include "host/service/vpn_service.h"

#include <sys/stat.h>

#include <cerrno>

namespace velmora::host {

CoreSetup& CoreSetup::process() {
  // Created on first use, which the language makes thread-safe, and never deleted, so it stays
  // valid while other static objects are destroyed at exit.
  static CoreSetup* setup = new CoreSetup;
  return *setup;
}

bool CoreSetup::done() {
  std::lock_guard lock(coreSetupMutex_);
  return coreSetupDone_;
}

void CoreSetup::EnsureCoreSetup(CoreApi& core, const AppPaths& paths, DebugLog& log) {
  // Held across the whole set-up: a second caller waits for the first to finish, then leaves at
  // the flag.
  std::lock_guard lock(coreSetupMutex_);
  if (coreSetupDone_) return;
  // An unset getter counts as an empty path. With an empty base no folder is made, yet Setup still
  // runs with empty strings.
  const std::string base = paths.appDataFolder ? paths.appDataFolder() : std::string();
  const std::string temp = paths.tempFolder ? paths.tempFolder() : std::string();
  if (!base.empty()) MakePrivateFolder(base);
  // The core gets copies that live for the call only.
  const std::string baseCopy = base, workingCopy = base, tempCopy = temp;
  char* error = core.Setup(baseCopy.c_str(), workingCopy.c_str(), tempCopy.c_str(), 0, 0);
  if (error != nullptr) {
    const std::string text = std::string("Setup failed: ") + error;
    core.FreeString(error);
    log.WriteDebugLog(text.c_str());
  }
  core.SetMemoryLimit(1);
  coreSetupDone_ = true;
}

std::string RuleSetDirectory(const AppPaths& paths) {
  const std::string base = paths.appDataFolder ? paths.appDataFolder() : std::string();
  if (base.empty()) return {};
  MakePrivateFolder(base);
  const std::string rules = base + "/rules";
  if (::mkdir(rules.c_str(), 0700) != 0) {
    struct stat info {};
    // errno is tested first, before stat can overwrite it. stat follows links, so a link to a
    // folder is accepted, while a plain file named "rules" gives "".
    if (errno != EEXIST || ::stat(rules.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  }
  return rules;
}

extern "C" void CoreLogCallback(const char* message) { DebugLog::process().WriteDebugLog(message); }

VPNService::Context VPNService::Context::standard() {
  Context context;
  context.core = LinkedCore::shared();
  return context;
}

VPNService::VPNService(Context context) : context_(std::move(context)) {
  if (!context_.core) context_.core = LinkedCore::shared();
  if (!context_.setup) context_.setup = &CoreSetup::process();
  if (!context_.log) context_.log = &DebugLog::process();
  // The paths are replaced as a whole: without an app-data getter, a temporary-folder getter the
  // caller did set is lost too.
  if (!context_.paths.appDataFolder) context_.paths = AppPaths::fromEnvironment();
  if (!context_.console.out) context_.console = Console::standard();
}

VPNService::~VPNService() {
  bool running;
  {
    std::lock_guard lock(serviceMutex_);
    running = coreHandle_ != 0;
  }
  // Stop locks serviceMutex_ itself and a std::mutex is not recursive, so the check above must
  // have released it by now.
  if (running) Stop();
  std::lock_guard lock(serviceMutex_);
  statusCallback_ = nullptr;
}

void VPNService::SetStatusCallback(StatusCallback callback) {
  std::lock_guard lock(serviceMutex_);
  statusCallback_ = std::move(callback);
}

std::string VPNService::GetStatus() {
  std::lock_guard lock(serviceMutex_);
  return currentStatus_;
}

// Takes no lock: the caller must hold serviceMutex_.
void VPNService::SetStatus(const std::string& state) {
  currentStatus_ = state;
  if (statusCallback_) statusCallback_(std::string(state));
}

void VPNService::Log(const std::string& message) {
  context_.console.out("[VPNService] " + message);
  // Until the debug log has a path, messages reach the console only.
  if (!context_.log->initializedPath().empty()) context_.log->WriteDebugLog(message.c_str());
}

std::string VPNService::takeCoreText(char* text) {
  std::string copy = text ? text : "";
  context_.core->FreeString(text);
  return copy;
}

bool VPNService::Start(const std::string& configuration) {
  std::lock_guard lock(serviceMutex_);
  CoreApi& core = *context_.core;
  if (coreHandle_ != 0) {
    Log("Service already running");
    return false;
  }
  context_.setup->EnsureCoreSetup(core, context_.paths, *context_.log);
  context_.log->InitDebugLog();
  SetStatus(kStateStarting);

  CoreServiceOptions options{};
  options.entries[TESSARY_OPTION_LOG_CALLBACK] = reinterpret_cast<void*>(context_.coreLogCallback);
  int64_t handle;
  {
    const std::string copy = configuration;
    handle = core.NewService(copy.c_str(), -1, &options);
  }
  // coreHandle_ is still 0 here, so there is nothing to close and a later Start can try again.
  if (handle < 0) {
    char* error = core.LibtessaryGetLastError();
    const std::string text = error ? std::string(error) : std::string("Unknown error");
    core.FreeString(error);  // also when null
    Log("Failed to create service: " + text);
    SetStatus(kStateStopped);
    return false;
  }

  coreHandle_ = handle;
  char* error = core.ServiceStart(handle);
  if (error == nullptr) {
    Log("Service started successfully");
    SetStatus(kStateStarted);
    return true;
  }
  const std::string text = takeCoreText(error);
  Log("Failed to start service: " + text);
  // The service was created although it did not start, so it must be closed. An error from this
  // close is freed unread; the start error is the one logged.
  context_.core->FreeString(core.ServiceClose(handle));
  coreHandle_ = 0;
  SetStatus(kStateStopped);
  return false;
}

bool VPNService::Stop() {
  std::lock_guard lock(serviceMutex_);
  // Stopping when nothing runs is a success and reports no status.
  if (coreHandle_ == 0) return true;
  SetStatus(kStateStopping);
  char* error = context_.core->ServiceClose(coreHandle_);
  coreHandle_ = 0;
  if (error != nullptr) {
    const std::string text = takeCoreText(error);
    Log("Error stopping service: " + text);
    SetStatus(kStateStopped);
    return false;
  }
  Log("Service stopped");
  SetStatus(kStateStopped);
  return true;
}

}  // namespace velmora::host
