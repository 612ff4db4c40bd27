// The secret store against a real Secret Service (gnome-keyring on a private D-Bus session made by
// the test), without one, and against one that never answers (a service waiting on a password
// prompt that nobody sees).
#include "app/common/storage/secret_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "app/common/storage/key_value_store.h"
#include "tests/support/event_loop.h"
#include "tests/support/socket_folder.h"

namespace velmora::common {
namespace {

template <typename T>
T await(QCoro::Task<T>&& task, int limitMs = 30000) {
  std::optional<T> out;
  auto run = [&]() -> QCoro::Task<> { out = co_await std::move(task); };
  run();
  EXPECT_TRUE(velmora::testing::processEventsUntil([&] { return out.has_value(); }, limitMs));
  return out.value_or(T{});
}

// The result of an operation that finished without waiting for anything; none while it waits.
template <typename T>
std::optional<T> atOnce(QCoro::Task<T>&& task) {
  std::optional<T> out;
  auto run = [&]() -> QCoro::Task<> { out = co_await std::move(task); };
  auto running = run();
  if (out) return out;
  // A task still waiting here would outlive `out`: let it end, and answer none.
  velmora::testing::processEventsUntil([&] { return running.isReady(); }, 30000);
  return std::nullopt;
}

bool gKeyring = false;
bool gSilentService = false;

TEST(SecretStore, UsesTheSecretServiceWhenOneAnswers) {
  if (!gKeyring) GTEST_SKIP() << "gnome-keyring could not be started here";
  MemoryKeyValueStore file;
  file.setString("auth_token", "stale copy");
  SystemSecretStore store(&file, "com.tarnwick.velmora.test");
  ASSERT_TRUE(await(store.write("auth_token", "s3cr3t")));
  EXPECT_FALSE(store.usedFallback());
  // Once the keyring holds it, no copy stays in the file.
  EXPECT_FALSE(file.getString("auth_token"));
  EXPECT_EQ(await(store.read("auth_token")), std::optional<QString>("s3cr3t"));
  ASSERT_TRUE(await(store.remove("auth_token")));
  EXPECT_EQ(await(store.read("auth_token")), std::nullopt);
}

TEST(SecretStore, FallsBackToTheFileWithoutASecretService) {
  if (gKeyring || gSilentService) GTEST_SKIP() << "runs in the process without a keyring";
  MemoryKeyValueStore file;
  SystemSecretStore store(&file, "com.tarnwick.velmora.test");
  ASSERT_TRUE(await(store.write("auth_token", "s3cr3t")));
  EXPECT_TRUE(store.usedFallback());
  EXPECT_EQ(file.getString("auth_token"), "s3cr3t");
  EXPECT_EQ(await(store.read("auth_token")), std::optional<QString>("s3cr3t"));
  ASSERT_TRUE(await(store.remove("auth_token")));
  EXPECT_FALSE(file.getString("auth_token"));
}

// The first operation of a store waits a short while for the silent service and then uses the
// file; after that nothing asks the service again. The limits of the waits here are far below the
// bus's own reply time-out (25 s), so a store that waited for the service fails them.
TEST(SecretStore, GivesUpOnASecretServiceThatDoesNotAnswer) {
  if (!gSilentService) GTEST_SKIP() << "runs against the silent service";
  enum class First { Read, Write, Remove };
  const struct {
    const char* name;
    First first;
  } cases[] = {{"a read first", First::Read},
               {"a write first", First::Write},
               {"a remove first", First::Remove}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryKeyValueStore file;
    SystemSecretStore store(&file, "com.tarnwick.velmora.test", 200);
    switch (c.first) {
      case First::Read:
        EXPECT_EQ(await(store.read("auth_token"), 8000), std::nullopt);
        break;
      case First::Write:
        EXPECT_TRUE(await(store.write("auth_token", "first"), 8000));
        EXPECT_EQ(file.getString("auth_token"), "first");
        break;
      case First::Remove:
        EXPECT_TRUE(await(store.remove("auth_token"), 8000));
        break;
    }
    EXPECT_TRUE(store.gaveUpWaiting());
    EXPECT_TRUE(store.usedFallback());
    // From now on the file alone: every operation is done before the event loop runs again.
    EXPECT_EQ(atOnce(store.write("auth_token", "s3cr3t")), std::optional<bool>(true));
    EXPECT_EQ(file.getString("auth_token"), "s3cr3t");
    EXPECT_EQ(atOnce(store.read("auth_token")),
              std::optional<std::optional<QString>>(QString("s3cr3t")));
    EXPECT_EQ(atOnce(store.remove("auth_token")), std::optional<bool>(true));
    EXPECT_FALSE(file.getString("auth_token"));
    EXPECT_EQ(atOnce(store.read("auth_token")),
              std::optional<std::optional<QString>>(std::in_place, std::nullopt));
  }
}

// A copy left in the file (written while no service answered) is the newest value and is read
// without asking the service.
TEST(SecretStore, ACopyInTheFileIsReadWithoutAskingTheService) {
  if (!gSilentService) GTEST_SKIP() << "runs against the silent service";
  MemoryKeyValueStore file;
  file.setString("auth_token", "kept");
  SystemSecretStore store(&file, "com.tarnwick.velmora.test", 5000);
  EXPECT_EQ(atOnce(store.read("auth_token")),
            std::optional<std::optional<QString>>(QString("kept")));
  EXPECT_FALSE(store.gaveUpWaiting());
}

// Takes the Secret Service's name and path on the bus and answers nothing.
class SilentService : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

}  // namespace
}  // namespace velmora::common

// With "--keyring" the test makes its own session bus and keyring before anything touches D-Bus;
// with "--silent-service" its own session bus on which this process holds the Secret Service's
// name and never answers; without either, no bus is reachable at all.
int main(int argc, char** argv) {
  bool keyring = false;
  bool silent = false;
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--keyring") keyring = true;
    if (QByteArray(argv[i]) == "--silent-service") silent = true;
  }
  velmora::testing::SocketFolder home;
  QProcess bus, daemon;
  if (silent) {
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    bus.start("dbus-daemon",
              {"--session", "--nofork", "--address=unix:dir=" + home.path(), "--print-address"});
    if (bus.waitForStarted(5000) && bus.waitForReadyRead(5000))
      qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
  } else if (keyring) {
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    bus.start("dbus-daemon",
              {"--session", "--nofork", "--address=unix:dir=" + home.path(), "--print-address"});
    if (bus.waitForStarted(5000) && bus.waitForReadyRead(5000)) {
      const QByteArray address = bus.readLine().trimmed();
      qputenv("DBUS_SESSION_BUS_ADDRESS", address);
      // The password on standard input creates and unlocks a fresh login keyring.
      daemon.start("sh", {"-c",
                          "printf velmora-test | exec gnome-keyring-daemon --foreground --unlock "
                          "--components=secrets"});
      if (daemon.waitForStarted(5000)) {
        // Wait until the service owns its name on the bus.
        for (int i = 0; i < 100; ++i) {
          QProcess q;
          q.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                "string:org.freedesktop.secrets"});
          q.waitForFinished(2000);
          if (q.readAll().contains("true")) {
            velmora::common::gKeyring = true;
            break;
          }
          QThread::msleep(50);
        }
        if (!velmora::common::gKeyring)
          fprintf(stderr, "keyring daemon: %s\n", daemon.readAll().constData());
      }
    }
  } else {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-no-bus");
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int rc;
  {
    QGuiApplication app(argc, argv);
    velmora::common::SilentService service;
    if (silent) {
      QDBusConnection session = QDBusConnection::sessionBus();
      velmora::common::gSilentService =
          session.registerService("org.freedesktop.secrets") &&
          session.registerVirtualObject("/org/freedesktop/secrets", &service,
                                        QDBusConnection::SubPath);
      if (!velmora::common::gSilentService) fprintf(stderr, "the silent service did not start\n");
    }
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  daemon.kill();
  daemon.waitForFinished(2000);
  bus.kill();
  bus.waitForFinished(2000);
  return rc;
}
