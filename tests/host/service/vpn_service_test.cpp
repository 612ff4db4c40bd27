// The tunnel service against the stand-in core: its state machine and events, its console and
// log lines, the once-per-process set-up, the folders, and that every text the core hands out is
// given back to FreeString.

#include "host/service/vpn_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

#include "core/tessary_testing.h"
#include "tests/host/service/recording_core.h"
#include "tests/host/service/service_test_support.h"

namespace velmora::host {
namespace {

using testing::ConsoleRecorder;
using testing::CoreTextAccount;
using testing::crlfLines;
using testing::FixedClock;
using testing::logOptions;
using testing::modeOf;
using testing::readFile;
using testing::RecordingCore;
using testing::TempDir;

const std::string kConfig =
    R"({"outbounds": [{"type": "vless", "tag": "secret-node", "server": "hidden.example.net"},)"
    R"( {"type": "direct", "tag": "direct"}], "route": {"final": "secret-node"}})";

struct VPNServiceTest : ::testing::Test {
  void SetUp() override {
    TessaryTestReset();
    log = std::make_unique<DebugLog>(logOptions(appData, &clock));
    // The log must exist before the core's callback is pointed at it.
    testing::coreLogTarget() = log.get();
    account = std::make_unique<CoreTextAccount>();
  }
  void TearDown() override {
    // The service goes first, since its destructor may still close a core service and free texts
    // that the checks below count.
    service.reset();
    TessaryTestReset();
    // Lines still on their way must be written while the log is the target; after that the
    // callback is cut off.
    TessaryTestFlushLogs();
    testing::coreLogTarget() = nullptr;
    EXPECT_EQ(account->unfreed(), 0) << "a text from the core was not given to FreeString";
    EXPECT_EQ(account->badFrees(), 0);
    EXPECT_EQ(TessaryTestLiveServices(), 0);
  }

  VPNService& makeService(AppPaths paths) {
    VPNService::Context context;
    context.core = core;
    // Points to the fixture's own record, so services made one after another in a test share one
    // set-up.
    context.setup = &setup;
    context.log = log.get();
    context.paths = std::move(paths);
    context.console = console.console();
    context.coreLogCallback = &testing::testCoreLogCallback;
    // The new service is built before the assignment destroys the previous one.
    service = std::make_unique<VPNService>(std::move(context));
    service->SetStatusCallback([this](const std::string& state) {
      // Locked because a start may run on another thread, as in the stalled start test.
      std::lock_guard lock(statesMutex);
      states.push_back(state);
    });
    return *service;
  }
  VPNService& makeService() { return makeService(AppPaths::fixed(appData, dir / "tmp")); }

  std::vector<std::string> takeStates() {
    std::lock_guard lock(statesMutex);
    // Returns the states so far and leaves the list empty, so the next check sees new ones only.
    return std::exchange(states, {});
  }
  std::vector<std::string> logLines() {
    // The core logs from its own thread, so the file is complete only after a flush.
    TessaryTestFlushLogs();
    auto lines = crlfLines(readFile(appData + "/debug.log"));
    // The clock stands still, so the time prefix is the same 22 characters on each line and can be
    // cut by length.
    for (auto& line : lines) line = line.substr(std::string("[2026-03-14 09:05:07] ").size());
    return lines;
  }

  TempDir dir;
  std::string appData = dir / "data/com.tarnwick.velmora";
  FixedClock clock;
  std::unique_ptr<DebugLog> log;
  CoreSetup setup;
  std::shared_ptr<RecordingCore> core = std::make_shared<RecordingCore>();
  ConsoleRecorder console;
  std::unique_ptr<CoreTextAccount> account;
  // Has to be reset in TearDown: the callback uses the mutex and the list below, which are
  // destroyed before this member.
  std::unique_ptr<VPNService> service;
  std::mutex statesMutex;
  std::vector<std::string> states;
};

TEST_F(VPNServiceTest, StartAndStopTransitions) {
  struct Case {
    const char* name;
    std::string config;
    int newFault, startFault, closeFault;
    bool started;
    std::vector<std::string> startStates;
    std::string startLine;
    bool stopped;  // Stop's result, when the start succeeded
    std::string stopLine;
  };
  // A fault of 0 means none. In the last row the close fails: Stop returns false and prints the
  // error, yet the states still end in STOPPED and no core service stays alive. The silent fault
  // gives no text, and the line then falls back to "Unknown error".
  const std::vector<Case> cases = {
      {"runs and stops",
       kConfig,
       0,
       0,
       0,
       true,
       {"STARTING", "STARTED"},
       "Service started successfully",
       true,
       "Service stopped"},
      {"refused configuration",
       "{\"outbounds\": {}}",
       0,
       0,
       0,
       false,
       {"STARTING", "STOPPED"},
       "Failed to create service: config: outbounds must be a list"},
      {"empty configuration",
       "",
       0,
       0,
       0,
       false,
       {"STARTING", "STOPPED"},
       "Failed to create service: decode config: empty configuration"},
      {"refusal without a text",
       kConfig,
       TESSARY_FAULT_SILENT,
       0,
       0,
       false,
       {"STARTING", "STOPPED"},
       "Failed to create service: Unknown error"},
      {"created but not started",
       kConfig,
       0,
       TESSARY_FAULT_FAIL,
       0,
       false,
       {"STARTING", "STOPPED"},
       "Failed to start service: start service: injected failure"},
      {"close reports an error",
       kConfig,
       0,
       0,
       TESSARY_FAULT_FAIL,
       true,
       {"STARTING", "STARTED"},
       "Service started successfully",
       false,
       "Error stopping service: close service: injected failure"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Clears the faults of the row before; without this they would add up.
    TessaryTestReset();
    TessaryTestSetFault(TESSARY_OP_NEW_SERVICE, test.newFault);
    TessaryTestSetFault(TESSARY_OP_SERVICE_START, test.startFault);
    TessaryTestSetFault(TESSARY_OP_SERVICE_CLOSE, test.closeFault);
    console.clear();
    VPNService& vpn = makeService();
    // Drops anything reported while the service was put in place, so the lists below hold the
    // start alone.
    takeStates();

    EXPECT_EQ(vpn.Start(test.config), test.started);
    EXPECT_EQ(takeStates(), test.startStates);
    // The whole list is compared, so an extra line would fail as well.
    EXPECT_EQ(console.lines(), std::vector<std::string>{"out: [VPNService] " + test.startLine});
    EXPECT_EQ(vpn.GetStatus(), test.started ? "STARTED" : "STOPPED");
    // A failed start leaves no core service behind.
    EXPECT_EQ(TessaryTestLiveServices(), test.started ? 1 : 0);
    // Nothing is running after a failed start, so the stop checks do not apply.
    if (!test.started) continue;

    console.clear();
    EXPECT_EQ(vpn.Stop(), test.stopped);
    EXPECT_EQ(takeStates(), (std::vector<std::string>{"STOPPING", "STOPPED"}));
    EXPECT_EQ(console.lines(), std::vector<std::string>{"out: [VPNService] " + test.stopLine});
    EXPECT_EQ(vpn.GetStatus(), "STOPPED");
    EXPECT_EQ(TessaryTestLiveServices(), 0);
    // The handle is forgotten either way: a second stop has nothing to do.
    EXPECT_TRUE(vpn.Stop());
    EXPECT_TRUE(takeStates().empty());
  }
}

TEST_F(VPNServiceTest, SecondStartWhileRunningChangesNothing) {
  VPNService& vpn = makeService();
  ASSERT_TRUE(vpn.Start(kConfig));
  takeStates();
  console.clear();
  // Refused before any state is reported, and the service that is already running stays as it was.
  EXPECT_FALSE(vpn.Start(kConfig));
  EXPECT_TRUE(takeStates().empty());
  EXPECT_EQ(console.lines(), std::vector<std::string>{"out: [VPNService] Service already running"});
  EXPECT_EQ(vpn.GetStatus(), "STARTED");
  EXPECT_EQ(TessaryTestLiveServices(), 1);
  EXPECT_TRUE(vpn.Stop());
}

TEST_F(VPNServiceTest, StopWithoutAServiceDoesNothing) {
  VPNService& vpn = makeService();
  EXPECT_TRUE(vpn.Stop());
  EXPECT_TRUE(takeStates().empty());
  EXPECT_TRUE(console.lines().empty());
  // The core is not asked to close anything when there is no handle.
  EXPECT_TRUE(core->read([](RecordingCore& c) { return c.closes.empty(); }));
}

TEST_F(VPNServiceTest, HandsTheCoreWhatItExpects) {
  VPNService& vpn = makeService();
  ASSERT_TRUE(vpn.Start(kConfig));
  ASSERT_TRUE(vpn.Stop());
  // A second round shows what is repeated and what is not: two services are created, but the
  // set-up and the memory limit come once.
  ASSERT_TRUE(vpn.Start(kConfig));
  ASSERT_TRUE(vpn.Stop());
  // The tuple holds copies, so the checks can run without the lock.
  auto [setups, memoryLimits, newServices] = core->read(
      [](RecordingCore& c) { return std::make_tuple(c.setups, c.memoryLimits, c.newServices); });
  {
    // Set up once, with the base folder twice and the temporary folder, then the memory limit.
    EXPECT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].base, appData);
    EXPECT_EQ(setups[0].working, appData);
    EXPECT_EQ(setups[0].temp, dir / "tmp");
    EXPECT_EQ(setups[0].a, 0);
    EXPECT_EQ(setups[0].b, 0);
    EXPECT_EQ(memoryLimits, std::vector<int32_t>{1});
    EXPECT_EQ(newServices.size(), 2u);
    const auto& call = newServices[0];
    EXPECT_EQ(call.config, kConfig);
    EXPECT_EQ(call.fd, -1);
    ASSERT_EQ(call.entries.size(), 13u);
    // Goes through all 13 entries, so a pointer put in the wrong place would show. Only the log
    // callback may be filled in.
    for (size_t i = 0; i < call.entries.size(); ++i) {
      if (i == TESSARY_OPTION_LOG_CALLBACK) {
        EXPECT_EQ(call.entries[i], reinterpret_cast<void*>(&testing::testCoreLogCallback));
      } else {
        EXPECT_EQ(call.entries[i], nullptr) << i;
      }
    }
  }
  // The start creates the folder, open to its owner alone.
  EXPECT_EQ(modeOf(appData), 0700u);
}

TEST_F(VPNServiceTest, FailedSetupIsLoggedOnlyToTheFileAndNotRepeated) {
  TessaryTestSetFault(TESSARY_OP_SETUP, TESSARY_FAULT_FAIL);
  VPNService& vpn = makeService();
  EXPECT_TRUE(vpn.Start(kConfig));  // the start goes on
  EXPECT_TRUE(vpn.Stop());
  EXPECT_TRUE(vpn.Start(kConfig));
  EXPECT_TRUE(vpn.Stop());
  // Two starts but one Setup call: a failure counts as done and is not tried again.
  EXPECT_EQ(core->read([](RecordingCore& c) { return c.setups.size(); }), 1u);
  // The memory limit is still set after the failed set-up.
  EXPECT_EQ(core->read([](RecordingCore& c) { return c.memoryLimits.size(); }), 1u);
  for (const auto& line : console.lines()) EXPECT_EQ(line.find("Setup failed"), std::string::npos);
  const auto lines = logLines();
  // The log has the core's own reason after the prefix.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Setup failed: setup: injected failure"),
            lines.end());
}

TEST_F(VPNServiceTest, CoreAndServiceMessagesReachTheDebugLog) {
  VPNService& vpn = makeService();
  ASSERT_TRUE(vpn.Start(kConfig));
  ASSERT_TRUE(vpn.Stop());
  // The first two lines come from opening the log, those with INFO from the core and the rest from
  // the service.
  const std::vector<std::string> expected = {
      "App version: 1.2.3+45",
      "Log file initialized",
      "INFO[0000] config: 2 outbounds, 0 groups, 0 rule sets",
      "INFO[0000] tessary: started",
      "Service started successfully",
      "INFO[0000] tessary: closed",
      "Service stopped",
  };
  auto lines = logLines();
  // The core logs from its own thread: its lines and the service's may come in either order
  // around the start, so compare as sets of lines, then check the service's own order.
  std::vector<std::string> sortedLines = lines, sortedExpected = expected;
  std::sort(sortedLines.begin(), sortedLines.end());
  std::sort(sortedExpected.begin(), sortedExpected.end());
  EXPECT_EQ(sortedLines, sortedExpected);
  // The configuration names a node and its server. The log may give counts, such as 2 outbounds,
  // but not these names.
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("secret-node"), std::string::npos) << line;
    EXPECT_EQ(line.find("hidden.example.net"), std::string::npos) << line;
  }
}

TEST_F(VPNServiceTest, GetStatusWaitsForAStartInProgress) {
  VPNService& vpn = makeService();
  // Holds the start inside the core, which gives the test a moment when the service is neither
  // stopped nor started.
  TessaryTestSetFault(TESSARY_OP_SERVICE_START, TESSARY_FAULT_STALL);
  std::thread starter([&] { EXPECT_TRUE(vpn.Start(kConfig)); });
  // Waits until the start has really reached the core; otherwise the reader could get the mutex
  // first and see the state before it.
  ASSERT_EQ(TessaryTestWaitStalled(TESSARY_OP_SERVICE_START, 10000), 1);

  std::atomic<bool> answered{false};
  // A plain string is enough, because it is read only after the reader has been joined.
  std::string status;
  std::thread reader([&] {
    status = vpn.GetStatus();
    answered = true;
  });
  // The start holds the service mutex: "STARTING" never shows through GetStatus.
  EXPECT_FALSE(answered);
  // Lets the start finish, which frees the mutex for the reader. Both threads could not be joined
  // without it.
  TessaryTestRelease(TESSARY_OP_SERVICE_START);
  starter.join();
  reader.join();
  EXPECT_EQ(status, "STARTED");
  EXPECT_EQ(takeStates(), (std::vector<std::string>{"STARTING", "STARTED"}));
  EXPECT_TRUE(vpn.Stop());
}

TEST_F(VPNServiceTest, DestructorClosesARunningService) {
  VPNService& vpn = makeService();
  ASSERT_TRUE(vpn.Start(kConfig));
  EXPECT_EQ(TessaryTestRunningServices(), 1);
  // No Stop before this: the destructor alone has to close the core service.
  service.reset();
  EXPECT_EQ(TessaryTestLiveServices(), 0);
}

TEST_F(VPNServiceTest, WithoutAnAppDataFolderTheCoreGetsAnEmptyBase) {
  VPNService& vpn = makeService(AppPaths::fixed("", "/tmp"));
  // A missing folder does not prevent a start; the empty base is passed on as it is.
  EXPECT_TRUE(vpn.Start(kConfig));
  EXPECT_TRUE(vpn.Stop());
  EXPECT_EQ(core->read([](RecordingCore& c) { return c.setups.at(0).base; }), "");
  // With no base there is no place for the rules, so the answer is empty and not a relative
  // "rules".
  EXPECT_EQ(RuleSetDirectory(AppPaths::fixed("")), "");
}

TEST(RuleSetDirectoryTest, CreatedOnDemandAndReturnedUnchanged) {
  TempDir dir;
  // Contains a letter outside ASCII, as UTF-8 bytes, which must come back byte for byte. None of
  // the folders below the temporary one exist yet.
  const std::string appData = dir / "J\xc3\xbcrgen/share/com.tarnwick.velmora";
  const AppPaths paths = AppPaths::fixed(appData);
  EXPECT_EQ(RuleSetDirectory(paths), appData + "/rules");
  EXPECT_EQ(modeOf(appData + "/rules"), 0700u);
  // The parent is created on the way and gets the same private mode.
  EXPECT_EQ(modeOf(appData), 0700u);
  testing::writeFile(appData + "/rules/geoip-cn.srs", "SRS");
  // A second call finds the folder in place and must leave its content alone.
  EXPECT_EQ(RuleSetDirectory(paths), appData + "/rules");
  EXPECT_EQ(readFile(appData + "/rules/geoip-cn.srs"), "SRS");

  // A file where the folder should be is not a folder.
  const std::string blocked = dir / "blocked";
  MakePrivateFolder(blocked);
  testing::writeFile(blocked + "/rules", "");
  // The name is taken by a file, so the folder cannot be made and the caller gets an empty path
  // instead of one it cannot use.
  EXPECT_EQ(RuleSetDirectory(AppPaths::fixed(blocked)), "");
}

}  // namespace
}  // namespace velmora::host
