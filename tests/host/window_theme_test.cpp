// The desktop's dark or light preference: the portal's values, a fake portal on a private session
// bus that answers and then changes, and the missing-portal path.
#include "host/platform/window_theme.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>

#include "tests/support/event_loop.h"
#include "tests/support/socket_folder.h"

namespace velmora::host {
namespace {

using velmora::testing::processEventsUntil;

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

}  // namespace

// Answers Read as xdg-desktop-portal does: the value inside two variants.
class FakePortalSettings : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  // Read consults this on every call, so a test sets it before it starts a watcher. ChangeSetting
  // sends its own value and leaves this one as it was.
  QVariant colorScheme;  // invalid: Read fails as for an unknown key

 public slots:
  // ServePortal exports the slots, so these C++ types are the D-Bus signature: two strings in, one
  // variant out.
  QDBusVariant Read(const QString& nameSpace, const QString& key) {
    if (nameSpace != QLatin1String("org.freedesktop.appearance") ||
        key != QLatin1String("color-scheme") || !colorScheme.isValid()) {
      // Once an error reply is sent, Qt DBus ignores the slot's return value, so the empty variant
      // below never reaches the caller.
      sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                     QStringLiteral("Requested setting not found"));
      return {};
    }
    // The return type gives the outer variant and this line the inner one: a scheme of 1u travels
    // as variant(variant(uint32 1)).
    return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
  }
};

namespace {

// Each test gets its own daemon and two connections to it: one plays the portal, the other is
// handed to the watcher. Both ends live in this thread, so a call to the fake is answered only
// while events are being processed.
class PrivateSessionBus : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves the test body out, but TearDown still runs, with null connections and a
    // daemon that was not started.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
      GTEST_SKIP() << "dbus-daemon is not installed";
    }
    // A bus of our own with no activatable services, so that a real portal never answers.
    ASSERT_TRUE(configDir_.isValid());
    const QString config = configDir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // With `unix:dir` the daemon picks the socket's name itself, so the address is known only once
    // it has been printed. The open policy lets the fake own the portal's well-known name.
    file.write(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:dir=" +
        configDir_.path().toUtf8() +  // the socket goes with the folder
        "</listen>"
        "<auth>EXTERNAL</auth>\n"
        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // Closing flushes the buffered text; the daemon must find the whole file when it starts.
    file.close();
    // Without forking, the daemon stays the direct child of `daemon_`, so that TearDown can kill
    // it. Its address goes to standard output, where the next steps read it.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon_.waitForStarted());
    // Waits for a whole line, as a partial read would give a cut-off address.
    ASSERT_TRUE(processEventsUntil([&] { return daemon_.canReadLine(); }));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    // Qt keeps connections by name, and the two names must differ: asking for a name already in
    // use returns the existing connection instead of a second one.
    portalBus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address_, QStringLiteral("fake-portal")));
    clientBus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address_, QStringLiteral("client")));
    ASSERT_TRUE(portalBus_->isConnected());
    ASSERT_TRUE(clientBus_->isConnected());
  }

  void TearDown() override {
    // These objects are only handles. The names are process-wide, so they must be released too, or
    // the next test would get the old connection to a dead daemon.
    portalBus_.reset();
    clientBus_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.kill();
      daemon_.waitForFinished();
    }
  }

  void ServePortal() {
    // The object goes first, so that whoever sees the service name appear can already call it.
    ASSERT_TRUE(portalBus_->registerObject(kPath, &portal_, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalBus_->registerService(kService));
  }

  void ChangeSetting(const QString& nameSpace, const QString& key, const QVariant& value) {
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    // A change carries its value in one variant, where Read uses two; the watcher has to cope with
    // both depths.
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    // A true result means only that the message was queued, so callers still have to process
    // events until the watcher has seen it.
    ASSERT_TRUE(portalBus_->send(signal));
  }

  // Starts a watcher and waits for its first read.
  std::unique_ptr<PortalThemeWatcher> StartWatcher(int* reads) {
    auto watcher = std::make_unique<PortalThemeWatcher>(*clientBus_);
    // Connected before start(), because a read can finish inside that call. The counter is
    // borrowed and must outlive the watcher.
    QObject::connect(watcher.get(), &PortalThemeWatcher::themeRead, [reads] { ++*reads; });
    watcher->start();
    // The counter must be zero on entry, since the wait is for exactly one read.
    EXPECT_TRUE(processEventsUntil([&] { return *reads == 1; }));
    return watcher;
  }

  // Declared before the daemon and so destroyed after it: the folder holds the daemon's
  // configuration and socket.
  velmora::testing::SocketFolder configDir_;
  QProcess daemon_;
  QString address_;
  std::unique_ptr<QDBusConnection> portalBus_;
  std::unique_ptr<QDBusConnection> clientBus_;
  FakePortalSettings portal_;
};

// Text "1" and `true` would both convert to the number 1, yet must count as missing: the type
// decides before the value does.
TEST(ThemeFromColorScheme, PrefersDarkIsDarkEveryOtherNumberLightAnythingElseMissing) {
  const struct {
    const char* name;
    QVariant value;
    std::optional<WindowTheme> theme;
  } cases[] = {
      {"no preference", QVariant(0u), WindowTheme::Light},
      {"prefers dark", QVariant(1u), WindowTheme::Dark},
      {"prefers light", QVariant(2u), WindowTheme::Light},
      {"unknown number", QVariant(7u), WindowTheme::Light},
      {"signed dark", QVariant(1), WindowTheme::Dark},
      {"wrapped once", QVariant::fromValue(QDBusVariant(1u)), WindowTheme::Dark},
      {"wrapped twice", QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(2u)))),
       WindowTheme::Light},
      {"text", QVariant(QStringLiteral("1")), std::nullopt},
      {"bool", QVariant(true), std::nullopt},
      {"nothing", QVariant(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ThemeFromColorScheme(c.value), c.theme) << c.name;
}

TEST(ApplyWindowTheme, SetsThePropertyForAKnownThemeAndLeavesTheWindowAloneOtherwise) {
  QWindow window;
  ApplyWindowTheme(&window, std::nullopt);
  EXPECT_FALSE(window.property("velmoraDarkTitleBar").isValid());
  ApplyWindowTheme(&window, WindowTheme::Dark);
  EXPECT_EQ(window.property("velmoraDarkTitleBar"), QVariant(true));
  // A missing theme does not reset the window: the dark value set just before has to survive.
  ApplyWindowTheme(&window, std::nullopt);
  EXPECT_EQ(window.property("velmoraDarkTitleBar"), QVariant(true));
  ApplyWindowTheme(&window, WindowTheme::Light);
  EXPECT_EQ(window.property("velmoraDarkTitleBar"), QVariant(false));
}

TEST_F(PrivateSessionBus, ReadsThePortalAndFollowsItsChanges) {
  portal_.colorScheme = 1u;
  ServePortal();
  int reads = 0;
  auto watcher = StartWatcher(&reads);
  EXPECT_EQ(watcher->theme(), WindowTheme::Dark);

  // Another key changing is not ours; then the user picks light.
  ChangeSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"),
                QVariant(2u));
  // Both signals carry 2, so the theme alone cannot tell which one was taken. The exact read
  // counts can: had the accent colour counted as a read, this test would be one ahead and the
  // later steps would fail.
  ChangeSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                QVariant(2u));
  ASSERT_TRUE(processEventsUntil([&] { return reads == 2; }));
  EXPECT_EQ(watcher->theme(), WindowTheme::Light);

  ChangeSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                QVariant(1u));
  ASSERT_TRUE(processEventsUntil([&] { return reads == 3; }));
  EXPECT_EQ(watcher->theme(), WindowTheme::Dark);
}

TEST_F(PrivateSessionBus, NoPreferenceReadsAsLight) {
  portal_.colorScheme = 0u;
  ServePortal();
  int reads = 0;
  auto watcher = StartWatcher(&reads);
  EXPECT_EQ(watcher->theme(), WindowTheme::Light);
}

TEST_F(PrivateSessionBus, NoPortalOrAnUnreadableSettingIsMissing) {
  int reads = 0;
  auto withoutPortal = StartWatcher(&reads);
  EXPECT_EQ(withoutPortal->theme(), std::nullopt);

  ServePortal();  // answers, but with an error: the setting is unknown
  // Both watchers report to the same counter, and StartWatcher waits for it to be exactly 1.
  reads = 0;
  auto unknownSetting = StartWatcher(&reads);
  EXPECT_EQ(unknownSetting->theme(), std::nullopt);
}

TEST(PortalThemeWatcher, WithoutASessionBusTheValueIsMissing) {
  PortalThemeWatcher watcher(QDBusConnection(QStringLiteral("never-connected")));
  int reads = 0;
  QObject::connect(&watcher, &PortalThemeWatcher::themeRead, [&] { ++reads; });
  // No events are processed here, so the read must be reported before start() returns.
  watcher.start();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(watcher.theme(), std::nullopt);
}

}  // namespace
}  // namespace velmora::host

#include "window_theme_test.moc"
