// The secret store against a real Secret Service (gnome-keyring on a private D-Bus session made by
// the test) and without one.
#include "app/common/storage/secret_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "app/common/storage/key_value_store.h"
#include "tests/support/event_loop.h"

namespace velmora::common {
namespace {

template <typename T>
T await(QCoro::Task<T>&& task) {
  std::optional<T> out;
  auto run = [&]() -> QCoro::Task<> { out = co_await std::move(task); };
  run();
  EXPECT_TRUE(velmora::testing::processEventsUntil([&] { return out.has_value(); }, 30000));
  return out.value_or(T{});
}

bool gKeyring = false;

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
  if (gKeyring) GTEST_SKIP() << "runs in the process without a keyring";
  MemoryKeyValueStore file;
  SystemSecretStore store(&file, "com.tarnwick.velmora.test");
  ASSERT_TRUE(await(store.write("auth_token", "s3cr3t")));
  EXPECT_TRUE(store.usedFallback());
  EXPECT_EQ(file.getString("auth_token"), "s3cr3t");
  EXPECT_EQ(await(store.read("auth_token")), std::optional<QString>("s3cr3t"));
  ASSERT_TRUE(await(store.remove("auth_token")));
  EXPECT_FALSE(file.getString("auth_token"));
}

}  // namespace
}  // namespace velmora::common

// With "--keyring" the test makes its own session bus and keyring before anything touches D-Bus;
// without it, no bus is reachable at all.
int main(int argc, char** argv) {
  bool keyring = false;
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]) == "--keyring") keyring = true;
  QTemporaryDir home;
  QProcess bus, daemon;
  if (keyring) {
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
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
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  daemon.kill();
  daemon.waitForFinished(2000);
  bus.kill();
  bus.waitForFinished(2000);
  return rc;
}
