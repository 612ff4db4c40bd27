// The debug log's file: place, header, line shaping, the TRACE/DEBUG filter, rotation, and its
// sharing with the app, which reads and empties it while the host writes.

#include "host/service/debug_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "tests/host/service/service_test_support.h"

namespace velmora::host {
namespace {

using testing::crlfLines;
using testing::FixedClock;
using testing::logOptions;
using testing::modeOf;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The prefix is 22 characters long with its closing blank; the thread test below relies on that
// width to find where the message text starts.
constexpr const char* kStamp = "[2026-03-14 09:05:07] ";

// GoogleTest builds a new fixture for each test, so tests don't share a log file. The order of the
// members matters: folder is built from dir, and file from folder. The clock is passed by address,
// so it has to outlive the logs that use it.
struct DebugLogTest : ::testing::Test {
  TempDir dir;
  std::string folder = dir / "share/com.tarnwick.velmora";
  std::string file = folder + "/debug.log";
  FixedClock clock;
};

TEST_F(DebugLogTest, FirstUseEmptiesTheFileAndWritesTheHeader) {
  DebugLog log(logOptions(folder, &clock));
  EXPECT_EQ(log.DebugLogPath(), file);
  // The old content has to be in place before the log's first use, or there would be nothing for
  // initialisation to discard.
  ASSERT_TRUE(MakePrivateFolder(folder));
  writeFile(file, "left over from an earlier run\r\n");

  log.InitDebugLog();
  EXPECT_EQ(readFile(file), std::string(kStamp) + "App version: 1.2.3+45\r\n" + kStamp +
                                "Log file initialized\r\n");
  // Later uses do not empty it again.
  log.WriteDebugLog("INFO one");
  log.InitDebugLog();
  // Two header lines plus one message. A second emptying would leave 2 lines, a second header
  // without emptying 5.
  EXPECT_EQ(crlfLines(readFile(file)).size(), 3u);
}

TEST_F(DebugLogTest, CreatesAPrivateFolderAndFile) {
  DebugLog log(logOptions(folder, &clock));
  log.WriteDebugLog("INFO created");
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(dir / "share"), 0700u);
  EXPECT_EQ(modeOf(file), 0600u);
  const auto lines = crlfLines(readFile(file));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], std::string(kStamp) + "INFO created");
}

// Cases are independent, with a folder and log of their own, and compare only what follows the
// header. An empty list means that the message leaves no line at all.
TEST_F(DebugLogTest, ShapesEachMessageIntoStampedLines) {
  struct Case {
    const char* name;
    std::string message;
    std::vector<std::string> lines;  // without the stamp
  };
  const std::string esc = "\x1b";
  // The filter looks at the raw message, before trimming and before colours are removed. It skips
  // at most one leading colour sequence and then wants upper-case DEBUG or TRACE. So " DEBUG kept"
  // passes because of its blank, and with two sequences in front the filter meets the second
  // escape instead of the word; both still come out as clean DEBUG lines.
  const std::vector<Case> cases = {
      {"colour sequences", esc + "[32mINFO tunnel up" + esc + "[0m", {"INFO tunnel up"}},
      {"blank and padded lines", "a\n\n  b  \r", {"a", "b"}},
      {"CRLF inside", "first\r\nsecond\r\n", {"first", "second"}},
      {"tabs trimmed", "\tINFO tabbed\t", {"INFO tabbed"}},
      {"empty", "", {}},
      {"blanks only", "  \t \r\n ", {}},
      {"sequence in the middle", "WARN " + esc + "[1mbold" + esc + "[0m text", {"WARN bold text"}},
      {"unfinished sequence drops the rest", "keep" + esc + "[31 lost", {"keep"}},
      {"escape without bracket is kept", "a" + esc + "b", {"a" + esc + "b"}},
      {"DEBUG dropped", "DEBUG router: ready", {}},
      {"TRACE after a colour sequence dropped", esc + "[37mTRACE" + esc + "[0m dns", {}},
      {"lower case kept", "debug: kept", {"debug: kept"}},
      {"leading blank kept", " DEBUG kept", {"DEBUG kept"}},
      {"only the first sequence is skipped by the filter",
       esc + "[1m" + esc + "[37mDEBUG x",
       {"DEBUG x"}},
      {"filter word later in the text kept", "INFO DEBUG later", {"INFO DEBUG later"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir own;
    DebugLog log(logOptions(own.path(), &clock));
    log.InitDebugLog();
    log.WriteDebugLog(test.message.c_str());
    auto lines = crlfLines(readFile(own / "debug.log"));
    // Guards the erase below, which would run past the end if the two header lines were missing.
    ASSERT_GE(lines.size(), 2u);
    lines.erase(lines.begin(), lines.begin() + 2);
    std::vector<std::string> expected;
    for (const auto& line : test.lines) expected.push_back(kStamp + line);
    EXPECT_EQ(lines, expected);
  }
}

// The clock moves on one second per reading. The header takes :07, the three-line message :08 and
// the last one :09, so the clock is read once per message. A reading per line would stamp b with
// :09.
TEST_F(DebugLogTest, AllLinesOfOneMessageShareOneStamp) {
  FixedClock ticking(/*advance=*/true);
  DebugLog log(logOptions(folder, &ticking));
  log.InitDebugLog();  // reading 0
  log.WriteDebugLog("a\nb\nc");
  log.WriteDebugLog("d");
  const auto lines = crlfLines(readFile(file));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], "[2026-03-14 09:05:08] a");
  EXPECT_EQ(lines[3], "[2026-03-14 09:05:08] b");
  EXPECT_EQ(lines[4], "[2026-03-14 09:05:08] c");
  EXPECT_EQ(lines[5], "[2026-03-14 09:05:09] d");
}

TEST_F(DebugLogTest, VerboseKeepsTraceAndDebug) {
  DebugLog log(logOptions(folder, &clock, /*verbose=*/true));
  log.WriteDebugLog("DEBUG kept");
  // Verbose mode only turns the filter off; colour sequences are still removed from the written
  // line.
  log.WriteDebugLog("\x1b[37mTRACE\x1b[0m kept too");
  const auto lines = crlfLines(readFile(file));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], std::string(kStamp) + "DEBUG kept");
  EXPECT_EQ(lines[3], std::string(kStamp) + "TRACE kept too");
}

// The first log must have settled its choice by the end of its first write, so setting the
// variable afterwards doesn't change it. A second DebugLog object stands for the next run.
TEST_F(DebugLogTest, VerboseVariableIsReadOncePerRun) {
  ::unsetenv(DebugLog::kVerboseVariable);
  TempDir nextFolder;
  DebugLog::Options options = DebugLog::defaultOptions();
  options.localTime = [this] { return clock.now(); };
  options.appDataFolder = [this] { return folder; };
  DebugLog log(options);
  log.WriteDebugLog("INFO first");
  ::setenv(DebugLog::kVerboseVariable, "0", 1);  // any value counts, but only from the next run
  log.WriteDebugLog("DEBUG still dropped");

  options.appDataFolder = [&nextFolder] { return nextFolder.path(); };
  // Built from the same options object, which was made while the variable was unset. That DEBUG is
  // kept here shows the options don't freeze the setting; the new log looks it up again.
  DebugLog nextRun(options);
  nextRun.WriteDebugLog("DEBUG kept in the next run");
  ::unsetenv(DebugLog::kVerboseVariable);

  const auto lines = crlfLines(readFile(file));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], std::string(kStamp) + "INFO first");
  const auto next = crlfLines(readFile(nextFolder / "debug.log"));
  ASSERT_EQ(next.size(), 3u);
  EXPECT_EQ(next[2], std::string(kStamp) + "DEBUG kept in the next run");
}

TEST_F(DebugLogTest, RotatesOnlyAboveTheThreshold) {
  struct Case {
    long long size;
    bool rotates;
  };
  // A file exactly at the limit is still appended to; one byte more triggers rotation.
  for (const Case& test :
       {Case{DebugLog::kRotateAboveBytes, false}, Case{DebugLog::kRotateAboveBytes + 1, true}}) {
    SCOPED_TRACE(test.size);
    TempDir own;
    const std::string path = own / "debug.log";
    DebugLog log(logOptions(own.path(), &clock));
    log.InitDebugLog();
    // Growing a file with truncate fills it with zero bytes, so megabytes need not be written.
    // This has to follow InitDebugLog, which would empty the file again.
    ASSERT_EQ(::truncate(path.c_str(), test.size), 0);
    log.WriteDebugLog("INFO next");
    const std::string text = readFile(path);
    const std::string line = std::string(kStamp) + "INFO next\r\n";
    if (test.rotates) {
      // After rotation the file holds just the unstamped notice and the new line; the header is
      // not repeated.
      EXPECT_EQ(text, "[log rotated: previous 8388608 bytes discarded]\r\n" + line);
    } else {
      EXPECT_EQ(text.size(), static_cast<size_t>(test.size) + line.size());
      EXPECT_EQ(text.substr(text.size() - line.size()), line);
    }
  }
}

TEST_F(DebugLogTest, AppendsAtTheEndTheAppLeft) {
  DebugLog log(logOptions(folder, &clock));
  log.WriteDebugLog("INFO before");
  // The app's service-log panel empties the file while the host runs.
  ASSERT_EQ(::truncate(file.c_str(), 0), 0);
  log.WriteDebugLog("INFO after");
  // The line must start at offset 0. A log that kept its own write position would leave a gap of
  // zero bytes in front. The header doesn't come back either, as the log still counts as
  // initialised.
  EXPECT_EQ(readFile(file), std::string(kStamp) + "INFO after\r\n");
}

TEST_F(DebugLogTest, WithoutAnAppDataFolderNothingIsWrittenUntilOneExists) {
  std::string current;
  DebugLog::Options options = logOptions("", &clock);
  // Captured by reference, so the assignment further down changes what the log gets on its next
  // lookup.
  options.appDataFolder = [&current] { return current; };
  DebugLog log(options);
  EXPECT_EQ(log.DebugLogPath(), "");
  log.InitDebugLog();
  log.WriteDebugLog("INFO lost");
  // A failed attempt doesn't count as initialisation, which leaves the next use free to try again.
  EXPECT_EQ(log.initializedPath(), "");

  current = folder;  // the next use tries again
  log.WriteDebugLog("INFO kept");
  EXPECT_EQ(log.initializedPath(), file);
  const auto lines = crlfLines(readFile(file));
  // Header plus one message: the lost line was dropped, not held back for later.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], std::string(kStamp) + "INFO kept");
}

TEST_F(DebugLogTest, NullMessageWritesNothing) {
  DebugLog log(logOptions(folder, &clock));
  log.WriteDebugLog(nullptr);
  EXPECT_EQ(crlfLines(readFile(file)).size(), 2u);  // initialised all the same
}

// The link sits where the log file belongs. Following it would destroy the target at two points:
// when initialisation empties the file, and when the message is appended.
TEST_F(DebugLogTest, NeverWritesThroughALink) {
  ASSERT_TRUE(MakePrivateFolder(folder));
  const std::string target = dir / "elsewhere.txt";
  writeFile(target, "precious");
  ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);
  DebugLog log(logOptions(folder, &clock));
  log.InitDebugLog();
  log.WriteDebugLog("INFO message");
  EXPECT_EQ(readFile(target), "precious");
}

// Threads may take turns in any order, but the three lines of a message must stay together.
TEST_F(DebugLogTest, MessagesFromManyThreadsNeverInterleave) {
  DebugLog log(logOptions(folder, &clock));
  log.InitDebugLog();
  constexpr int kThreads = 6, kMessages = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int m = 0; m < kMessages; ++m) {
        const std::string id = std::to_string(t) + "." + std::to_string(m);
        log.WriteDebugLog((id + " one\n" + id + " two\n" + id + " three").c_str());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  auto lines = crlfLines(readFile(file));
  // 2 + 3 * 6 * 150 = 2702 lines. Stopping on a mismatch also keeps the i + 1 and i + 2 below
  // within range.
  ASSERT_EQ(lines.size(), 2u + 3u * kThreads * kMessages);
  for (size_t i = 2; i < lines.size(); i += 3) {
    // Takes the id from the first line of a group, e.g. "3.17" from "3.17 one": it starts at 22,
    // the next blank is at 26, so the length is 4. The following two lines must carry the same id.
    const std::string id = lines[i].substr(22, lines[i].find(' ', 22) - 22);
    EXPECT_EQ(lines[i], kStamp + id + " one");
    EXPECT_EQ(lines[i + 1], kStamp + id + " two");
    EXPECT_EQ(lines[i + 2], kStamp + id + " three");
  }
}

TEST(DebugLogPlace, FollowsTheXdgDataFolder) {
  struct Case {
    const char* xdg;   // nullptr = unset
    const char* home;  // nullptr = unset
    std::string folder;
  };
  // An XDG value counts only if it is absolute; unset, empty or relative falls back to HOME, which
  // must be absolute too. With neither usable the folder is empty, and so is the log path. A
  // trailing slash is not doubled.
  const std::vector<Case> cases = {
      {"/data/x", "/home/u", "/data/x/com.tarnwick.velmora"},
      {"/data/x/", "/home/u", "/data/x/com.tarnwick.velmora"},
      {nullptr, "/home/u", "/home/u/.local/share/com.tarnwick.velmora"},
      {"", "/home/u", "/home/u/.local/share/com.tarnwick.velmora"},
      {"relative/ignored", "/home/u", "/home/u/.local/share/com.tarnwick.velmora"},
      {"/home/J\xc3\xbcrgen/data", nullptr, "/home/J\xc3\xbcrgen/data/com.tarnwick.velmora"},
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  const char* savedXdg = std::getenv("XDG_DATA_HOME");
  const char* savedHome = std::getenv("HOME");
  // Copied before the loop, because setenv and unsetenv may invalidate what getenv returned.
  // Afterwards the old pointers serve only to tell unset from empty, so that an unset variable is
  // unset again.
  const std::string xdgBefore = savedXdg ? savedXdg : "", homeBefore = savedHome ? savedHome : "";
  for (const Case& test : cases) {
    SCOPED_TRACE(test.folder);
    test.xdg ? ::setenv("XDG_DATA_HOME", test.xdg, 1) : ::unsetenv("XDG_DATA_HOME");
    test.home ? ::setenv("HOME", test.home, 1) : ::unsetenv("HOME");
    EXPECT_EQ(AppDataFolderFromEnvironment(), test.folder);
    DebugLog log(DebugLog::defaultOptions());
    EXPECT_EQ(log.DebugLogPath(), test.folder.empty() ? "" : test.folder + "/debug.log");
  }
  savedXdg ? ::setenv("XDG_DATA_HOME", xdgBefore.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
  savedHome ? ::setenv("HOME", homeBefore.c_str(), 1) : ::unsetenv("HOME");
}

TEST(DebugLogPlace, TemporaryFolderLosesOneTrailingSlash) {
  const char* saved = std::getenv("TMPDIR");
  const std::string before = saved ? saved : "";
  ::setenv("TMPDIR", "/var/tmp/", 1);
  EXPECT_EQ(TempFolderFromEnvironment(), "/var/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(TempFolderFromEnvironment(), "/tmp");
  // If the variable was unset at the start, the unsetenv above has already restored that state.
  if (saved) ::setenv("TMPDIR", before.c_str(), 1);
}

}  // namespace
}  // namespace velmora::host
