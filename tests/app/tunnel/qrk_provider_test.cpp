// The tunnel provider against a scripted host, in virtual time: the toggle's permission steps and
// refusals, the busy flag kept until the host's events, stale status answers, the once-per-
// connection rule-set refresh, and the tail of a real log file on disk.
#include "app/tunnel/qrk_provider.h"

#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/app_lifecycle.h"
#include "app/common/providers/provider_lookup.h"
#include "app/common/time/clock.h"
#include "tests/app/tunnel/fake_host.h"

// Drives the provider through a real client and messenger while a scripted host plays the service
// end. A test sets the host's answers, calls make() to connect the parts, then alternates between
// provider calls, host events sent with state() and steps of virtual time. Host answers arrive
// through the event loop and timers move with the virtual clock, so a test has to pump one and
// advance the other before it checks a result. The imported plugin makes the Velmora.L10n QML
// module available to the test that reads labels.
Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)

namespace velmora::tunnel {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using testing::Answer;
using testing::FakeHost;
using testing::run;
using velmora::testing::drainEvents;
using velmora::testing::processEventsUntil;

QString b64(const std::string& bytes) {
  return QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64());
}

// Members are destroyed in reverse order, so the messenger outlives the host, client and provider
// that use it. Client and provider stay empty until make(), which lets a test change the answers
// or fill the log file before the first requests go out.
struct ProviderTest : ::testing::Test {
  void SetUp() override {
    // The virtual clock has to be in place before a provider exists, because the tests move the
    // provider's timers through it.
    time.install();
    // Defaults describe a stopped tunnel whose host grants permission and accepts start and stop;
    // a test overrides just the answers it is about.
    host.answers["getQrkStatus"] = Answer::ok(EncodableValue("STOPPED"));
    host.answers["getLogFilePath"] = Answer::ok(EncodableValue(logPath.toStdString()));
    host.answers["checkQrkPermission"] = Answer::ok(EncodableValue(true));
    host.answers["startQrk"] = Answer::ok(EncodableValue(true));
    host.answers["stopQrk"] = Answer::ok(EncodableValue(true));
  }
  void TearDown() override {
    // The provider was built on a reference to the client, so it goes first.
    provider.reset();
    client.reset();
    // The lifecycle object is shared by the whole process; a test that left it hidden or paused
    // would pass that state to the next one.
    common::AppLifecycle::instance()->report(common::AppLifecycle::State::Resumed);
  }

  // Returns once the provider's opening requests have reached the host and the status stream is
  // listened to. The final drain lets the answers arrive, so tests start from a settled provider
  // and events sent afterwards are not lost.
  void make() {
    client = std::make_unique<QrkServiceClient>(messenger.appEnd());
    provider = std::make_unique<QrkProvider>(*client);
    provider->setRuleSetRefresher([this] { ++refreshes; });
    ASSERT_TRUE(processEventsUntil([&] {
      return host.count("getQrkStatus") == 1 && host.count("getLogFilePath") == 1 &&
             host.listening();
    }));
    drainEvents();
  }
  // Sends a status event and pumps the loop until the provider shows it, so the next line can
  // check the consequences.
  void state(const std::string& s) {
    host.sendState(s);
    ASSERT_TRUE(
        processEventsUntil([&] { return provider->status() == QString::fromStdString(s); }));
  }
  // The file is closed when f goes out of scope, so the bytes are on disk before the next tick
  // reads them.
  void append(const QByteArray& bytes) {
    QFile f(logPath);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(bytes);
  }
  // One second of virtual time, enough for the log tail to read again.
  void tick() { time.advanceMillis(1000); }

  common::VirtualTime time;
  QTemporaryDir dir;
  QString logPath = dir.path() + "/debug.log";
  engine::Messenger messenger;
  FakeHost host{messenger.hostEnd()};
  std::unique_ptr<QrkServiceClient> client;
  std::unique_ptr<QrkProvider> provider;
  int refreshes = 0;
};

// Runs one toggle per row and compares the exact sequence of host calls. The two rows without a
// usable configuration still list the permission check, which shows that permission comes before
// the look at the configuration.
TEST_F(ProviderTest, StartStepsAndTheirOutcomes) {
  struct Case {
    const char* name;
    // Where a row never gets as far as a step, its answer is a filler; the expected calls prove
    // that the step was not asked.
    Answer check, request, start;
    std::optional<QString> config;
    std::vector<std::string> calls;  // after the toggle
    bool busyAfter;
    bool waits800;
  };
  const QString config = b64("{\"outbounds\":[]}");
  const Answer yes = Answer::ok(EncodableValue(true)), no = Answer::ok(EncodableValue(false));
  const std::vector<Case> cases = {
      {"permitted: start at once",
       yes,
       no,
       yes,
       config,
       {"checkQrkPermission", "startQrk"},
       true,
       false},
      {"granted on request: start after 800 ms",
       no,
       yes,
       yes,
       config,
       {"checkQrkPermission", "requestQrkPermission", "startQrk"},
       true,
       true},
      {"refused",
       no,
       no,
       yes,
       config,
       {"checkQrkPermission", "requestQrkPermission"},
       false,
       false},
      {"check fails, request errs",
       Answer::error("X"),
       Answer::none(),
       yes,
       config,
       {"checkQrkPermission", "requestQrkPermission"},
       false,
       false},
      {"no configuration", yes, no, yes, std::nullopt, {"checkQrkPermission"}, false, false},
      {"empty configuration", yes, no, yes, QString(), {"checkQrkPermission"}, false, false},
      {"start refused",
       yes,
       no,
       Answer::error("START_FAILED"),
       config,
       {"checkQrkPermission", "startQrk"},
       false,
       false},
      {"start answered false",
       yes,
       no,
       no,
       config,
       {"checkQrkPermission", "startQrk"},
       false,
       false},
  };
  for (const auto& c : cases) {
    host.answers["checkQrkPermission"] = c.check;
    host.answers["requestQrkPermission"] = c.request;
    host.answers["startQrk"] = c.start;
    make();
    // Drops the calls made while connecting, so that the comparison below sees the toggle's own
    // calls.
    host.calls.clear();
    bool done = false;
    provider->toggleConnection(nullptr, c.config).then([&] { done = true; });
    // Busy is set before the event loop runs, so a second click in the same turn already finds it.
    EXPECT_TRUE(provider->busy()) << c.name;
    if (c.waits800) {
      // One timer belongs to the log tail, which runs whenever there is a log path; the second is
      // the wait before the start.
      ASSERT_TRUE(processEventsUntil([&] { return time.activeTimers() >= 2; })) << c.name;
      // At 799 ms nothing may have been sent; the one millisecond after it completes the 800 and
      // releases the start.
      time.advanceMillis(799);
      drainEvents();
      EXPECT_EQ(host.count("startQrk"), 0) << c.name;
      time.advanceMillis(1);
    }
    ASSERT_TRUE(processEventsUntil([&] { return done; })) << c.name;
    EXPECT_EQ(host.calls, c.calls) << c.name;
    EXPECT_EQ(provider->busy(), c.busyAfter) << c.name;
    EXPECT_EQ(provider->status(), "STOPPED") << c.name;
    if (c.busyAfter) {
      // Busy (and not toggleable) until the host's events say how the start went.
      EXPECT_FALSE(provider->canToggle());
      state("STARTING");
      EXPECT_TRUE(provider->busy());
      state("STARTED");
      EXPECT_FALSE(provider->busy());
      EXPECT_TRUE(provider->connectedSince().has_value());
    }
    // make() replaces the client before the provider, so the old provider must be gone before the
    // next row.
    provider.reset();
    client.reset();
  }
}

// The unanswered permission check keeps the first toggle busy for as long as the test wants. Later
// toggles must finish without a host call, first because of the busy flag and then while the
// status is STARTING or STOPPING.
TEST_F(ProviderTest, ToggleDoesNothingWhileBusyOrChanging) {
  host.answers["checkQrkPermission"] = Answer::never();
  make();
  host.calls.clear();
  provider->toggleConnection(nullptr, QStringLiteral("e30="));
  ASSERT_TRUE(processEventsUntil([&] { return host.pending.size() == 1; }));
  // run() waits for the toggle to finish, so this also shows that an ignored toggle completes
  // instead of hanging.
  run(provider->toggleConnection(nullptr, QStringLiteral("e30=")));
  EXPECT_EQ(host.calls, std::vector<std::string>{"checkQrkPermission"});
  // Answering the held check lets the first toggle go on to its single start.
  host.pending[0].second->success(EncodableValue(true));
  ASSERT_TRUE(processEventsUntil([&] { return host.count("startQrk") == 1; }));
  state("STARTING");
  run(provider->toggleConnection());
  state("STOPPING");
  run(provider->toggleConnection());
  EXPECT_EQ(host.count("stopQrk"), 0);
  EXPECT_EQ(host.count("startQrk"), 1);
}

// A stop that the host refuses clears busy at once and leaves the status alone. An accepted stop
// keeps busy through STOPPING until STOPPED arrives, which also clears the connection time.
TEST_F(ProviderTest, StopWaitsForTheEventsOrEndsSilently) {
  make();
  state("STARTED");
  host.answers["stopQrk"] = Answer::error("STOP_FAILED");
  run(provider->toggleConnection());
  EXPECT_FALSE(provider->busy());
  EXPECT_EQ(provider->status(), "STARTED");
  host.answers["stopQrk"] = Answer::ok(EncodableValue(true));
  run(provider->toggleConnection());
  EXPECT_TRUE(provider->busy());
  state("STOPPING");
  state("STOPPED");
  EXPECT_FALSE(provider->busy());
  EXPECT_FALSE(provider->connectedSince().has_value());
  EXPECT_EQ(host.count("stopQrk"), 2);
}

TEST_F(ProviderTest, StaleStatusAnswerIsDropped) {
  make();
  // Set after make(), so the provider's opening request is already answered and the refresh below
  // is the one entry in host.pending.
  host.answers["getQrkStatus"] = Answer::never();
  bool done = false;
  provider->refreshStatus().then([&] { done = true; });
  ASSERT_TRUE(processEventsUntil([&] { return host.pending.size() == 1; }));
  // This event overtakes the open request, so the STOPPED that follows describes an older moment
  // and must not undo it.
  state("STARTED");
  host.pending[0].second->success(EncodableValue("STOPPED"));
  ASSERT_TRUE(processEventsUntil([&] { return done; }));
  EXPECT_EQ(provider->status(), "STARTED");

  // An answer that finds nothing changed is applied, with the connection time.
  host.answers["getQrkStatus"] = Answer::ok(EncodableValue("STOPPED"));
  run(provider->refreshStatus());
  EXPECT_EQ(provider->status(), "STOPPED");
  EXPECT_FALSE(provider->connectedSince().has_value());
  host.answers["getQrkStatus"] = Answer::ok(EncodableValue("STARTED"));
  // No event was sent here: a connection learned from an answer alone gets its start time too.
  run(provider->refreshStatus());
  EXPECT_TRUE(provider->connectedSince().has_value());
}

TEST_F(ProviderTest, RuleSetsRefreshOncePerConnectionAfterTenMinutes) {
  make();
  state("STARTED");
  const auto since = provider->connectedSince();
  time.advanceMillis(300'000);
  state("STARTED");  // a repeated event neither moves the time nor re-arms
  EXPECT_EQ(provider->connectedSince()->microsSinceEpoch(), since->microsSinceEpoch());
  // 300,000 + 299,999 ms is one short of 600 s since the first STARTED. Had the repeated event
  // re-armed the timer, the refresh would come at 900 s.
  time.advanceMillis(299'999);
  EXPECT_EQ(refreshes, 0);
  time.advanceMillis(1);
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(provider->ruleSetsRefreshed());
  // A return to the foreground later in the same connection does not refresh again.
  auto* lifecycle = common::AppLifecycle::instance();
  lifecycle->report(common::AppLifecycle::State::Hidden);
  lifecycle->report(common::AppLifecycle::State::Resumed);
  // The second status request is the one made on returning to the foreground; make() accounts for
  // the first.
  ASSERT_TRUE(processEventsUntil([&] { return host.count("getQrkStatus") == 2; }));
  drainEvents();
  time.advanceMillis(3'600'000);
  EXPECT_EQ(refreshes, 1);

  // A new connection refreshes after its own 600 s.
  state("STOPPED");
  state("STARTED");
  EXPECT_FALSE(provider->ruleSetsRefreshed());
  time.advanceMillis(600'000);
  EXPECT_EQ(refreshes, 2);

  // A connection that ends before 600 s refreshes nothing.
  state("STOPPED");
  state("STARTED");
  time.advanceMillis(500'000);
  state("STOPPED");
  // Passes the moment at which the ended connection's timer would have fired, 100 s after its
  // stop.
  time.advanceMillis(600'000);
  EXPECT_EQ(refreshes, 2);
}

TEST_F(ProviderTest, ResumeRefreshesWhenTheTimerHasNotFired) {
  host.answers["getQrkStatus"] = Answer::ok(EncodableValue("STARTED"));
  make();
  // The status answer received during make() has started the connection, without any event.
  ASSERT_TRUE(provider->connectedSince().has_value());
  // The machine slept: the wall clock moved on, the timer did not fire.
  time.setNowMicros(time.nowMicros() + 601'000'000);
  auto* lifecycle = common::AppLifecycle::instance();
  lifecycle->report(common::AppLifecycle::State::Paused);
  lifecycle->report(common::AppLifecycle::State::Resumed);
  ASSERT_TRUE(processEventsUntil([&] { return refreshes == 1; }));
  // The timer armed at connection time comes due in this span and must not add a second refresh
  // for the same connection.
  time.advanceMillis(600'000);
  EXPECT_EQ(refreshes, 1);
}

TEST_F(ProviderTest, LogTailReadsWhatWasAddedAsCompleteLines) {
  // The file has content before the provider exists. The unfinished "[2] sec" is held back until
  // its line break arrives.
  append("[1] first\n[2] sec");
  make();
  EXPECT_EQ(provider->logLines(), QStringList{"[1] first"});
  append("ond\r\n\n   \n[3] Zü");
  // "ü" and "東" split across reads: no replacement character inside a line.
  append(QByteArray("\xc3"));
  tick();
  // 0xbc completes the letter begun by 0xc3, while 0xe6 0x9d are two of the three bytes of the
  // next character; the last, 0xb1, comes with the line break.
  append(QByteArray("\xbcrich \xe6\x9d"));
  tick();
  append(QByteArray("\xb1\n"));
  tick();
  EXPECT_EQ(provider->logLines(),
            (QStringList{"[1] first", "[2] second\r", QString::fromUtf8("[3] Züürich 東")}));
  // Bytes that can never become a character are replaced, not held back.
  append(QByteArray("bad \xff\xfe end\n"));
  tick();
  // Each of the two invalid bytes becomes one U+FFFD.
  EXPECT_EQ(provider->logLines().last(), QString::fromUtf8("bad \xef\xbf\xbd\xef\xbf\xbd end"));

  // The host starts the file afresh: the lines go and the file is read from its first byte.
  {
    QFile f(logPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // These 8 bytes are fewer than were read before, so a tail that kept its old position would
    // find nothing new.
    f.write("[a] new\n");
  }
  tick();
  EXPECT_EQ(provider->logLines(), QStringList{"[a] new"});
}

TEST_F(ProviderTest, LogKeepsTheLast7000LinesAndExportsTheLast1000) {
  QByteArray text;
  for (int i = 1; i <= 7001; ++i) text += "line " + QByteArray::number(i) + "\n";
  append(text);
  make();
  ASSERT_EQ(provider->logLines().size(), 7000);
  EXPECT_EQ(provider->logLines().first(), "line 2");

  // Clearing empties the file as well as the list; otherwise the old lines could be read back from
  // disk.
  provider->clearLogs();
  EXPECT_TRUE(provider->logLines().isEmpty());
  EXPECT_EQ(QFileInfo(logPath).size(), 0);
  text.clear();
  for (int i = 1; i <= 1500; ++i) text += "l" + QByteArray::number(i) + "\n";
  append(text);
  tick();
  const QStringList exported = provider->exportLogs().split(u'\n');
  // Five heading lines, 1000 entries, and the empty piece that split() gives after the last line
  // break.
  ASSERT_EQ(exported.size(), 5 + 1000 + 1);
  EXPECT_EQ(exported[0], "=== Service Logs ===");
  EXPECT_TRUE(exported[1].startsWith("Exported at: 20")) << exported[1].toStdString();
  EXPECT_FALSE(exported[1].endsWith("Z"));
  EXPECT_EQ(exported[2], "Total entries: 1500");
  EXPECT_EQ(exported[3], "(showing last 1000 of 1500 entries)");
  EXPECT_EQ(exported[4], "");
  // With 1500 entries the last 1000 begin at 1500 - 1000 + 1 = 501; they fill indexes 5 to 1004.
  EXPECT_EQ(exported[5], "l501");
  EXPECT_EQ(exported[1004], "l1500");
  EXPECT_EQ(exported[1005], "");
}

TEST_F(ProviderTest, NoLogPathMeansNoTail) {
  // A null answer stands for a host without a log file. The tail's timer is then not started at
  // all, as the zero count below shows.
  host.answers["getLogFilePath"] = Answer::ok(EncodableValue());
  make();
  append("x\n");
  tick();
  EXPECT_TRUE(provider->logLines().isEmpty());
  EXPECT_EQ(time.activeTimers(), 0);
}

// Unless the tunnel is STARTED the call gives false without asking the host. Once started, a false
// argument picks direct-out in the DomesticSplit group.
TEST_F(ProviderTest, RouteModeAsksOnlyWhileStarted) {
  make();
  EXPECT_FALSE(run(provider->applyRouteMode(true)));
  EXPECT_EQ(host.count("selectOutbound"), 0);
  state("STARTED");
  EXPECT_FALSE(run(provider->applyRouteMode(false)));  // the host has no handler for it
  ASSERT_EQ(host.count("selectOutbound"), 1);
  EXPECT_EQ(host.arguments.back().find("groupTag")->as<std::string>(), "DomesticSplit");
  EXPECT_EQ(host.arguments.back().find("outboundTag")->as<std::string>(), "direct-out");
}

// Walks one connection through its states and reads both labels at every stop, then checks the
// messages of failed starts. The page object serves as the context whose QML engine supplies the
// catalogue.
TEST_F(ProviderTest, LabelsAndMessagesComeFromTheCatalogueOfTheContext) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine);
  component.setData(
      "import QtQml\nimport Velmora.L10n\nQtObject { property string c: L10n.cancel }",
      QUrl(QStringLiteral("inline.qml")));
  std::unique_ptr<QObject> page(component.create());
  ASSERT_TRUE(page) << component.errorString().toStdString();
  // Answers that never come hold the toggle at a chosen step, so labels can be read in between.
  host.answers["checkQrkPermission"] = Answer::never();
  host.answers["stopQrk"] = Answer::never();
  make();
  auto labels = [&] {
    return std::make_pair(provider->statusLabel(page.get()).toStdString(),
                          provider->toggleLabel(page.get()).toStdString());
  };
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(labels(), P("Disconnected", "Connect"));
  EXPECT_EQ(provider->statusColor(), QColor("#F44336"));
  provider->toggleConnection(page.get(), QStringLiteral("e30="));
  // The button text follows the busy flag at once, while the status text waits for the host's
  // events.
  EXPECT_EQ(labels(), P("Disconnected", "Connecting..."));
  ASSERT_TRUE(processEventsUntil([&] { return host.pending.size() == 1; }));
  host.pending[0].second->success(EncodableValue(true));
  ASSERT_TRUE(processEventsUntil([&] { return host.count("startQrk") == 1; }));
  EXPECT_EQ(labels(), P("Disconnected", "Connecting..."));
  state("STARTING");
  EXPECT_EQ(labels(), P("Connecting...", "Connecting..."));
  EXPECT_EQ(provider->statusColor(), QColor("#FF9800"));
  state("STARTED");
  EXPECT_EQ(labels(), P("Connected", "Disconnect"));
  EXPECT_EQ(provider->statusColor(), QColor("#4CAF50"));
  provider->toggleConnection(page.get(), std::nullopt);
  EXPECT_EQ(labels(), P("Connected", "Disconnecting..."));
  ASSERT_TRUE(processEventsUntil([&] { return host.pending.size() == 2; }));
  state("STOPPING");
  EXPECT_EQ(labels(), P("Disconnecting...", "Disconnecting..."));
  state("STOPPED");
  // The answer to the stop comes after the STOPPED event here; it is delivered now so that this
  // toggle is finished before the next ones.
  host.pending[1].second->success(EncodableValue(true));
  drainEvents();
  EXPECT_EQ(provider->statusLabel(nullptr), QString());  // no catalogue, no text

  // A failed start tells the user, in the context's language, while the context exists.
  auto* messenger = common::QrkMessenger::instance();
  struct Case {
    Answer check, request, start;
    QString config;
    const char* message;  // nullptr: none
  };
  const Answer yes = Answer::ok(EncodableValue(true)), no = Answer::ok(EncodableValue(false));
  const std::vector<Case> cases = {
      {yes, no, Answer::error("START_FAILED"), QStringLiteral("e30="), "Failed to start service"},
      {yes, no, yes, QString(), "Service configuration not available. Please try again."},
      {no, no, yes, QStringLiteral("e30="), "Service permission required"},
  };
  for (const auto& c : cases) {
    // The messenger is shared by the process, so it is emptied to keep one row's message from
    // satisfying the next.
    messenger->reset();
    host.answers["checkQrkPermission"] = c.check;
    host.answers["requestQrkPermission"] = c.request;
    host.answers["startQrk"] = c.start;
    run(provider->toggleConnection(page.get(), c.config));
    EXPECT_EQ(messenger->barMessage(), c.message);
    EXPECT_FALSE(provider->busy());
  }
  // Once the page is gone nothing is shown.
  messenger->reset();
  bool done = false;
  // The last row's answers still apply, so permission is refused and a message would be due; the
  // page is destroyed before the answer is handled.
  provider->toggleConnection(page.get(), QStringLiteral("e30=")).then([&] { done = true; });
  page.reset();
  ASSERT_TRUE(processEventsUntil([&] { return done; }));
  EXPECT_FALSE(messenger->barVisible());
  EXPECT_FALSE(provider->busy());
}

TEST_F(ProviderTest, DisposeStopsEverything) {
  make();
  // What the providers look-up recognises a tunnel provider by.
  EXPECT_TRUE(common::Providers::fits(provider.get(), common::Providers::Kind::Qrk));
  state("STARTED");
  QSignalSpy closed(client.get(), &QrkServiceClient::statusStreamClosed);
  provider->dispose();
  EXPECT_EQ(closed.size(), 1);
  // Neither the log tail nor the rule-set timer of the running connection survives.
  EXPECT_EQ(time.activeTimers(), 0);
  // The status was STARTED, so without the dispose this toggle would have asked the host to stop.
  run(provider->toggleConnection());
  EXPECT_EQ(host.count("stopQrk"), 0);
}

}  // namespace
}  // namespace velmora::tunnel
