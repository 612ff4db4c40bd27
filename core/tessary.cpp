// The stand-in tunnel core: validates configurations, keeps service state and logs through the
// host's callback from a thread of its own. It opens no sockets and needs no privileges.

#include "core/tessary.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include "core/config_check.h"
#include "core/tessary_testing.h"

namespace {

constexpr const char* kVersion = "tessary-standin 1.0.0";

// ---- Texts handed to the caller -------------------------------------------------------------

std::mutex& stringsMutex() {
  // Allocated once and never destroyed, so calls made while the process exits still find a valid
  // mutex.
  static std::mutex* m = new std::mutex;
  return *m;
}
// Addresses handed out and not yet freed. The caller must hold stringsMutex for as long as it uses
// the set.
std::unordered_set<const char*>& liveStrings() {
  static auto* set = new std::unordered_set<const char*>;
  return *set;
}
int64_t badFrees = 0;  // guarded by stringsMutex

// Copies the text with its terminator and registers the address. The receiver owns the copy and
// gives it back through FreeString. Some callers hold the core mutex here, so the lock order is
// core first, strings second; nothing may take them the other way round.
char* handOut(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  std::lock_guard lock(stringsMutex());
  liveStrings().insert(copy);
  return copy;
}

// ---- Faults ---------------------------------------------------------------------------------

struct Faults {
  std::mutex mutex;
  // Signals both a thread entering a stall and a release, so waiters on either side need
  // notify_all.
  std::condition_variable changed;
  int flags[TESSARY_OP_COUNT] = {};
  // How many threads are held in each operation right now.
  int stalled[TESSARY_OP_COUNT] = {};
  // Counts releases per operation; a held thread waits for the number to change.
  uint64_t releases[TESSARY_OP_COUNT] = {};
  // From the environment: stalls are timed instead of waiting for a release.
  bool fromEnvironment = false;
  int stallMs = 5000;
};

// Reads a comma-separated list such as "start=fail,close=stall". Unknown names and items without
// "=" are skipped.
void readEnvironmentFaults(Faults& faults) {
  const char* spec = std::getenv("TESSARY_FAULTS");
  if (!spec || !*spec) return;
  // Text that is not a number becomes 0 through atoi, which makes the stalls end at once.
  if (const char* ms = std::getenv("TESSARY_STALL_MS")) faults.stallMs = std::atoi(ms);
  const std::map<std::string, int> ops = {{"setup", TESSARY_OP_SETUP},
                                          {"new", TESSARY_OP_NEW_SERVICE},
                                          {"start", TESSARY_OP_SERVICE_START},
                                          {"close", TESSARY_OP_SERVICE_CLOSE}};
  const std::map<std::string, int> modes = {{"fail", TESSARY_FAULT_FAIL},
                                            {"silent", TESSARY_FAULT_FAIL | TESSARY_FAULT_SILENT},
                                            {"stall", TESSARY_FAULT_STALL}};
  std::string all(spec);
  size_t pos = 0;
  // The last item sets end to the text's size and pos one past it, which ends the loop: "new=fail"
  // has size 8, so pos becomes 9.
  while (pos <= all.size()) {
    size_t end = all.find(',', pos);
    if (end == std::string::npos) end = all.size();
    std::string item = all.substr(pos, end - pos);
    size_t eq = item.find('=');
    if (eq != std::string::npos) {
      auto op = ops.find(item.substr(0, eq));
      auto mode = modes.find(item.substr(eq + 1));
      if (op != ops.end() && mode != modes.end()) {
        // Modes for the same operation add up, so "new=stall,new=fail" stalls first and then
        // fails.
        faults.flags[op->second] |= mode->second;
        faults.fromEnvironment = true;
      }
    }
    pos = end + 1;
  }
}

// The environment is read once, on first use; later changes to it have no effect.
Faults& faults() {
  static Faults* f = [] {
    auto* made = new Faults;
    readEnvironmentFaults(*made);
    return made;
  }();
  return *f;
}

// Applies the stall of an operation, if any, and returns its fault flags.
int enterOperation(int op) {
  Faults& f = faults();
  std::unique_lock lock(f.mutex);
  // Copied before the stall, so faults set or cleared while this thread is held do not change how
  // this call ends. The operations call this before they take the core mutex, so a stalled one
  // does not block the others.
  int flags = f.flags[op];
  if (flags & TESSARY_FAULT_STALL) {
    ++f.stalled[op];
    // Wakes a test waiting in TessaryTestWaitStalled.
    f.changed.notify_all();
    if (f.fromEnvironment) {
      f.changed.wait_for(lock, std::chrono::milliseconds(f.stallMs));
    } else {
      // Only a release given after this point counts. If the number is 3 now, the step to 4 frees
      // every thread that is held at 3, and an earlier release is not mistaken for it.
      const uint64_t release = f.releases[op];
      f.changed.wait(lock, [&] { return f.releases[op] != release; });
    }
    --f.stalled[op];
    flags &= ~TESSARY_FAULT_STALL;
  }
  // Silent failures are failures too.
  if (flags & TESSARY_FAULT_SILENT) flags |= TESSARY_FAULT_FAIL;
  return flags;
}

// ---- Log thread -----------------------------------------------------------------------------

// Delivers log messages to their services' callbacks, in order, from one thread of the core.
class LogThread {
 public:
  static LogThread& instance() {
    // Never destroyed: at process exit the thread may still be waiting for work.
    static LogThread* log = new LogThread;
    return *log;
  }

  // Queues a message and returns its sequence number. Numbers start at 1, which leaves 0 free for
  // "nothing posted". The thread is started with the first message; it is detached, as the
  // instance outlives it.
  uint64_t post(TessaryLogCallback callback, std::string message) {
    std::lock_guard lock(mutex_);
    if (!started_) {
      std::thread([this] { run(); }).detach();
      started_ = true;
    }
    queue_.push_back({++posted_, callback, std::move(message)});
    wake_.notify_all();
    return posted_;
  }

  // Blocks until the callback for seq has returned. Delivery is in order, so all earlier messages
  // are done as well. Must not be called from a log callback: the log thread would wait for
  // itself.
  void waitDelivered(uint64_t seq) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return delivered_ >= seq; });
  }

  void flush() {
    std::unique_lock lock(mutex_);
    // Taken once, so messages posted during the wait do not prolong it. With nothing posted it is
    // 0 and the wait ends immediately.
    const uint64_t last = posted_;
    done_.wait(lock, [&] { return delivered_ >= last; });
  }

 private:
  struct Entry {
    uint64_t seq;
    TessaryLogCallback callback;
    std::string message;
  };

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      Entry entry = std::move(queue_.front());
      queue_.pop_front();
      // The callback runs without the lock, so it can post messages itself and other threads can
      // go on posting meanwhile.
      lock.unlock();
      if (entry.callback) entry.callback(entry.message.c_str());
      lock.lock();
      // Advanced only after the callback has returned; waitDelivered relies on this.
      delivered_ = entry.seq;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Entry> queue_;
  bool started_ = false;
  uint64_t posted_ = 0;
  uint64_t delivered_ = 0;
};

// ---- Core state -----------------------------------------------------------------------------

struct Service {
  TessaryLogCallback log = nullptr;
  bool running = false;
  tessary::ConfigSummary summary;
  std::string config;  // for TessaryTestRunningConfig
};

struct Core {
  // Guards all the fields below.
  std::mutex mutex;
  std::string basePath;
  std::string workingPath;
  std::string tempPath;
  int setupCalls = 0;
  // Stays -1 until SetMemoryLimit stores a value.
  int32_t memoryLimit = -1;
  std::string lastError;
  // Kept apart from the text, because a silent failure records its text but must not report it.
  bool hasLastError = false;
  // Counts up and is not reused, so the handle of a closed service stays invalid.
  int64_t nextHandle = 1;
  std::map<int64_t, Service> services;
};

Core& core() {
  static Core* c = new Core;
  return *c;
}

// Colour sequences as a terminal logger writes them; the host strips them.
std::string info(const std::string& text) { return "\x1b[36mINFO\x1b[0m[0000] " + text; }
std::string debug(const std::string& text) { return "\x1b[37mDEBUG\x1b[0m[0000] " + text; }

// Returns the message's sequence number, or 0 without a callback, when there is nothing to wait
// for.
uint64_t logTo(TessaryLogCallback callback, const std::string& message) {
  if (!callback) return 0;
  return LogThread::instance().post(callback, message);
}

}  // namespace

extern "C" {

// Returns null on success, otherwise a text the caller must free. Refused calls are counted too,
// but leave the stored paths as they were.
char* Setup(const char* basePath, const char* workingPath, const char* tempPath, int32_t flagA,
            int32_t flagB) {
  const int flags = enterOperation(TESSARY_OP_SETUP);
  Core& c = core();
  std::lock_guard lock(c.mutex);
  ++c.setupCalls;
  if (flags & TESSARY_FAULT_FAIL) return handOut("setup: injected failure");
  const std::string base = basePath ? basePath : "";
  std::error_code ec;
  if (base.empty() || !std::filesystem::is_directory(base, ec)) {
    return handOut("setup: base path is not a folder");
  }
  // Only the base path is checked. A null working path is stored as empty, and relative rule-set
  // paths then resolve against the process's directory.
  c.basePath = base;
  c.workingPath = workingPath ? workingPath : "";
  c.tempPath = tempPath ? tempPath : "";
  return nullptr;
}

void SetMemoryLimit(int32_t enabled) {
  Core& c = core();
  std::lock_guard lock(c.mutex);
  c.memoryLimit = enabled;
}

namespace {
// Nothing thrown inside may cross the C interface.
std::optional<std::string> checkGuarded(const char* config, const std::string& workingDir,
                                        tessary::ConfigSummary* summary) {
  try {
    // The conversion of config to std::string happens here, outside checkConfiguration's own try
    // block, so running out of memory there is caught only by this handler. config must not be
    // null; both callers test it first.
    return tessary::checkConfiguration(config, workingDir, summary);
  } catch (...) {
    return std::string("decode config: unreadable configuration");
  }
}
}  // namespace

// Returns a handle to a service that is created but not running, or -1, with the reason available
// from LibtessaryGetLastError unless the failure is silent.
int64_t NewService(const char* config, int32_t platformFd, CoreServiceOptions* options) {
  const int flags = enterOperation(TESSARY_OP_NEW_SERVICE);
  TessaryLogCallback callback = nullptr;
  if (options) {
    callback = reinterpret_cast<TessaryLogCallback>(options->entries[TESSARY_OPTION_LOG_CALLBACK]);
  }
  Core& c = core();
  std::unique_lock lock(c.mutex);
  // Copied so that the check, which may read files, runs without holding the core mutex.
  const std::string workingDir = c.workingPath;
  lock.unlock();

  tessary::ConfigSummary summary;
  std::optional<std::string> refused;
  if (flags & TESSARY_FAULT_FAIL) {
    refused = "create service: injected failure";
  } else if (!config) {
    refused = "decode config: no configuration";
  } else {
    refused = checkGuarded(config, workingDir, &summary);
  }

  lock.lock();
  if (refused) {
    // A silent failure returns -1 while LibtessaryGetLastError answers null.
    c.hasLastError = !(flags & TESSARY_FAULT_SILENT);
    c.lastError = *refused;
    return -1;
  }
  c.hasLastError = false;
  const int64_t handle = c.nextHandle++;
  Service& service = c.services[handle];
  service.log = callback;
  service.summary = summary;
  service.config = config;
  // From here on only the local callback and summary are used: once the lock is gone, another
  // thread may close the handle and destroy the service.
  lock.unlock();
  // Counts only: the configuration's contents never reach a log.
  logTo(callback, info("config: " + std::to_string(summary.outbounds) + " outbounds, " +
                       std::to_string(summary.groups) + " groups, " +
                       std::to_string(summary.ruleSets) + " rule sets"));
  logTo(callback, debug("service: created"));
  return handle;
}

// Returns null on success. The handle and running state are checked before the injected failure,
// so a bad handle is reported as such even with a fault set. An injected failure leaves the
// service stopped, and it can be started again.
char* ServiceStart(int64_t handle) {
  const int flags = enterOperation(TESSARY_OP_SERVICE_START);
  Core& c = core();
  std::unique_lock lock(c.mutex);
  auto it = c.services.find(handle);
  if (it == c.services.end()) return handOut("start service: invalid service handle");
  if (it->second.running) return handOut("start service: already started");
  if (flags & TESSARY_FAULT_FAIL) {
    TessaryLogCallback callback = it->second.log;
    lock.unlock();
    logTo(callback, "\x1b[31mERROR\x1b[0m[0000] router: start failed");
    return handOut("start service: injected failure");
  }
  it->second.running = true;
  TessaryLogCallback callback = it->second.log;
  lock.unlock();
  logTo(callback, debug("router: starting"));
  logTo(callback, info("tessary: started"));
  return nullptr;
}

// Removes the service even when a failure is injected, so a second close of the same handle
// reports an invalid handle. Must not be called from a log callback, because it waits for the log
// thread.
char* ServiceClose(int64_t handle) {
  const int flags = enterOperation(TESSARY_OP_SERVICE_CLOSE);
  Core& c = core();
  std::unique_lock lock(c.mutex);
  auto it = c.services.find(handle);
  if (it == c.services.end()) return handOut("close service: invalid service handle");
  // Copied first, as erase invalidates the iterator.
  TessaryLogCallback callback = it->second.log;
  c.services.erase(it);
  // Released before the wait below: a callback that calls into the core needs this mutex, and both
  // threads would otherwise block for good.
  lock.unlock();
  // After close returns the service's callback is never called again.
  const uint64_t last = logTo(callback, info("tessary: closed"));
  if (last) LogThread::instance().waitDelivered(last);
  if (flags & TESSARY_FAULT_FAIL) return handOut("close service: injected failure");
  return nullptr;
}

void FreeString(char* text) {
  if (!text) return;
  std::lock_guard lock(stringsMutex());
  // The pointer is only looked up, not read, so an address unknown to the set does no harm here.
  if (liveStrings().erase(text) == 0) {
    ++badFrees;  // not ours, or freed twice: leave it alone
    return;
  }
  std::free(text);
}

// Reports on the latest NewService only; start and close return their errors directly. Reading
// does not clear the error, and each call hands out a new copy to free.
char* LibtessaryGetLastError(void) {
  Core& c = core();
  std::lock_guard lock(c.mutex);
  if (!c.hasLastError) return nullptr;
  return handOut(c.lastError);
}

// Runs the same check as NewService but creates no service, leaves the last error alone and is not
// subject to faults. Null means accepted.
char* CheckConfig(const char* config) {
  if (!config) return handOut("decode config: no configuration");
  Core& c = core();
  std::unique_lock lock(c.mutex);
  const std::string workingDir = c.workingPath;
  lock.unlock();
  if (auto refused = checkGuarded(config, workingDir, nullptr)) return handOut(*refused);
  return nullptr;
}

char* Version(void) { return handOut(kVersion); }

// ---- Test controls --------------------------------------------------------------------------

void TessaryTestSetFault(int operation, int faultFlags) {
  if (operation < 0 || operation >= TESSARY_OP_COUNT) return;
  Faults& f = faults();
  std::lock_guard lock(f.mutex);
  // Stalls now last until a release instead of a set time, for all operations.
  f.fromEnvironment = false;
  f.flags[operation] = faultFlags;
}

// Clears the faults only; services, handed-out texts and the last error stay.
void TessaryTestReset(void) {
  Faults& f = faults();
  std::lock_guard lock(f.mutex);
  f.fromEnvironment = false;
  for (int op = 0; op < TESSARY_OP_COUNT; ++op) {
    f.flags[op] = 0;
    // Frees the threads already held, which clearing the flags alone would not do.
    ++f.releases[op];
  }
  f.changed.notify_all();
}

// Lets go the threads held now. The fault itself stays set, so the next call stalls again.
void TessaryTestRelease(int operation) {
  if (operation < 0 || operation >= TESSARY_OP_COUNT) return;
  Faults& f = faults();
  std::lock_guard lock(f.mutex);
  ++f.releases[operation];
  f.changed.notify_all();
}

// Returns 1 as soon as a thread is held in the operation, at once if one already is, and 0 on
// timeout or for an unknown operation.
int TessaryTestWaitStalled(int operation, int timeoutMs) {
  if (operation < 0 || operation >= TESSARY_OP_COUNT) return 0;
  Faults& f = faults();
  std::unique_lock lock(f.mutex);
  return f.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return f.stalled[operation] > 0; })
             ? 1
             : 0;
}

// Drops to 0 once every text handed out has been freed.
int64_t TessaryTestLiveStrings(void) {
  std::lock_guard lock(stringsMutex());
  return static_cast<int64_t>(liveStrings().size());
}

int64_t TessaryTestBadFrees(void) {
  std::lock_guard lock(stringsMutex());
  return badFrees;
}

int TessaryTestLiveServices(void) {
  Core& c = core();
  std::lock_guard lock(c.mutex);
  return static_cast<int>(c.services.size());
}

int TessaryTestRunningServices(void) {
  Core& c = core();
  std::lock_guard lock(c.mutex);
  int running = 0;
  for (const auto& [handle, service] : c.services) running += service.running ? 1 : 0;
  return running;
}

char* TessaryTestRunningConfig(void) {
  Core& c = core();
  std::lock_guard lock(c.mutex);
  // Handles grow with each service, so walking backwards finds the newest running one.
  for (auto it = c.services.rbegin(); it != c.services.rend(); ++it)
    if (it->second.running) return handOut(it->second.config);
  return nullptr;
}

int TessaryTestSetupCalls(void) {
  Core& c = core();
  std::lock_guard lock(c.mutex);
  return c.setupCalls;
}

int32_t TessaryTestMemoryLimit(void) {
  Core& c = core();
  std::lock_guard lock(c.mutex);
  return c.memoryLimit;
}

// Works on a service that is not running too. Returns 1 for any live handle, even when it has no
// callback and the message is dropped.
int TessaryTestEmitLog(int64_t handle, const char* message) {
  Core& c = core();
  std::unique_lock lock(c.mutex);
  auto it = c.services.find(handle);
  if (it == c.services.end()) return 0;
  TessaryLogCallback callback = it->second.log;
  lock.unlock();
  logTo(callback, message ? message : "");
  return 1;
}

// Must not be called from a log callback, which would wait for its own end.
void TessaryTestFlushLogs(void) { LogThread::instance().flush(); }

}  // extern "C"
