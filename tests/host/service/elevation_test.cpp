// Elevation: the administrator and prompt checks and their caches, the request flow with its
// console lines, and the relaunch through a real (scripted) helper that must pass the display
// variables and nothing else.

#include "host/service/elevation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDeadlineTimer>
#include <thread>

#include "tests/host/service/service_test_support.h"

namespace velmora::host {
namespace {

using testing::ConsoleRecorder;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Checks Elevation first against FakeSystem, whose fields are the answers, and then against
// LinuxElevationSystem, where shell scripts take the place of the helper and the program.
// FakeSystem keeps one event list for the relaunch, the answer and the exit, so a test can check
// their order as well as their presence. An Elevation caches its checks, so a test sets the
// system's fields before the object is first asked and makes a new object when it needs fresh
// answers.
void writeScript(const std::string& path, const std::string& body) {
  writeFile(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
}

// A system whose answers the test sets; it counts how often it is asked.
class FakeSystem : public ElevationSystem {
 public:
  uid_t effectiveUid() override {
    // Counts real reads, which is how the caching test tells a cached answer from a repeated
    // question.
    ++uidReads;
    return uid;
  }
  std::string processStatus() override { return status; }
  std::string searchPath() override {
    ++pathReads;
    return path;
  }
  std::string executablePath() override { return executable; }
  std::optional<std::string> environmentValue(const std::string& name) override {
    auto it = environment.find(name);
    // An unset variable is nullopt, which keeps it apart from one that is set to nothing.
    if (it == environment.end()) return std::nullopt;
    return it->second;
  }
  RelaunchOutcome runElevated(const std::vector<std::string>& argv,
                              const std::vector<std::string>& env) override {
    // Keeps the command and the environment exactly as given, so a test can compare order and
    // content; nothing is run.
    relaunchArgv = argv;
    relaunchEnv = env;
    events.push_back("relaunch");
    return outcome;
  }
  void scheduleExit(std::chrono::milliseconds delay) override {
    // Only records the delay. Ending the process here would end the test run with it.
    events.push_back("exit after " + std::to_string(delay.count()) + " ms");
  }

  uid_t uid = 1000;
  // All capability bits are clear and the uid is 1000, so the default system is not an
  // administrator and a request goes on to the prompt.
  std::string status = "Name:\tvelmora\nCapEff:\t0000000000000000\n";
  std::string path;
  std::string executable = "/opt/velmora/bin/velmora";
  std::map<std::string, std::string> environment;
  // By default the prompt is accepted; tests of a declined prompt replace this.
  RelaunchOutcome outcome{RelaunchOutcome::Kind::Started, 0};
  std::vector<std::string> relaunchArgv, relaunchEnv, events;
  int uidReads = 0, pathReads = 0;
};

struct ElevationTest : ::testing::Test {
  ElevationTest() {
    writeScript(dir / "pkexec", "exit 0");
    // The relative entry comes first, so the search has to pass over it before it reaches the
    // folder with the helper.
    system->path = "relative/bin:" + dir.path();
  }
  // Builds the object on first use, so a test can still change the system in its body. Later
  // changes do not reach answers that are already cached.
  Elevation& elevation() {
    if (!made) made = std::make_unique<Elevation>(system, console.console());
    return *made;
  }
  // Runs the request and records the answer in the same event list as the exit.
  bool request() {
    // Stays empty if the callback never runs, which a plain bool could not tell from a refusal.
    // The callback captures this local by reference, so it has to run before RequestQrkPermission
    // returns.
    std::optional<bool> answer;
    elevation().RequestQrkPermission([&](bool granted) {
      answer = granted;
      system->events.push_back(granted ? "answer true" : "answer false");
    });
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(false);
  }

  TempDir dir;
  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  ConsoleRecorder console;
  // Declared last so that it is destroyed first: its console functions point into the recorder
  // above.
  std::unique_ptr<Elevation> made;
};

TEST(ElevationChecks, AdministratorIsUidZeroOrNetAdmin) {
  struct Case {
    uid_t uid;
    std::string status;
    bool admin;
  };
  // CAP_NET_ADMIN is bit 12, the mask 0x1000. In the fourth row the low digits are efff, so only
  // that bit is missing and the answer is no. The third row has the bit in the inheritable set
  // alone, which must not count. Text that is not a number, or no status at all, also means no.
  const std::vector<Case> cases = {
      {0, "", true},
      {1000, "CapEff:\t0000000000001000\n", true},  // CAP_NET_ADMIN alone
      {1000, "CapInh:\t0000000000001000\nCapEff:\t0000000000000000\n", false},
      {1000, "CapEff:\t000001ffffffefff\n", false},  // everything but CAP_NET_ADMIN
      {1000, "CapEff:\t000001ffffffffff\n", true},
      {1000, "CapEff:\tnonsense\n", false},
      {1000, "", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.status);
    // Each row needs its own system and Elevation, since a cached answer would carry over to the
    // next row.
    auto system = std::make_shared<FakeSystem>();
    system->uid = test.uid;
    system->status = test.status;
    Elevation elevation(system, ConsoleRecorder().console());
    EXPECT_EQ(elevation.IsRunningAsAdmin(), test.admin);
  }
}

TEST_F(ElevationTest, ChecksAreCachedForTheProcess) {
  EXPECT_FALSE(elevation().IsRunningAsAdmin());
  EXPECT_TRUE(elevation().IsUacEnabled());
  // From here on a fresh check would give the opposite answers: uid 0 is an administrator, and an
  // empty path has no helper.
  system->uid = 0;
  system->path = "";
  EXPECT_FALSE(elevation().IsRunningAsAdmin());
  EXPECT_TRUE(elevation().IsUacEnabled());
  // Two calls of each check, but one read of the system for each.
  EXPECT_EQ(system->uidReads, 1);
  EXPECT_EQ(system->pathReads, 1);
}

TEST(ElevationChecks, PromptIsOnWhenAHelperIsOnThePath) {
  TempDir dir;
  MakePrivateFolder(dir / "bin");
  writeScript(dir / "bin/pkexec", "");
  MakePrivateFolder(dir / "noexec");
  writeFile(dir / "noexec/pkexec", "");  // not executable
  struct Case {
    std::string path;
    bool found;
  };
  // The second row shows that a missing folder does not stop the search. The third has a file of
  // the right name without the execute bit, which is passed over.
  const std::vector<Case> cases = {
      {dir / "bin", true},     {"/nonexistent:" + (dir / "bin"), true},
      {dir / "noexec", false}, {"", false},
      {"bin", false},  // relative entries would mean the working directory
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    auto system = std::make_shared<FakeSystem>();
    system->path = test.path;
    Elevation elevation(system, ConsoleRecorder().console());
    EXPECT_EQ(elevation.IsUacEnabled(), test.found);
  }
  // The result is the full path of the helper, not just the fact that there is one.
  EXPECT_EQ(FindOnPath("pkexec", dir / "bin"), dir / "bin/pkexec");
}

TEST_F(ElevationTest, AdministratorIsGrantedWithoutARelaunch) {
  system->uid = 0;
  EXPECT_TRUE(request());
  EXPECT_EQ(console.lines(), std::vector<std::string>{"out: Already running as administrator"});
  // The answer is the sole event: no helper is started and no exit is scheduled, so this process
  // carries on.
  EXPECT_EQ(system->events, std::vector<std::string>{"answer true"});
}

TEST_F(ElevationTest, NoPromptMeansPermissionAssumed) {
  // No helper can be found here, so there is nobody to ask and the request is granted without a
  // relaunch.
  system->path = "/nonexistent";
  EXPECT_TRUE(request());
  EXPECT_EQ(console.lines(),
            std::vector<std::string>{"out: UAC is disabled, assuming permission granted"});
  EXPECT_EQ(system->events, std::vector<std::string>{"answer true"});
  EXPECT_FALSE(elevation().IsRunningAsAdmin());  // the check itself still says no
}

TEST_F(ElevationTest, AcceptedPromptAnswersThenEndsTheProcess) {
  // Four of these variables are needed to reach the display and must survive. The loader, plug-in
  // and home entries must be dropped, which the exact comparisons below would show.
  system->environment = {{"DISPLAY", ":1"},
                         {"XAUTHORITY", "/run/user/1000/xauth"},
                         {"WAYLAND_DISPLAY", "wayland-0"},
                         {"XDG_RUNTIME_DIR", "/run/user/1000"},
                         {"LD_PRELOAD", "/tmp/evil.so"},
                         {"LD_LIBRARY_PATH", "/tmp"},
                         {"QT_PLUGIN_PATH", "/tmp/plugins"},
                         {"QT_QPA_PLATFORM_PLUGIN_PATH", "/tmp/qpa"},
                         {"HOME", "/home/u"}};
  EXPECT_TRUE(request());
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{"out: Requesting elevation via UAC...",
                                      "out: Elevated process started, current process will exit"}));
  // The answer is handed over before the exit is scheduled.
  EXPECT_EQ(system->events,
            (std::vector<std::string>{"relaunch", "answer true", "exit after 500 ms"}));
  // The order matters, because whole vectors are compared.
  const std::vector<std::string> display = {"DISPLAY=:1", "WAYLAND_DISPLAY=wayland-0",
                                            "XAUTHORITY=/run/user/1000/xauth",
                                            "XDG_RUNTIME_DIR=/run/user/1000"};
  // The variables are passed as arguments to env because pkexec gives the program it starts a
  // minimal environment of its own. The command reads: helper, env, the assignments, then the
  // program.
  std::vector<std::string> argv = {dir / "pkexec", "/usr/bin/env"};
  argv.insert(argv.end(), display.begin(), display.end());
  argv.push_back("VELMORA_ELEVATED_RELAUNCH=1");  // the copy continues this one's session
  argv.push_back("/opt/velmora/bin/velmora");     // no arguments after the program
  EXPECT_EQ(system->relaunchArgv, argv);
  // The helper gets the same four variables as its own environment, without the relaunch marker,
  // which is meant for the copy alone.
  EXPECT_EQ(system->relaunchEnv, display);
}

TEST_F(ElevationTest, DeclinedOrFailedPromptAnswersFalse) {
  struct Case {
    RelaunchOutcome outcome;
    std::string executable;
    std::vector<std::string> lines;
  };
  // The last two rows fail before the helper is used: their outcome is Started, so a false answer
  // can only come from the executable path. An empty path names nothing to run. A path with an
  // equals sign, such as /opt/a=b/velmora, would be taken by env as an assignment instead of a
  // program.
  const std::vector<Case> cases = {
      {{RelaunchOutcome::Kind::Cancelled, 126},
       "/opt/velmora/bin/velmora",
       {"out: Requesting elevation via UAC...", "out: User cancelled elevation request",
        "out: Elevation request failed or was cancelled"}},
      {{RelaunchOutcome::Kind::Failed, 127},
       "/opt/velmora/bin/velmora",
       {"out: Requesting elevation via UAC...", "err: ShellExecuteEx failed with error: 127",
        "out: Elevation request failed or was cancelled"}},
      {{RelaunchOutcome::Kind::Started, 0},
       "",
       {"out: Requesting elevation via UAC...", "err: Failed to get executable path",
        "out: Elevation request failed or was cancelled"}},
      {{RelaunchOutcome::Kind::Started, 0},
       "/opt/a=b/velmora",
       {"out: Requesting elevation via UAC...", "err: Failed to get executable path",
        "out: Elevation request failed or was cancelled"}},
  };
  for (const Case& test : cases) {
    // The second line names the reason for the failure, so it serves as the label of the row.
    SCOPED_TRACE(test.lines[1]);
    system = std::make_shared<FakeSystem>();
    system->path = dir.path();
    system->outcome = test.outcome;
    system->executable = test.executable;
    // The old object still holds the previous row's system and its cached checks. Dropping it
    // makes request() build one on the new system.
    made.reset();
    console.clear();
    EXPECT_FALSE(request());
    EXPECT_EQ(console.lines(), test.lines);
    // After a refusal this process is the only copy, so it must stay alive.
    EXPECT_EQ(std::count(system->events.begin(), system->events.end(), "exit after 500 ms"), 0);
  }
}

// The real relaunch, with a scripted helper and a scripted program in place of the real ones.
class ScriptedSystem : public LinuxElevationSystem {
 public:
  // Fixed answers for the user and the capabilities keep the result the same even when the tests
  // run as root. runElevated is not overridden, so a real process is started.
  uid_t effectiveUid() override { return 1000; }
  std::string processStatus() override { return "CapEff:\t0000000000000000\n"; }
  std::string searchPath() override { return path; }
  std::string executablePath() override { return executable; }
  std::optional<std::string> environmentValue(const std::string& name) override {
    if (name == "DISPLAY") return std::string(":7");
    if (name == "XDG_RUNTIME_DIR") return std::string("/run/user/1000");
    // Other names are read from the real environment, so the plug-in path set by the test is there
    // to be filtered out.
    return LinuxElevationSystem::environmentValue(name);
  }
  // Notes the request instead of ending the test process.
  void scheduleExit(std::chrono::milliseconds) override { exitScheduled = true; }
  std::string path, executable;
  bool exitScheduled = false;
};

TEST(RealRelaunch, PassesOnlyTheDisplayVariables) {
  TempDir dir;
  // This process carries loader and plug-in variables that must not reach the elevated copy.
  ::setenv("LD_PRELOAD", "", 1);
  ::setenv("QT_PLUGIN_PATH", "/tmp/plugins", 1);
  // Replaces itself with the command it was given, so env and then the program run with what was
  // handed over.
  writeScript(dir / "pkexec", "exec \"$@\"");
  const std::string out = dir / "seen.txt";
  // Writes the argument count and the environment to a side file and then renames it. The test
  // waits for the final name to appear, so it can never read a half-written file.
  writeScript(dir / "velmora",
              "{ echo \"args=$#\"; env; } > " + out + ".part; mv " + out + ".part " + out);
  auto system = std::make_shared<ScriptedSystem>();
  system->path = dir.path();
  system->executable = dir / "velmora";
  ConsoleRecorder console;
  Elevation elevation(system, console.console());
  bool granted = false;
  elevation.RequestQrkPermission([&](bool g) { granted = g; });
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("QT_PLUGIN_PATH");
  EXPECT_TRUE(granted);
  EXPECT_TRUE(system->exitScheduled);

  // The copy runs on its own after the request has returned, so its output is polled for, up to
  // ten seconds.
  QDeadlineTimer deadline(10000);
  while (!std::filesystem::exists(out) && !deadline.hasExpired()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // If the wait ran out, the text is empty and the three checks for expected content fail.
  const std::string seen = readFile(out);
  EXPECT_NE(seen.find("args=0\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("DISPLAY=:7\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("XDG_RUNTIME_DIR=/run/user/1000\n"), std::string::npos) << seen;
  // Searches for the prefix, so a loader variable of another name would be caught too.
  EXPECT_EQ(seen.find("LD_"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("QT_"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("HOME="), std::string::npos) << seen;
}

TEST(RealRelaunch, HelperOutcomes) {
  struct Case {
    std::string helperBody;
    RelaunchOutcome::Kind kind;
    int code;
  };
  // The first two scripts end with a code of their own and never run the program. The third
  // becomes env and then the program, which exits with 0.
  const std::vector<Case> cases = {
      {"exit 126", RelaunchOutcome::Kind::Cancelled, 126},  // the user dismissed the prompt
      {"exit 127", RelaunchOutcome::Kind::Failed, 127},     // not authorised
      {"exec \"$@\"", RelaunchOutcome::Kind::Started, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.helperBody);
    TempDir dir;
    writeScript(dir / "pkexec", test.helperBody);
    writeScript(dir / "program", "exit 0");
    LinuxElevationSystem system;
    // Calls the system directly, without Elevation's checks or console lines, and with an empty
    // environment.
    const RelaunchOutcome outcome =
        system.runElevated({dir / "pkexec", "/usr/bin/env", dir / "program"}, {});
    EXPECT_EQ(outcome.kind, test.kind);
    EXPECT_EQ(outcome.code, test.code);
  }
}

TEST(RealRelaunch, OwnExecutableIsResolved) {
  LinuxElevationSystem system;
  const std::string path = system.executablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  // That link means a different file in every process, so handing it to the helper would name the
  // helper's own program. The resolved path stays right.
  EXPECT_NE(path, "/proc/self/exe");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

}  // namespace
}  // namespace velmora::host
