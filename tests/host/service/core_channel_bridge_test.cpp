// The core bridge as the app sees it: calls and events through a real messenger with the app's
// own channel classes, answered by the stand-in core on real worker threads. Answers and events
// land in one timeline in the order the app receives them.

#include "host/service/core_channel_bridge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "core/tessary_testing.h"
#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "tests/host/service/recording_core.h"
#include "tests/host/service/service_test_support.h"
#include "tests/support/event_loop.h"

namespace velmora::host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using testing::ConsoleRecorder;
using testing::CoreTextAccount;
using testing::crlfLines;
using testing::FixedClock;
using testing::logOptions;
using testing::readFile;
using testing::TempDir;
using velmora::testing::drainEvents;
using velmora::testing::processEventsUntil;

// Drives the bridge from the app's side and compares the texts of answers and events with the
// expected sequence. A test calls makeBridge first, then uses send to queue a call or call to wait
// for its answer, and empties the timeline with take between steps. Faults set in the core hold
// chosen operations, so a test can act while a start or stop is under way. TearDown releases what
// is held, takes the parts down in order and checks that the core has no service or text left
// over.
const std::string kConfig =
    R"({"outbounds": [{"type": "vless", "tag": "node-hk"}, {"type": "direct", "tag": "direct"},)"
    R"( {"type": "selector", "tag": "Proxy", "outbounds": ["node-hk", "direct"]}],)"
    R"( "route": {"final": "Proxy"}})";

// Takes any value, not only text, so the tests can also put a number or null under "config".
EncodableValue startArgs(EncodableValue config) {
  return EncodableValue(EncodableMap{{EncodableValue("config"), std::move(config)}});
}

// Null, booleans and text become plain words for the timeline. Any other type becomes a fixed text
// that no expectation contains, so an answer of the wrong type fails its test.
std::string describe(const EncodableValue& value) {
  if (value.isNull()) return "null";
  if (const bool* b = value.getIf<bool>()) return *b ? "true" : "false";
  if (const std::string* s = value.getIf<std::string>()) return *s;
  return "<other value>";
}

// An error reads like "error NO_SERVICE / Service not initialized". Details add a suffix, so
// details that were not expected fail the comparison.
std::string describe(const MethodResponse& response) {
  switch (response.kind) {
    case MethodResponse::Kind::Success:
      return describe(response.value);
    case MethodResponse::Kind::Error:
      return "error " + response.errorCode + " / " + response.errorMessage +
             (response.errorDetails.isNull() ? "" : " (with details)");
    case MethodResponse::Kind::NotImplemented:
      return "not implemented";
  }
  return "?";
}

// Accepts only a map of exactly two entries, with type "status" and some data; data STARTED gives
// "event STARTED". The size is read last, once both keys have been found.
std::string describeEvent(const EncodableValue& event) {
  const EncodableValue* type = event.find("type");
  const EncodableValue* data = event.find("data");
  if (!type || !data || describe(*type) != "status" || event.as<EncodableMap>().size() != 2) {
    return "malformed event";
  }
  return "event " + describe(*data);
}

// Releases every stalled core call if the test has not finished in time, so that a main thread
// that (wrongly) waits for the core fails the test instead of hanging it.
class StallGuard {
 public:
  StallGuard()
      : thread_([this] {
          std::unique_lock lock(mutex_);
          // The condition is checked before waiting and after each wake-up, so a test that has
          // already finished is not missed and a spurious wake-up does not end the ten seconds.
          if (!done_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; })) {
            // Set before the release, so the test that goes on because of the release already
            // finds it set.
            fired = true;
            TessaryTestReset();
          }
        }) {}
  ~StallGuard() {
    {
      std::lock_guard lock(mutex_);
      // Changed under the lock, so the change cannot fall between the thread's check of the flag
      // and its wait.
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }
  std::atomic<bool> fired{false};

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  // Declared last because members are initialised in declaration order: the thread starts at once
  // and uses the mutex, the condition variable and the flags.
  std::thread thread_;
};

// Elevation answers set by the test; the exit is recorded, never performed.
class FakeElevationSystem : public ElevationSystem {
 public:
  uid_t effectiveUid() override { return uid; }
  std::string processStatus() override { return {}; }
  std::string searchPath() override { return path; }
  std::string executablePath() override { return "/opt/velmora/velmora"; }
  std::optional<std::string> environmentValue(const std::string&) override { return std::nullopt; }
  // Reports a started process without starting one, whatever the arguments are.
  RelaunchOutcome runElevated(const std::vector<std::string>&,
                              const std::vector<std::string>&) override {
    return {RelaunchOutcome::Kind::Started, 0};
  }
  void scheduleExit(std::chrono::milliseconds delay) override { exitDelayMs = delay.count(); }
  // An ordinary user by default; a test sets 0 to act as root.
  uid_t uid = 1000;
  std::string path;
  // Stays at -1 until an exit is asked for, which tells "never asked" from a delay of zero.
  std::atomic<long long> exitDelayMs{-1};
};

// Holds one set of bridge, messenger and app channels. The core, the console and the elevation
// system are shared with a bridge made later in the same test, so what they recorded stays
// available.
struct BridgeTest : ::testing::Test {
  void SetUp() override {
    // Faults in the core belong to the process, so those of an earlier test are cleared first.
    TessaryTestReset();
    account = std::make_unique<CoreTextAccount>();
    // The elevation code gets this folder as its search path and finds an executable pkexec there
    // whatever the machine has installed. The stub is not run, since runElevated is a fake.
    testing::writeFile(dir / "pkexec", "#!/bin/sh\n");
    ::chmod((dir / "pkexec").c_str(), 0755);
    elevationSystem->path = dir.path();
  }
  void TearDown() override {
    TessaryTestReset();  // releases anything still stalled
    // The bridge goes while the messenger it is registered on still exists, and the app's channels
    // go before that messenger too.
    bridge.reset();
    status.reset();
    app.reset();
    messenger.reset();
    drainEvents();
    // Core log lines still waiting are delivered before the log target is cleared; the other way
    // round they would have no log to go to.
    TessaryTestFlushLogs();
    testing::coreLogTarget() = nullptr;
    // Counted last, after the bridge has gone and the core is released, so what remains here is a
    // real leftover.
    EXPECT_EQ(TessaryTestLiveServices(), 0);
    EXPECT_EQ(account->unfreed(), 0);
    EXPECT_EQ(account->badFrees(), 0);
  }

  // May be called again within a test to act as a newly started program. The parts of the previous
  // bridge are dropped before the new log replaces the one they used.
  void makeBridge(std::string appDataFolder, bool withService = true) {
    // Whatever an earlier bridge used goes first, in the window's order.
    bridge.reset();
    status.reset();
    app.reset();
    messenger.reset();
    log = std::make_unique<DebugLog>(logOptions(appDataFolder, &clock));
    // The core's log callback is a plain function and finds the log through this shared pointer,
    // so it has to follow each new log.
    testing::coreLogTarget() = log.get();
    CoreChannelBridge::Context context;
    context.service.core = core;
    context.service.setup = &setup;
    context.service.log = log.get();
    context.service.paths = AppPaths::fixed(appDataFolder, dir / "tmp");
    context.service.console = console.console();
    context.service.coreLogCallback = &testing::testCoreLogCallback;
    context.withService = withService;
    context.elevation = std::make_shared<Elevation>(elevationSystem, console.console());
    messenger = std::make_unique<engine::Messenger>();
    bridge = std::make_unique<CoreChannelBridge>(std::move(context));
    // The handlers are in place before the app's channels exist, so the first call already finds
    // the bridge.
    bridge->RegisterChannels(messenger->hostEnd());
    app = std::make_unique<engine::MethodChannel>(messenger->appEnd(), kCoreChannelName);
    status = std::make_unique<engine::EventChannel>(messenger->appEnd(), kStatusChannelName);
  }
  void makeBridge() { makeBridge(appData); }

  // Sends a call; its answer joins the timeline as "<method>: <answer>".
  void send(const std::string& method, const EncodableValue& args = {}) {
    // Neither counter is reset, so waitForAnswers compares totals for the whole test and waits for
    // everything sent so far. Calls made through call are left out of both.
    ++sent;
    app->invokeMethod(method, args, [this, method](const MethodResponse& response) {
      timeline.push_back(method + ": " + describe(response));
      ++answered;
    });
  }
  bool waitForAnswers() {
    return processEventsUntil([this] { return answered == sent; });
  }
  // Sends a call and waits for its own answer (other calls may still be pending).
  std::string call(const std::string& method, const EncodableValue& args = {}) {
    // The callback holds a reference to this local, so the function has to see the answer before
    // it returns.
    std::optional<std::string> answer;
    app->invokeMethod(method, args, [this, method, &answer](const MethodResponse& response) {
      answer = describe(response);
      timeline.push_back(method + ": " + *answer);
    });
    EXPECT_TRUE(processEventsUntil([&] { return answer.has_value(); })) << method;
    return answer.value_or("<no answer>");
  }
  // Listens; events join the timeline, prefixed by `who` when given.
  void listen(const std::string& who = "") {
    // The prefix is copied into both callbacks because they outlive this function. It shows which
    // listener received an event.
    status->listen(EncodableValue(), {[this, who](const EncodableValue& event) {
                                        timeline.push_back(who + describeEvent(event));
                                        ++events;
                                      },
                                      [this, who](const MethodResponse& error) {
                                        timeline.push_back(who + "stream " + describe(error));
                                      },
                                      {}});
  }
  // The count covers all events since the test began, across all listeners, so pass a running
  // total and not the number of new events.
  bool waitForEvents(int count) {
    return processEventsUntil([&] { return events >= count; });
  }
  // Keeps the main loop turning until the core has a call of `operation` stalled, which shows
  // that nothing the bridge does holds the main thread while the core works.
  bool waitForStall(int operation) {
    // The zero time limit makes each look at the core return at once, so the loop goes on
    // processing events between looks.
    return processEventsUntil([&] { return TessaryTestWaitStalled(operation, 0) == 1; });
  }
  // Hands over the entries and leaves an empty timeline; the counters go on.
  std::vector<std::string> take() { return std::exchange(timeline, {}); }

  TempDir dir;
  // Not created here, so a test that puts a file there itself has to make the folder first.
  std::string appData = dir / "data/com.tarnwick.velmora";
  FixedClock clock;
  std::unique_ptr<DebugLog> log;
  CoreSetup setup;
  std::shared_ptr<testing::RecordingCore> core = std::make_shared<testing::RecordingCore>();
  ConsoleRecorder console;
  std::shared_ptr<FakeElevationSystem> elevationSystem = std::make_shared<FakeElevationSystem>();
  std::unique_ptr<CoreTextAccount> account;
  std::unique_ptr<engine::Messenger> messenger;
  std::unique_ptr<CoreChannelBridge> bridge;
  std::unique_ptr<engine::MethodChannel> app;
  std::unique_ptr<engine::EventChannel> status;
  std::vector<std::string> timeline;
  int sent = 0, answered = 0, events = 0;
};

TEST_F(BridgeTest, CoreChannelAnswersAndErrors) {
  makeBridge();
  // Listening from the start lets each case show that a refused call sends no event. The first
  // event, the current state, is taken away before the cases run.
  listen();
  ASSERT_TRUE(waitForEvents(1));
  take();
  struct Case {
    std::string method;
    EncodableValue args;
    std::string answer;
    std::vector<std::string> events;
  };
  // The refusals come in steps: the arguments are no map, the map has no "config", or the value
  // under it is no text.
  const std::string noMap = "error INVALID_ARGS / Arguments must be a map";
  const std::string required = "error INVALID_CONFIG / Configuration is required";
  const std::string notText = "error INVALID_CONFIG / Configuration must be a string";
  const std::string failed = "error START_FAILED / Failed to start service";
  // A null under "config" counts as the wrong type, while a misspelled key counts as missing.
  // Empty text passes these checks and fails only during the start, so it alone of the bad
  // arguments gives STARTING and STOPPED. Method names are matched exactly.
  const std::vector<Case> cases = {
      {"startQrk", EncodableValue(EncodableList{EncodableValue(kConfig)}), noMap, {}},
      {"startQrk", EncodableValue(), noMap, {}},
      {"startQrk", EncodableValue(kConfig), noMap, {}},
      {"startQrk", EncodableValue(EncodableMap{}), required, {}},
      {"startQrk",
       EncodableValue(EncodableMap{{EncodableValue("configuration"), EncodableValue(kConfig)}}),
       required,
       {}},
      {"startQrk", startArgs(EncodableValue(int32_t{5})), notText, {}},
      {"startQrk", startArgs(EncodableValue()), notText, {}},
      {"startQrk", startArgs(EncodableValue("")), failed, {"event STARTING", "event STOPPED"}},
      {"startQrk",
       startArgs(EncodableValue("{\"outbounds\": [{\"type\": \"direct\"}]}")),
       failed,
       {"event STARTING", "event STOPPED"}},
      {"stopQrk", EncodableValue(), "true", {}},
      {"getQrkStatus", EncodableValue(), "STOPPED", {}},
      {"selectOutbound",
       EncodableValue(EncodableMap{{EncodableValue("groupTag"), EncodableValue("DomesticSplit")},
                                   {EncodableValue("outboundTag"), EncodableValue("node-hk")}}),
       "not implemented",
       {}},
      {"GetQrkStatus", EncodableValue(), "not implemented", {}},
      {"", EncodableValue(), "not implemented", {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.method + " -> " + test.answer);
    send(test.method, test.args);
    ASSERT_TRUE(waitForAnswers());
    // Events that came after the answer would be caught here, so the comparison also shows that
    // nothing follows it.
    drainEvents();
    std::vector<std::string> expected = test.events;
    // The events go in front of the answer, because a failed start is answered only after STOPPED
    // has been sent.
    expected.push_back(test.method + ": " + test.answer);
    EXPECT_EQ(take(), expected);
  }
}

TEST_F(BridgeTest, WithoutAServiceTunnelCallsAreRefused) {
  makeBridge(appData, /*withService=*/false);
  EXPECT_EQ(call("startQrk", startArgs(EncodableValue(kConfig))),
            "error NO_SERVICE / Service not initialized");
  // The arguments are checked first.
  EXPECT_EQ(call("startQrk", EncodableValue(EncodableList{})),
            "error INVALID_ARGS / Arguments must be a map");
  EXPECT_EQ(call("stopQrk"), "error NO_SERVICE / Service not initialized");
  // Without a service the status is still an answer, not an error, so the app can ask for it at
  // any time.
  EXPECT_EQ(call("getQrkStatus"), "STOPPED");
}

TEST_F(BridgeTest, ListenBeforeAnythingHappenedGivesOneStoppedEvent) {
  makeBridge();
  bool acknowledged = false;
  status->listen(EncodableValue(),
                 {[this](const EncodableValue& event) {
                    timeline.push_back(describeEvent(event));
                    ++events;
                  },
                  {},
                  {}},
                 [&](const MethodResponse& r) {
                   timeline.push_back("listen: " + describe(r));
                   acknowledged = true;
                 });
  ASSERT_TRUE(processEventsUntil([&] { return acknowledged; }));
  // Gives a second, unwanted event the chance to arrive before the comparison.
  drainEvents();
  // The state is sent before the listen is acknowledged.
  EXPECT_EQ(take(), (std::vector<std::string>{"event STOPPED", "listen: null"}));
}

TEST_F(BridgeTest, StartAndStopEventOrder) {
  makeBridge();
  listen();
  ASSERT_TRUE(waitForEvents(1));
  send("startQrk", startArgs(EncodableValue(kConfig)));
  ASSERT_TRUE(waitForAnswers());
  drainEvents();
  EXPECT_EQ(take(), (std::vector<std::string>{"event STOPPED", "event STARTING", "event STARTED",
                                              "startQrk: true"}));
  EXPECT_TRUE(console.contains("out: Starting Windows service with config (length: " +
                               std::to_string(kConfig.size()) + ")"));

  EXPECT_EQ(call("getQrkStatus"), "STARTED");
  // The second start is refused without an event, and the running service goes on: the stop below
  // still finds it.
  EXPECT_EQ(call("startQrk", startArgs(EncodableValue(kConfig))),
            "error ALREADY_RUNNING / Service is already running");
  drainEvents();
  take();

  send("stopQrk");
  ASSERT_TRUE(waitForAnswers());
  drainEvents();
  EXPECT_EQ(take(), (std::vector<std::string>{"event STOPPING", "event STOPPED", "stopQrk: true"}));
  EXPECT_TRUE(console.contains("out: Stopping Windows service"));

  // Stopping what is stopped: true, no event, no console line.
  console.clear();
  send("stopQrk");
  ASSERT_TRUE(waitForAnswers());
  drainEvents();
  EXPECT_EQ(take(), std::vector<std::string>{"stopQrk: true"});
  EXPECT_TRUE(console.lines().empty());
}

TEST_F(BridgeTest, SecondListenReplacesTheFirstAndCancelStopsEvents) {
  makeBridge();
  listen("A ");
  ASSERT_TRUE(waitForEvents(1));
  // The first listener now has three events in all: STOPPED, STARTING and STARTED.
  ASSERT_EQ(call("startQrk", startArgs(EncodableValue(kConfig))), "true");
  drainEvents();
  take();

  listen("B ");
  // Three events went to A, so the total of four means one for B: the current state and not the
  // events before it.
  ASSERT_TRUE(waitForEvents(4));
  drainEvents();
  EXPECT_EQ(take(), std::vector<std::string>{"B event STARTED"});

  status->cancel();
  // Lets the cancel reach the host before the stop is sent; otherwise the stop's events might
  // still be delivered.
  drainEvents();
  ASSERT_EQ(call("stopQrk"), "true");
  drainEvents();
  EXPECT_EQ(take(), std::vector<std::string>{"stopQrk: true"});  // nobody listens

  listen("C ");
  // Five and not seven: STOPPING and STOPPED went to nobody and are not delivered later.
  ASSERT_TRUE(waitForEvents(5));
  drainEvents();
  EXPECT_EQ(take(), std::vector<std::string>{"C event STOPPED"});  // the latest state
}

// The main thread is the app's UI thread too: it must keep running while the core starts or
// stops, and the tunnel calls still answer only once the start or stop is over.
TEST_F(BridgeTest, TunnelCallsWaitOffTheMainThread) {
  StallGuard guard;
  makeBridge();
  listen();
  ASSERT_TRUE(waitForEvents(1));
  // The start stops inside the core until it is released, which gives the test a moment in the
  // middle of a start.
  TessaryTestSetFault(TESSARY_OP_SERVICE_START, TESSARY_FAULT_STALL);
  send("startQrk", startArgs(EncodableValue(kConfig)));
  ASSERT_TRUE(waitForStall(TESSARY_OP_SERVICE_START));
  // These two wait behind the start. They are missing from the next comparison and answered in the
  // order sent once the core goes on.
  send("getQrkStatus");
  send("startQrk", startArgs(EncodableValue(kConfig)));
  // Other calls are answered meanwhile.
  EXPECT_EQ(call("getRuleSetDir"), appData + "/rules");
  EXPECT_EQ(call("checkQrkPermission"), "false");
  EXPECT_EQ(take(), (std::vector<std::string>{"event STOPPED", "event STARTING",
                                              "getRuleSetDir: " + appData + "/rules",
                                              "checkQrkPermission: false"}));

  // The fault is removed before the held call is released, so a later start would not be held
  // again.
  TessaryTestSetFault(TESSARY_OP_SERVICE_START, TESSARY_FAULT_NONE);
  TessaryTestRelease(TESSARY_OP_SERVICE_START);
  ASSERT_TRUE(waitForAnswers());
  drainEvents();
  EXPECT_EQ(take(), (std::vector<std::string>{
                        "event STARTED", "startQrk: true", "getQrkStatus: STARTED",
                        "startQrk: error ALREADY_RUNNING / Service is already running"}));

  TessaryTestSetFault(TESSARY_OP_SERVICE_CLOSE, TESSARY_FAULT_STALL);
  send("stopQrk");
  ASSERT_TRUE(waitForStall(TESSARY_OP_SERVICE_CLOSE));
  send("getQrkStatus");
  EXPECT_EQ(call("isUACEnabled"), "true");
  TessaryTestRelease(TESSARY_OP_SERVICE_CLOSE);
  ASSERT_TRUE(waitForAnswers());
  drainEvents();
  EXPECT_EQ(take(),
            (std::vector<std::string>{"event STOPPING", "isUACEnabled: true", "event STOPPED",
                                      "stopQrk: true", "getQrkStatus: STOPPED"}));
  // If the guard had to release the core, the expected order could still come out right; this
  // check shows that the wait was not ended by the test itself.
  EXPECT_FALSE(guard.fired) << "the main thread waited for the core";
}

// A stop sent right behind a start (before the start has reached the core) stops that start
// instead of finding nothing to stop; so does one sent while the core is creating the service.
TEST_F(BridgeTest, StopRightAfterStartIsNotLost) {
  makeBridge();
  listen();
  ASSERT_TRUE(waitForEvents(1));
  take();
  // Whether the stop arrives before the worker has begun the start depends on timing, so the pair
  // is repeated; each round must give the same sequence.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    send("startQrk", startArgs(EncodableValue(kConfig)));
    send("stopQrk");
    ASSERT_TRUE(waitForAnswers());
    drainEvents();
    EXPECT_EQ(take(),
              (std::vector<std::string>{"event STARTING", "event STARTED", "startQrk: true",
                                        "event STOPPING", "event STOPPED", "stopQrk: true"}));
    EXPECT_EQ(TessaryTestLiveServices(), 0);
  }

  // Holds the start at an earlier point, while the service is still being created, so that the
  // stop is sent before there is anything to close.
  TessaryTestSetFault(TESSARY_OP_NEW_SERVICE, TESSARY_FAULT_STALL);
  send("startQrk", startArgs(EncodableValue(kConfig)));
  ASSERT_TRUE(waitForStall(TESSARY_OP_NEW_SERVICE));
  send("stopQrk");
  TessaryTestSetFault(TESSARY_OP_NEW_SERVICE, TESSARY_FAULT_NONE);
  TessaryTestRelease(TESSARY_OP_NEW_SERVICE);
  ASSERT_TRUE(waitForAnswers());
  drainEvents();
  EXPECT_EQ(take(), (std::vector<std::string>{"event STARTING", "event STARTED", "startQrk: true",
                                              "event STOPPING", "event STOPPED", "stopQrk: true"}));
  EXPECT_EQ(TessaryTestLiveServices(), 0);
}

TEST_F(BridgeTest, QuickSuccessionOfTunnelCallsKeepsTheirOrder) {
  makeBridge();
  listen();
  ASSERT_TRUE(waitForEvents(1));
  take();
  // Each round ends stopped, so the next begins from the same state. The second start finds the
  // first one running and is refused, and the start behind the stop succeeds again.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    send("startQrk", startArgs(EncodableValue(kConfig)));
    send("startQrk", startArgs(EncodableValue(kConfig)));
    send("stopQrk");
    send("startQrk", startArgs(EncodableValue(kConfig)));
    send("getQrkStatus");
    send("stopQrk");
    send("getQrkStatus");
    ASSERT_TRUE(waitForAnswers());
    drainEvents();
    EXPECT_EQ(take(),
              (std::vector<std::string>{
                  "event STARTING", "event STARTED", "startQrk: true",
                  "startQrk: error ALREADY_RUNNING / Service is already running", "event STOPPING",
                  "event STOPPED", "stopQrk: true", "event STARTING", "event STARTED",
                  "startQrk: true", "getQrkStatus: STARTED", "event STOPPING", "event STOPPED",
                  "stopQrk: true", "getQrkStatus: STOPPED"}));
  }
  // Two successful starts in each of five rounds make ten services; the refused start does not
  // create one.
  EXPECT_EQ(core->read([](testing::RecordingCore& c) { return c.newServices.size(); }), 10u);
}

TEST_F(BridgeTest, LogFilePathEmptiesTheLogOnlyAtFirstUse) {
  makeBridge();
  MakePrivateFolder(appData);
  // A line from before this bridge existed, which the first request for the path must remove.
  testing::writeFile(appData + "/debug.log", "earlier run\r\n");
  EXPECT_EQ(call("getLogFilePath"), appData + "/debug.log");
  EXPECT_EQ(crlfLines(readFile(appData + "/debug.log")),
            (std::vector<std::string>{"[2026-03-14 09:05:07] App version: 1.2.3+45",
                                      "[2026-03-14 09:05:07] Log file initialized"}));
  // One line more than the two of the new log. The second request must leave all three, so it
  // cannot empty the file again.
  log->WriteDebugLog("INFO kept");
  EXPECT_EQ(call("getLogFilePath"), appData + "/debug.log");
  EXPECT_EQ(crlfLines(readFile(appData + "/debug.log")).size(), 3u);
}

TEST_F(BridgeTest, WithoutAnAppDataFolderPathsAreNull) {
  // An empty folder name gives null instead of a path built on nothing, such as "/rules".
  makeBridge("");
  EXPECT_EQ(call("getLogFilePath"), "null");
  EXPECT_EQ(call("getRuleSetDir"), "null");
}

TEST_F(BridgeTest, RuleSetDirIsCreated) {
  makeBridge();
  EXPECT_EQ(call("getRuleSetDir"), appData + "/rules");
  // The folder's parents did not exist either, so the call creates the whole path before it
  // answers.
  EXPECT_TRUE(std::filesystem::is_directory(appData + "/rules"));
}

TEST_F(BridgeTest, PermissionCalls) {
  makeBridge();
  EXPECT_EQ(call("checkQrkPermission"), "false");
  EXPECT_TRUE(console.contains("out: Check permission - Running as admin: No"));
  EXPECT_EQ(call("isUACEnabled"), "true");
  EXPECT_EQ(call("requestQrkPermission"), "true");
  EXPECT_EQ(console.lines().at(1), "out: Request permission called");
  EXPECT_TRUE(console.contains("out: Elevated process started, current process will exit"));
  // The exit is waited for because it may be asked for after the answer has arrived. The fake only
  // keeps the delay in milliseconds.
  EXPECT_TRUE(processEventsUntil([&] { return elevationSystem->exitDelayMs == 500; }));

  // The new bridge gets the same elevation system, so it sees the changed user, and the second
  // check must say "Yes".
  elevationSystem->uid = 0;
  makeBridge();  // a new process, as far as the caches go
  EXPECT_EQ(call("checkQrkPermission"), "true");
  EXPECT_TRUE(console.contains("out: Check permission - Running as admin: Yes"));
}

TEST_F(BridgeTest, ClosingDuringAStartFinishesItThenStopsAndDropsTheRest) {
  makeBridge();
  listen();
  ASSERT_TRUE(waitForEvents(1));
  TessaryTestSetFault(TESSARY_OP_SERVICE_START, TESSARY_FAULT_STALL);
  send("startQrk", startArgs(EncodableValue(kConfig)));
  ASSERT_TRUE(waitForStall(TESSARY_OP_SERVICE_START));
  send("getQrkStatus");  // queued behind the start; never begins
  drainEvents();
  EXPECT_EQ(take(), (std::vector<std::string>{"event STOPPED", "event STARTING"}));

  // Shutdown waits on the main thread, as the window's close does; the core finishes meanwhile.
  std::thread releaser([] {
    // Gives the main thread time to enter Shutdown first. The release needs its own thread because
    // the main one is blocked there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    TessaryTestRelease(TESSARY_OP_SERVICE_START);
  });
  bridge->Shutdown();
  releaser.join();
  // Shutdown has waited for the held start and then stopped the service, so nothing is alive once
  // it returns.
  EXPECT_EQ(TessaryTestLiveServices(), 0);
  EXPECT_TRUE(console.contains("out: [VPNService] Service started successfully"));
  EXPECT_TRUE(console.contains("out: [VPNService] Service stopped"));

  // Then the engine goes; nothing more reaches the app.
  messenger.reset();
  // The status call queued behind the start gets no answer, and the events of the late start and
  // stop do not arrive either.
  drainEvents();
  EXPECT_TRUE(take().empty());
  // These pointers are now empty, so TearDown's own resets have no effect on them.
  app.reset();
  status.reset();
}

TEST_F(BridgeTest, ShutdownStopsARunningTunnelWithoutFurtherEvents) {
  makeBridge();
  listen();
  ASSERT_EQ(call("startQrk", startArgs(EncodableValue(kConfig))), "true");
  drainEvents();
  take();
  bridge->Shutdown();
  drainEvents();
  // The stop made by Shutdown is silent for the app: neither STOPPING nor STOPPED arrives,
  // although the listener was never cancelled.
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(TessaryTestLiveServices(), 0);
  // The channels are closed: a call now finds nobody.
  EXPECT_EQ(call("getQrkStatus"), "not implemented");
  bridge.reset();  // a second stop is a no-op
  const auto lines = console.lines();
  // Shutdown and the destructor both try to stop, and one line shows that the service was stopped
  // once.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "out: [VPNService] Service stopped"), 1);
}

}  // namespace
}  // namespace velmora::host
