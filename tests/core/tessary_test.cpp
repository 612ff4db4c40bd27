// The stand-in tunnel core through its C interface: what it refuses, the service state it keeps,
// its log thread, its faults and the accounting of the texts it hands out.

#include "core/tessary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/tessary_testing.h"

namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

// Takes a returned text, frees it and gives back a copy ("" for null).
std::string take(char* text, bool* wasNull = nullptr) {
  // wasNull is the only way to tell null from an empty text, since both come back as "". The
  // interface uses null for "accepted" and for "no error".
  if (wasNull) *wasNull = text == nullptr;
  std::string copy = text ? text : "";
  // Runs after the copy is made, and for null too, which FreeString accepts without counting a bad
  // free.
  FreeString(text);
  return copy;
}

// lines and threads grow together, so entry i of each belongs to the same message. The mutex
// guards both, because the core's log thread writes them while the test thread reads.
struct LogRecord {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::thread::id> threads;
};
// The callback is a plain function pointer with no context argument, so the record has to be
// global. SetUp empties it before each test.
LogRecord& logRecord() {
  static LogRecord record;
  return record;
}
void recordLog(const char* message) {
  std::lock_guard lock(logRecord().mutex);
  logRecord().lines.emplace_back(message);
  logRecord().threads.push_back(std::this_thread::get_id());
}

// The braces set the other entries to null, leaving the log callback as the only option given.
CoreServiceOptions optionsWithLog() {
  CoreServiceOptions options{};
  options.entries[TESSARY_OPTION_LOG_CALLBACK] = reinterpret_cast<void*>(&recordLog);
  return options;
}

class TessaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TessaryTestReset();
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("tessary-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // The length 5 covers the three letters and the two escaped bytes. The two files differ in how
    // they begin: SRS is accepted as a rule set, JSON is refused.
    std::ofstream(dir_ / "good.srs", std::ios::binary) << std::string("SRS\x01\x02", 5);
    std::ofstream(dir_ / "bad.srs", std::ios::binary) << "JSON";
    // The leading :: is needed: gtest's Test class has a member named Setup, which would otherwise
    // hide the core's function.
    ASSERT_EQ(take(::Setup(dir_.c_str(), dir_.c_str(), "/tmp", 0, 0)), "");
    // TearDown compares against these values rather than zero, so counts from earlier tests in the
    // process do not matter.
    liveStringsBefore_ = TessaryTestLiveStrings();
    badFreesBefore_ = TessaryTestBadFrees();
    std::lock_guard lock(logRecord().mutex);
    logRecord().lines.clear();
    logRecord().threads.clear();
  }
  // Each test must free every text it took and close every service it created, or the checks here
  // fail it.
  void TearDown() override {
    TessaryTestReset();
    EXPECT_EQ(TessaryTestLiveStrings(), liveStringsBefore_) << "a returned text was not freed";
    EXPECT_EQ(TessaryTestBadFrees(), badFreesBefore_);
    EXPECT_EQ(TessaryTestLiveServices(), 0);
    fs::remove_all(dir_);
  }

  // A configuration of the shape the app sends: nodes, an automatic and a manual group, a
  // detour, split-routing rules with local and remote rule sets, and a final outbound.
  ordered_json validConfig() const {
    // The refusal cases edit this by index: outbounds 0 to 5 are secret-node-hk, node-jp, Auto,
    // Proxy, DomesticSplit and direct. Reordering them breaks both the edits and the positions in
    // the expected errors. The names secret-node-hk and example.net also serve as markers that
    // must not turn up in errors or logs.
    return ordered_json::parse(R"({
      "log": {"level": "info"},
      "outbounds": [
        {"type": "vless", "tag": "secret-node-hk", "server": "hk.example.net", "server_port": 443},
        {"type": "trojan", "tag": "node-jp", "server": "jp.example.net", "server_port": 443,
         "detour": "direct"},
        {"type": "urltest", "tag": "Auto", "outbounds": ["secret-node-hk", "node-jp"]},
        {"type": "selector", "tag": "Proxy", "outbounds": ["Auto", "secret-node-hk", "node-jp"],
         "default": "Auto"},
        {"type": "selector", "tag": "DomesticSplit", "outbounds": ["direct", "Proxy"]},
        {"type": "direct", "tag": "direct"}
      ],
      "route": {
        "rule_set": [
          {"type": "local", "tag": "geoip-cn", "format": "binary", "path": "good.srs"},
          {"type": "remote", "tag": "geosite-cn", "format": "binary",
           "url": "https://rules.example.net/geosite-cn.srs"}
        ],
        "rules": [{"rule_set": ["geoip-cn", "geosite-cn"], "outbound": "DomesticSplit"}],
        "final": "Proxy"
      },
      "dns": {"rules": [{"rule_set": "geosite-cn", "server": "local"}]}
    })");
  }

  fs::path dir_;
  int64_t liveStringsBefore_ = 0;
  int64_t badFreesBefore_ = 0;
};

TEST_F(TessaryTest, CheckConfigRefusesWhatATunnelCoreWould) {
  struct Case {
    const char* name;
    // Returning nullopt means "use the edited configuration"; returning a text replaces it
    // altogether, which is how input that is not valid JSON gets in.
    std::function<std::optional<std::string>(ordered_json&)> make;  // a raw text, or edits
    const char* error;                                              // "" = accepted
  };
  // Declared outside the table because the lambda captures it by reference and runs later, in the
  // loop.
  const std::string badFile = (dir_ / "bad.srs").string();
  const std::vector<Case> cases = {
      {"valid", [](ordered_json&) { return std::nullopt; }, ""},
      {"absolute rule-set path",
       [&](ordered_json& c) {
         // The valid case uses the bare name good.srs, found in the folder given to Setup; this
         // one shows that a full path works as well.
         c["route"]["rule_set"][0]["path"] = (dir_ / "good.srs").string();
         return std::nullopt;
       },
       ""},
      {"empty text", [](ordered_json&) { return std::string(); },
       "decode config: empty configuration"},
      {"not JSON", [](ordered_json&) { return std::string("{\"outbounds\": secret-node-hk"); },
       "decode config: invalid JSON near byte"},
      {"a list", [](ordered_json&) { return std::string("[]"); }, "must be a JSON object"},
      {"a text", [](ordered_json&) { return std::string("\"outbounds\""); },
       "must be a JSON object"},
      {"no outbounds",
       [](ordered_json& c) {
         c.erase("outbounds");
         return std::nullopt;
       },
       "config: missing outbounds"},
      {"outbounds not a list",
       [](ordered_json& c) {
         c["outbounds"] = ordered_json::object();
         return std::nullopt;
       },
       "config: outbounds must be a list"},
      {"missing tag",
       [](ordered_json& c) {
         c["outbounds"][1].erase("tag");
         return std::nullopt;
       },
       "outbounds[1]: missing tag"},
      {"empty tag",
       [](ordered_json& c) {
         // An empty tag is refused with the same text as an absent one.
         c["outbounds"][0]["tag"] = "";
         return std::nullopt;
       },
       "outbounds[0]: missing tag"},
      {"duplicate tag",
       [](ordered_json& c) {
         // This edit also removes the tag "direct", which outbound 1 uses as its detour and
         // DomesticSplit as a member. Expecting the duplicate at position 5 therefore requires all
         // tags to be checked before any reference is resolved.
         c["outbounds"][5]["tag"] = "node-jp";
         return std::nullopt;
       },
       "outbounds[5]: duplicate tag"},
      {"selector member names nothing",
       [](ordered_json& c) {
         // Positions count from 0: member 2 of Proxy is its third entry, node-jp.
         c["outbounds"][3]["outbounds"][2] = "node-xx";
         return std::nullopt;
       },
       "outbounds[3]: group member 2 names no outbound"},
      {"urltest member names nothing",
       [](ordered_json& c) {
         c["outbounds"][2]["outbounds"][0] = "node-xx";
         return std::nullopt;
       },
       "outbounds[2]: group member 0 names no outbound"},
      {"group without members",
       [](ordered_json& c) {
         c["outbounds"][2]["outbounds"] = ordered_json::array();
         return std::nullopt;
       },
       "outbounds[2]: group has no members"},
      {"selector default not a member",
       [](ordered_json& c) {
         // "direct" does exist as an outbound but is not in Proxy's list, so the default must be a
         // member of the group, not just a known tag.
         c["outbounds"][3]["default"] = "direct";
         return std::nullopt;
       },
       "outbounds[3]: default is not a group member"},
      {"detour names nothing",
       [](ordered_json& c) {
         c["outbounds"][1]["detour"] = "nowhere";
         return std::nullopt;
       },
       "outbounds[1]: detour names no outbound"},
      {"final names nothing",
       [](ordered_json& c) {
         c["route"]["final"] = "Gone";
         return std::nullopt;
       },
       "route.final: names no outbound"},
      {"rule outbound names nothing",
       [](ordered_json& c) {
         c["route"]["rules"][0]["outbound"] = "Gone";
         return std::nullopt;
       },
       "route.rules[0]: outbound names no outbound"},
      {"rule names an unknown rule set",
       [](ordered_json& c) {
         c["route"]["rules"][0]["rule_set"][1] = "geosite-xx";
         return std::nullopt;
       },
       "route.rules[0]: rule set reference names no rule set"},
      {"local rule-set file missing",
       [](ordered_json& c) {
         c["route"]["rule_set"][0]["path"] = "missing.srs";
         return std::nullopt;
       },
       "route.rule_set[0]: rule-set file not found"},
      {"local rule-set file without SRS",
       [&](ordered_json& c) {
         // This file exists and can be read, so the refusal is about its content and differs from
         // the "not found" case above.
         c["route"]["rule_set"][0]["path"] = badFile;
         return std::nullopt;
       },
       "route.rule_set[0]: not a binary rule-set file"},
      {"duplicate rule-set tag",
       [](ordered_json& c) {
         // The rule still names geosite-cn, which no longer exists after this edit, yet the
         // duplicate is what must be reported.
         c["route"]["rule_set"][1]["tag"] = "geoip-cn";
         return std::nullopt;
       },
       "route.rule_set[1]: duplicate tag"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ordered_json config = validConfig();
    // The order matters: make(config) runs before config.dump() is evaluated, which C++17
    // guarantees for a call's object expression and its arguments. The dump therefore contains the
    // edits.
    const std::string text = test.make(config).value_or(config.dump());
    bool accepted = false;
    // A null result means the configuration was accepted, so accepted is taken from the pointer
    // and not from the text.
    const std::string error = take(CheckConfig(text.c_str()), &accepted);
    if (*test.error == '\0') {
      EXPECT_TRUE(accepted) << error;
    } else {
      EXPECT_FALSE(accepted);
      // A search for part of the text, because some refusals carry a varying detail such as the
      // byte position of a JSON error.
      EXPECT_NE(error.find(test.error), std::string::npos) << error;
      // Refusals travel into logs: they name positions, never the configuration's values.
      EXPECT_EQ(error.find("secret-node-hk"), std::string::npos) << error;
      EXPECT_EQ(error.find("example.net"), std::string::npos) << error;
    }
  }
}

// Texts a configuration reader must refuse with a text of its own, through both entries, and
// never by ending the process or running out of stack.
TEST_F(TessaryTest, ConfigurationsThatCannotBeReadAreRefusedWithAText) {
  // The brackets are never closed, so the reader has to stop on depth before it reaches the end of
  // the text and reports a plain syntax error.
  const std::string deep(20000, '[');
  // The deep reference is written as text: built as a JSON value it would be copied level by
  // level, deeper than a sanitizer's larger frames leave stack for.
  ordered_json deepRef = validConfig();
  deepRef["route"]["rules"][0]["rule_set"] = "DEEP";
  std::string deepRefText = deepRef.dump();
  // Replaces six characters, the word DEEP and its two quotes. With 5001 brackets on each side the
  // result is well-formed JSON, so only its depth can be the reason for refusal.
  deepRefText.replace(deepRefText.find("\"DEEP\""), 6,
                      std::string(5001, '[') + "\"geoip-cn\"" + std::string(5001, ']'));
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"a number out of range", R"({"outbounds": [], "x": 1e400})",
       "decode config: a number is out of range"},
      {"nested twenty thousand levels", "{\"x\":" + deep, "decode config: nested too deep"},
      {"a rule-set reference nested five thousand levels", deepRefText,
       "decode config: nested too deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool accepted = false;
    // Unlike the table test above, this compares the whole text, so nothing from the input may be
    // appended to it.
    EXPECT_EQ(take(CheckConfig(c.text.c_str()), &accepted), c.error);
    EXPECT_FALSE(accepted);
    // Creating a service must refuse the same input with a negative handle and leave the same text
    // as the last error.
    EXPECT_LT(NewService(c.text.c_str(), -1, nullptr), 0);
    EXPECT_EQ(take(LibtessaryGetLastError()), c.error);
  }
  // Nested references within the limit are refused as references, without a copy of them.
  ordered_json nestedRef = validConfig();
  // Builds [["geoip-cn"]]. The inner name is a real rule set, but the entry holding it is a list
  // and not a text, so it counts as naming none.
  nestedRef["route"]["rules"][0]["rule_set"] =
      ordered_json::array({ordered_json::array({"geoip-cn"})});
  EXPECT_EQ(take(CheckConfig(nestedRef.dump().c_str())),
            "route.rules[0]: rule set reference names no rule set");
}

TEST_F(TessaryTest, ServiceKeepsStateFromCreationToClose) {
  CoreServiceOptions options = optionsWithLog();
  const int64_t handle = NewService(validConfig().dump().c_str(), -1, &options);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(TessaryTestLiveServices(), 1);
  // A created service is live but not running; only a successful start raises the second count.
  EXPECT_EQ(TessaryTestRunningServices(), 0);

  EXPECT_EQ(take(ServiceStart(handle)), "");
  EXPECT_EQ(TessaryTestRunningServices(), 1);
  // A second start is refused with a text, and the close below still succeeds.
  EXPECT_EQ(take(ServiceStart(handle)), "start service: already started");

  EXPECT_EQ(take(ServiceClose(handle)), "");
  EXPECT_EQ(TessaryTestLiveServices(), 0);
  // Once closed, a handle stays invalid: both close and start answer with an error instead of
  // acting on it.
  EXPECT_EQ(take(ServiceClose(handle)), "close service: invalid service handle");
  EXPECT_EQ(take(ServiceStart(handle)), "start service: invalid service handle");

  SetMemoryLimit(1);
  EXPECT_EQ(TessaryTestMemoryLimit(), 1);
  EXPECT_EQ(take(Version()), "tessary-standin 1.0.0");
}

TEST_F(TessaryTest, RefusedServiceLeavesItsErrorText) {
  // outbounds is a number here, so the text parses as JSON and is refused by the later check of
  // its shape.
  const int64_t handle = NewService("{\"outbounds\": 3}", -1, nullptr);
  EXPECT_LT(handle, 0);
  EXPECT_EQ(take(LibtessaryGetLastError()), "config: outbounds must be a list");
  EXPECT_EQ(TessaryTestLiveServices(), 0);

  // A later success clears it.
  const int64_t ok = NewService(validConfig().dump().c_str(), -1, nullptr);
  ASSERT_GT(ok, 0);
  bool none = false;
  // take returns "" for null as well, so the flag is what proves that no error is left. A caller
  // must therefore read the error before its next successful NewService.
  take(LibtessaryGetLastError(), &none);
  EXPECT_TRUE(none);
  EXPECT_EQ(take(ServiceClose(ok)), "");
}

TEST_F(TessaryTest, LogsFromItsOwnThreadAndNeverAfterClose) {
  CoreServiceOptions options = optionsWithLog();
  const int64_t handle = NewService(validConfig().dump().c_str(), -1, &options);
  ASSERT_GT(handle, 0);
  ASSERT_EQ(take(ServiceStart(handle)), "");
  // Returns 1 while the service is open and 0 once it is closed, as the second call below shows.
  ASSERT_EQ(TessaryTestEmitLog(handle, "custom line"), 1);
  ASSERT_EQ(take(ServiceClose(handle)), "");
  EXPECT_EQ(TessaryTestEmitLog(handle, "after close"), 0);
  // Waits for the lines still on their way to the log thread. It must come before the lock below:
  // recordLog needs the same mutex to deliver them.
  TessaryTestFlushLogs();

  std::lock_guard lock(logRecord().mutex);
  const auto& lines = logRecord().lines;
  // Six lines: configuration summary, created, one whose text is not compared (index 2), started,
  // the custom line and closed. A delivered "after close" would make seven.
  ASSERT_EQ(lines.size(), 6u);
  // The figures follow from validConfig: six outbounds, of which Auto, Proxy and DomesticSplit are
  // groups, and one local plus one remote rule set.
  EXPECT_EQ(lines[0], "\x1b[36mINFO\x1b[0m[0000] config: 6 outbounds, 3 groups, 2 rule sets");
  EXPECT_EQ(lines[1], "\x1b[37mDEBUG\x1b[0m[0000] service: created");
  EXPECT_EQ(lines[3], "\x1b[36mINFO\x1b[0m[0000] tessary: started");
  EXPECT_EQ(lines[4], "custom line");
  EXPECT_EQ(lines[5], "\x1b[36mINFO\x1b[0m[0000] tessary: closed");
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("secret-node-hk"), std::string::npos) << line;
    EXPECT_EQ(line.find("example.net"), std::string::npos) << line;
  }
  // Checks that no message was delivered on the thread that made the calls, so a log callback has
  // to be thread-safe.
  for (const std::thread::id& id : logRecord().threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(TessaryTest, InjectedFailuresOfEachOperation) {
  const std::string config = validConfig().dump();

  TessaryTestSetFault(TESSARY_OP_NEW_SERVICE, TESSARY_FAULT_FAIL);
  EXPECT_LT(NewService(config.c_str(), -1, nullptr), 0);
  EXPECT_EQ(take(LibtessaryGetLastError()), "create service: injected failure");

  // SILENT also fails the call but leaves no error text, so a caller must judge by the negative
  // handle and cope with a null error.
  TessaryTestSetFault(TESSARY_OP_NEW_SERVICE, TESSARY_FAULT_SILENT);
  EXPECT_LT(NewService(config.c_str(), -1, nullptr), 0);
  bool none = false;
  take(LibtessaryGetLastError(), &none);
  EXPECT_TRUE(none);
  // Cleared here because the service created further down has to succeed.
  TessaryTestSetFault(TESSARY_OP_NEW_SERVICE, TESSARY_FAULT_NONE);

  TessaryTestSetFault(TESSARY_OP_SERVICE_START, TESSARY_FAULT_FAIL);
  TessaryTestSetFault(TESSARY_OP_SERVICE_CLOSE, TESSARY_FAULT_FAIL);
  const int64_t handle = NewService(config.c_str(), -1, nullptr);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(take(ServiceStart(handle)), "start service: injected failure");
  // A start that fails leaves the service live but not running, so it still has to be closed.
  EXPECT_EQ(TessaryTestRunningServices(), 0);
  // A failed close still releases the service.
  EXPECT_EQ(take(ServiceClose(handle)), "close service: injected failure");
  EXPECT_EQ(TessaryTestLiveServices(), 0);

  TessaryTestSetFault(TESSARY_OP_SETUP, TESSARY_FAULT_FAIL);
  EXPECT_EQ(take(::Setup(dir_.c_str(), dir_.c_str(), "/tmp", 0, 0)), "setup: injected failure");
  TessaryTestSetFault(TESSARY_OP_SETUP, TESSARY_FAULT_NONE);
  // With the fault cleared this is a genuine refusal: an empty base path is not a folder.
  EXPECT_EQ(take(::Setup("", "", "/tmp", 0, 0)), "setup: base path is not a folder");
  // Read after the refused calls, so the difference of 1 belongs to the successful Setup alone.
  const int calls = TessaryTestSetupCalls();
  EXPECT_EQ(take(::Setup(dir_.c_str(), dir_.c_str(), "/tmp", 0, 0)), "");
  EXPECT_EQ(TessaryTestSetupCalls(), calls + 1);
}

TEST_F(TessaryTest, StalledStartWaitsForRelease) {
  const int64_t handle = NewService(validConfig().dump().c_str(), -1, nullptr);
  ASSERT_GT(handle, 0);
  TessaryTestSetFault(TESSARY_OP_SERVICE_START, TESSARY_FAULT_STALL);
  // Atomic because the starter thread writes it while the test thread reads it.
  std::atomic<bool> returned{false};
  // The stalled start blocks its caller, so it needs a thread of its own while the test looks on
  // and releases it.
  std::thread starter([&] {
    EXPECT_EQ(take(ServiceStart(handle)), "");
    returned = true;
  });
  // Waits up to five seconds until the start is really held. Without this, the check that it has
  // not returned could pass merely because the thread had not begun.
  ASSERT_EQ(TessaryTestWaitStalled(TESSARY_OP_SERVICE_START, 5000), 1);
  EXPECT_FALSE(returned);
  EXPECT_EQ(TessaryTestRunningServices(), 0);
  TessaryTestRelease(TESSARY_OP_SERVICE_START);
  // After the join the thread has finished, so the checks that follow cannot race with it.
  starter.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(TessaryTestRunningServices(), 1);
  EXPECT_EQ(take(ServiceClose(handle)), "");
}

TEST_F(TessaryTest, FreeStringAcceptsOnlyItsOwnTexts) {
  // Null is ignored and does not count as a bad free, which is what lets take() pass it on.
  FreeString(nullptr);
  EXPECT_EQ(TessaryTestBadFrees(), badFreesBefore_);
  // Keeps the raw pointer instead of using take(), because the test needs it again after the first
  // free.
  char* text = Version();
  EXPECT_EQ(TessaryTestLiveStrings(), liveStringsBefore_ + 1);
  FreeString(text);
  FreeString(text);  // a double free is counted, not performed
  // An array on the stack that the core never handed out; really freeing it would be undefined
  // behaviour.
  char foreign[] = "x";
  FreeString(foreign);
  // Two more bad frees: the second free of text and the foreign array. The null and the first free
  // add none.
  EXPECT_EQ(TessaryTestBadFrees(), badFreesBefore_ + 2);
  // Moves the baseline past the two deliberate bad frees, as TearDown would otherwise fail this
  // test for them.
  badFreesBefore_ = TessaryTestBadFrees();
}

}  // namespace
