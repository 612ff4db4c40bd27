// One copy per session: a later launch hands over to the running copy (which is asked to show its
// window); a lock or socket left by a copy that ended is taken over; an elevated relaunch waits
// for the copy that started it instead of handing over to it; a runtime folder too deep for a
// socket still hands over. Also the window icon and the desktop entry of the program. Later
// launches run on a thread of their own, as a second process would, while the running copy
// answers on the main thread's event loop.
#include "host/single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <optional>

#include "host/host_main.h"
#include "tests/support/event_loop.h"
#include "tests/support/socket_folder.h"

namespace velmora::host {
namespace {

using Role = SingleInstance::Role;
const QString kKey = QStringLiteral("com.tarnwick.velmora");

// Claims on a thread of its own, as a second copy of the program would.
struct LaterLaunch {
  LaterLaunch(const QString& folder, std::optional<int> earlierOwnerEndsMs = std::nullopt,
              const QString& shortFolderBase = QStringLiteral("/tmp")) {
    thread.reset(QThread::create([=, this] {
      SingleInstance instance(folder, kKey, shortFolderBase);
      role = instance.claim(earlierOwnerEndsMs);
      done = true;
    }));
    thread->start();
  }
  ~LaterLaunch() { thread->wait(); }
  std::unique_ptr<QThread> thread;
  std::atomic<bool> done{false};
  std::optional<Role> role;
};

TEST(SingleInstance, ALaterLaunchHandsOverToTheRunningCopyWhichShowsItsWindow) {
  velmora::testing::SocketFolder dir;
  SingleInstance running(dir.path(), kKey);
  ASSERT_EQ(running.claim(), Role::Primary);
  int shows = 0;
  QObject::connect(&running, &SingleInstance::showRequested, [&] { ++shows; });

  for (int launch = 1; launch <= 2; ++launch) {
    LaterLaunch later(dir.path());
    ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return later.done.load(); }));
    EXPECT_EQ(later.role, Role::HandedOver);
    EXPECT_EQ(shows, launch);
  }
}

TEST(SingleInstance, WhatACopyThatEndedLeftBehindIsTakenOver) {
  velmora::testing::SocketFolder dir;
  {
    SingleInstance ended(dir.path(), kKey);
    ASSERT_EQ(ended.claim(), Role::Primary);
  }
  // A lock of a process that no longer runs, and its socket file.
  QFile lock(dir.path() + "/" + kKey + ".lock");
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.write(QByteArray::number(std::numeric_limits<int>::max()) + "\nvelmora\n" +
             QSysInfo::machineHostName().toUtf8() + "\n");
  lock.close();
  QFile socket(dir.path() + "/" + kKey + ".socket");
  ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
  socket.close();

  SingleInstance next(dir.path(), kKey);
  EXPECT_EQ(next.claim(), Role::Primary);
  LaterLaunch later(dir.path());
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return later.done.load(); }));
  EXPECT_EQ(later.role, Role::HandedOver);
}

TEST(SingleInstance, AnElevatedRelaunchWaitsForTheCopyThatStartedItAndTakesOver) {
  velmora::testing::SocketFolder dir;
  auto starter = std::make_unique<SingleInstance>(dir.path(), kKey);
  ASSERT_EQ(starter->claim(), Role::Primary);
  int shows = 0;
  QObject::connect(starter.get(), &SingleInstance::showRequested, [&] { ++shows; });

  LaterLaunch elevated(dir.path(), 10'000);
  velmora::testing::processEventsUntil([] { return false; }, 300);
  EXPECT_FALSE(elevated.done.load()) << "it waits for the starter to end";
  starter.reset();  // the starter ends, as it does half a second after the relaunch
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return elevated.done.load(); }));
  EXPECT_EQ(elevated.role, Role::Primary);
  EXPECT_EQ(shows, 0) << "not a second launch";
}

// A runtime folder deeper than a local socket's address can name (a build folder's test home,
// a deep home folder): the lock stays in it, the socket goes to a private folder of the user's.
TEST(SingleInstance, ARuntimeFolderTooDeepForASocketStillHandsOver) {
  QTemporaryDir dir;
  velmora::testing::SocketFolder shortBase;
  const QString deep = dir.filePath(QString(120, QLatin1Char('d')));
  SingleInstance running(deep, kKey, shortBase.path());
  ASSERT_EQ(running.claim(), Role::Primary) << running.failure().toStdString();
  const QString privateFolder = shortBase.filePath(
      QStringLiteral("velmora-") + QString::number(QFileInfo(dir.path()).ownerId()));
  EXPECT_TRUE(running.socketPath().startsWith(privateFolder + QLatin1Char('/')))
      << running.socketPath().toStdString();
  EXPECT_TRUE(QFile::exists(running.socketPath()));
  EXPECT_EQ(QFileInfo(privateFolder).permissions() &
                (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
            QFile::Permissions());
  EXPECT_TRUE(QFile::exists(running.lockPath()));
  int shows = 0;
  QObject::connect(&running, &SingleInstance::showRequested, [&] { ++shows; });

  LaterLaunch later(deep, std::nullopt, shortBase.path());
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return later.done.load(); }));
  EXPECT_EQ(later.role, Role::HandedOver);
  EXPECT_EQ(shows, 1);

  // Another session's folder, as deep, has a socket of its own.
  SingleInstance other(dir.filePath(QString(120, QLatin1Char('e'))), kKey, shortBase.path());
  EXPECT_EQ(other.claim(), Role::Primary);
  EXPECT_NE(other.socketPath(), running.socketPath());
}

// The short folder is shared ground: one that others can enter is not used, and the launch
// says why instead of blaming a copy that does not answer.
TEST(SingleInstance, AShortSocketFolderOthersCanEnterIsRefused) {
  QTemporaryDir dir;
  velmora::testing::SocketFolder shortBase;
  const QString deep = dir.filePath(QString(120, QLatin1Char('d')));
  const QString privateFolder = shortBase.filePath(
      QStringLiteral("velmora-") + QString::number(QFileInfo(dir.path()).ownerId()));
  ASSERT_TRUE(QDir().mkpath(privateFolder));
  QFile::setPermissions(privateFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
  SingleInstance running(deep, kKey, shortBase.path());
  EXPECT_EQ(running.claim(), Role::Failed);
  EXPECT_TRUE(running.failure().contains(QStringLiteral("not a private folder")))
      << running.failure().toStdString();
}

TEST(SingleInstance, TheSessionFolderIsTheUsersRuntimeFolder) {
  EXPECT_EQ(SingleInstance::defaultFolder(4242), QDir::tempPath() + "/velmora-4242");
  if (QFileInfo(QStringLiteral("/run/user/0")).isDir()) {
    EXPECT_EQ(SingleInstance::defaultFolder(0), "/run/user/0");
  }
}

TEST(ApplicationIcon, TheWindowIconIsTheAppsLogo) {
  const QIcon icon = ApplicationIcon(QStringLiteral(VELMORA_TEST_ASSETS_DIR));
  ASSERT_FALSE(icon.isNull());
  EXPECT_FALSE(icon.pixmap(64, 64).isNull());
  EXPECT_TRUE(ApplicationIcon(QStringLiteral("/nonexistent")).isNull());
}

TEST(DesktopEntry, NamesTheProgramItsIconAndItsName) {
  const QString bin = QStringLiteral(VELMORA_TEST_BIN_DIR);
  // The file name is the program's desktop file name (com.tarnwick.velmora).
  const QString path = bin + "/share/applications/com.tarnwick.velmora.desktop";
  ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
  QSettings entry(path, QSettings::IniFormat);
  entry.beginGroup(QStringLiteral("Desktop Entry"));
  EXPECT_EQ(entry.value("Type").toString(), "Application");
  EXPECT_EQ(entry.value("Name").toString(), "Velmora");
  EXPECT_EQ(entry.value("Icon").toString(), "com.tarnwick.velmora");
  EXPECT_EQ(entry.value("Exec").toString(), bin + "/velmora");
  EXPECT_TRUE(
      QFileInfo(bin + "/share/icons/hicolor/scalable/apps/com.tarnwick.velmora.svg").isFile());
  EXPECT_TRUE(
      QFileInfo(bin + "/share/icons/hicolor/512x512/apps/com.tarnwick.velmora.png").isFile());
}

}  // namespace
}  // namespace velmora::host
