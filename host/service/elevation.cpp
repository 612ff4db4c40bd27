/*
 * Decides whether the process may manage the network and, if not, starts a second copy of the
 * program with more rights. A permission request first checks the cached rights, then looks for
 * the helper on PATH, then spawns the helper and polls it until the copy runs or the helper ends.
 * Everything asked of the system goes through ElevationSystem, so the decisions can run against a
 * substitute. Each cached answer has its own mutex, and neither is held while the prompt is open.
 */
#include "host/service/elevation.h"

#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace velmora::host {
namespace {

// The bit number of CAP_NET_ADMIN in Linux capability masks.
constexpr int kCapNetAdmin = 12;
// pkexec's exit status when the user dismissed the authentication dialog.
constexpr int kHelperDismissed = 126;
constexpr const char* kEnvProgram = "/usr/bin/env";

// A file that cannot be opened gives "", which the callers treat as no information.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string trimmedLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

// The mask is hexadecimal: "CapEff:\t0000000000001000" is 4096, and 4096 shifted right by 12 is 1,
// so the result is true. A text without that line, or with no digits after it, counts as lacking
// the right.
bool StatusHasEffectiveNetAdmin(const std::string& statusText) {
  std::istringstream lines(statusText);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    const std::string hex = line.substr(7);
    char* end = nullptr;
    const unsigned long long mask = std::strtoull(hex.c_str(), &end, 16);
    if (end == hex.c_str()) return false;
    return (mask >> kCapNetAdmin) & 1ULL;
  }
  return false;
}

std::string FindOnPath(const std::string& name, const std::string& path) {
  size_t start = 0;
  // With "/usr/bin:/bin", of size 13, the colon is at 8, the second folder runs from 9 to 13, and
  // start becomes 14, which ends the loop.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string folder = path.substr(start, end - start);
    // Only absolute folders: an empty or relative entry would mean the working directory.
    if (!folder.empty() && folder.front() == '/') {
      const std::string candidate = folder + "/" + name;
      struct stat info {};
      // The regular-file test is needed because a directory can pass X_OK too.
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    start = end + 1;
  }
  return {};
}

// ---- The real system ------------------------------------------------------------------------

uid_t LinuxElevationSystem::effectiveUid() { return ::geteuid(); }

std::string LinuxElevationSystem::processStatus() { return readFile("/proc/self/status"); }

std::string LinuxElevationSystem::searchPath() {
  const char* path = std::getenv("PATH");
  // Used only when PATH is unset; a PATH that is set but empty is returned as it is, and the
  // helper is then not found.
  return path ? std::string(path) : std::string("/usr/local/bin:/usr/bin:/bin");
}

std::string LinuxElevationSystem::executablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink adds no terminator and cuts off silently, so a result that fills the buffer may be
  // incomplete and is refused.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::optional<std::string> LinuxElevationSystem::environmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

// Blocks for as long as the prompt stays open, with no time limit, so it belongs on a worker
// thread. Success is reported while the copy is still running, or when it has already ended with
// status 0.
RelaunchOutcome LinuxElevationSystem::runElevated(const std::vector<std::string>& argv,
                                                  const std::vector<std::string>& environment) {
  if (argv.empty()) return {RelaunchOutcome::Kind::Failed, EINVAL};
  std::vector<char*> args, env;
  // The pointers borrow the strings of argv and environment, which outlive the spawn call. Both
  // arrays must end with a null pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), env.data());
  if (spawned != 0) return {RelaunchOutcome::Kind::Failed, spawned};

  // The helper shows its prompt and, once the user agrees, replaces itself with the program: a
  // change of the process's name means the elevated copy is running.
  const std::string helperName = argv[0].substr(argv[0].rfind('/') + 1).substr(0, 15);
  const std::string commPath = "/proc/" + std::to_string(pid) + "/comm";
  for (;;) {
    int status = 0;
    // WNOHANG returns 0 while the child lives, which lets the loop go on to look at its name.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // Death by a signal is mapped as shells do it: signal 9 gives 137.
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // The helper's status is the program's once it has replaced itself: a copy that ran and
      // ended well before we looked was started all the same.
      if (code == 0) return {RelaunchOutcome::Kind::Started, 0};
      if (code == kHelperDismissed) return {RelaunchOutcome::Kind::Cancelled, code};
      return {RelaunchOutcome::Kind::Failed, code};
    }
    if (done < 0 && errno != EINTR) return {RelaunchOutcome::Kind::Failed, errno};
    // The name file ends with a newline, which must go before the comparison. An empty result
    // means the name could not be read, so the loop polls again.
    const std::string name = trimmedLine(readFile(commPath));
    if (!name.empty() && name != helperName) {
      // Nobody waits for the copy; a reaper keeps it from lingering as a zombie should it end
      // before this process does.
      std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
      return {RelaunchOutcome::Kind::Started, 0};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void LinuxElevationSystem::scheduleExit(std::chrono::milliseconds delay) {
  std::thread([delay] {
    std::this_thread::sleep_for(delay);  // steady clock
    // _exit skips the flushing of stdio buffers as well as exit handlers and static destructors,
    // so buffered output has to be written out here.
    std::fflush(nullptr);
    ::_exit(0);
  }).detach();
}

// ---- The checks -----------------------------------------------------------------------------

Elevation::Elevation(std::shared_ptr<ElevationSystem> system, Console console)
    : system_(std::move(system)), console_(std::move(console)) {
  // A console without an output function is replaced as a whole, including its error function.
  if (!console_.out) console_ = Console::standard();
}

std::shared_ptr<Elevation> Elevation::process() {
  // Allocated and never freed, so it stays usable by threads that still run while the process
  // shuts down.
  static auto* elevation = new std::shared_ptr<Elevation>(
      std::make_shared<Elevation>(std::make_shared<LinuxElevationSystem>(), Console::standard()));
  return *elevation;
}

// The caller holds adminMutex_. For uid 0 the status text is not read at all.
bool Elevation::adminLocked() {
  if (!admin_) {
    admin_ = system_->effectiveUid() == 0 || StatusHasEffectiveNetAdmin(system_->processStatus());
  }
  return *admin_;
}

bool Elevation::IsRunningAsAdmin() {
  std::lock_guard lock(adminMutex_);
  return adminLocked();
}

bool Elevation::IsUacEnabled() {
  std::lock_guard lock(uacMutex_);
  if (!uac_) uac_ = !FindOnPath(kElevationHelperName, system_->searchPath()).empty();
  return *uac_;
}

std::vector<std::string> Elevation::displayEnvironment() {
  std::vector<std::string> environment;
  for (const char* name : kDisplayVariables) {
    // Unset variables are left out, while one set to nothing is passed on as "NAME=".
    if (auto value = system_->environmentValue(name)) {
      environment.push_back(std::string(name) + "=" + *value);
    }
  }
  return environment;
}

std::vector<std::string> Elevation::relaunchCommand(const std::string& helper,
                                                    const std::string& executable) {
  // The helper clears the environment it passes on; env puts the display variables back.
  std::vector<std::string> command = {helper, kEnvProgram};
  for (std::string& assignment : displayEnvironment()) command.push_back(std::move(assignment));
  // Must come before the program: env takes the first argument without "=" as the command to run.
  command.push_back(std::string(kElevatedRelaunchVariable) + "=1");
  command.push_back(executable);
  return command;
}

bool Elevation::RelaunchElevated() {
  {
    // The lock ends with this block, so other threads can ask for the cached rights while the
    // prompt is open.
    std::lock_guard lock(adminMutex_);
    if (adminLocked()) return true;
  }
  const std::string executable = system_->executablePath();
  // A path with "=" would be read by env as one more variable.
  if (executable.empty() || executable.find('=') != std::string::npos) {
    console_.err("Failed to get executable path");
    return false;
  }
  const std::string helper = FindOnPath(kElevationHelperName, system_->searchPath());
  // Stands when no helper is found; the error line then shows the code of ENOENT, 2.
  RelaunchOutcome outcome{RelaunchOutcome::Kind::Failed, ENOENT};
  if (!helper.empty()) {
    // The display variables go in twice: here for the helper's own prompt, and in the command line
    // for the copy.
    outcome = system_->runElevated(relaunchCommand(helper, executable), displayEnvironment());
  }
  switch (outcome.kind) {
    case RelaunchOutcome::Kind::Started:
      return true;
    case RelaunchOutcome::Kind::Cancelled:
      console_.out("User cancelled elevation request");
      return false;
    case RelaunchOutcome::Kind::Failed:
      console_.err("ShellExecuteEx failed with error: " + std::to_string(outcome.code));
      return false;
  }
  return false;
}

void Elevation::RequestQrkPermission(const std::function<void(bool granted)>& answer) {
  if (IsRunningAsAdmin()) {
    console_.out("Already running as administrator");
    answer(true);
    return;
  }
  if (!IsUacEnabled()) {
    console_.out("UAC is disabled, assuming permission granted");
    answer(true);
    return;
  }
  console_.out("Requesting elevation via UAC...");
  // The missing rights were cached by the check above, so true here means that a copy was started,
  // not that this process already had them.
  if (RelaunchElevated()) {
    console_.out("Elevated process started, current process will exit");
    // The answer goes first because the exit countdown starts with the next call.
    answer(true);
    system_->scheduleExit(kElevationExitDelay);
    return;
  }
  console_.out("Elevation request failed or was cancelled");
  answer(false);
}

}  // namespace velmora::host
