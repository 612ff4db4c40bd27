// One copy per session: a later launch hands over to the running copy (which is asked to show its
// window); a lock or socket left by a copy that ended is taken over; an elevated relaunch waits
// for the copy that started it instead of handing over to it; a runtime folder too deep for a
// socket still hands over. Also the window icon and the desktop entry of the program. Later
// launches run on a thread of their own, as a second process would, while the running copy
// answers on the main thread's event loop.
#include "host/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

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
    // A plain thread, joined: its end is ordered before what follows in a way every checker
    // sees (a QThread's wait is not visible to ThreadSanitizer).
    thread = std::thread([=, this] {
      SingleInstance instance(folder, kKey, shortFolderBase);
      role = instance.claim(earlierOwnerEndsMs);
      done = true;
    });
  }
  ~LaterLaunch() { thread.join(); }
  std::thread thread;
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

// The session's folder: the runtime folder when it is the user's own; in shared ground
// ("/tmp"), a folder another user made first, a link, or one others can write to is passed over
// for a private folder in the user's home.
TEST(SingleInstance, TheSessionFolderIsAPrivateFolderOfTheUsers) {
  QTemporaryDir dir;
  const unsigned me = ::getuid();
  const QString shared = dir.filePath("tmp");
  const QString home = dir.filePath("home");
  ASSERT_TRUE(QDir().mkpath(shared));
  const QString mine = shared + "/velmora-" + QString::number(me);
  const QString inHome = home + "/.cache/velmora";
  const QString runtime = dir.filePath("runtime");
  ASSERT_TRUE(QDir().mkpath(runtime));

  // The runtime folder, made private if it was only closed to writers.
  ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ReadOther |
                                                 QFile::ExeOther));
  EXPECT_EQ(SingleInstance::sessionFolder(me, runtime, shared, home), runtime);
  EXPECT_EQ(QFileInfo(runtime).permissions() & (QFile::ReadOther | QFile::ExeOther),
            QFile::Permissions());

  // No runtime folder: one of the user's own in shared ground, made 0700.
  EXPECT_EQ(SingleInstance::sessionFolder(me, QString(), shared, home), mine);
  EXPECT_EQ(
      QFileInfo(mine).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
      QFile::Permissions());
  ASSERT_TRUE(QDir(mine).removeRecursively());

  struct Hostile {
    const char* name;
    std::function<void()> make;
  } rows[] = {
      // A link to a folder of the user's: following it would change that folder's mode.
      {"link",
       [&] {
         ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner | QFile::ReadOther |
                                                        QFile::ExeOther));
         ASSERT_TRUE(QFile::link(runtime, mine));
       }},
      // Left open for others to put a fake lock and socket in.
      {"writable by others",
       [&] {
         ASSERT_TRUE(QDir().mkpath(mine));
         ASSERT_TRUE(QFile::setPermissions(mine, QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ExeOwner | QFile::WriteOther |
                                                     QFile::ExeOther));
       }},
      // Not a folder at all.
      {"a file",
       [&] {
         QFile file(mine);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
       }},
  };
  for (const Hostile& row : rows) {
    row.make();
    EXPECT_EQ(SingleInstance::sessionFolder(me, QString(), shared, home), inHome) << row.name;
    QFileInfo(mine).isSymLink() || QFileInfo(mine).isFile() ? QFile::remove(mine)
                                                            : QDir(mine).removeRecursively();
  }
  // The folder the link pointed to was not touched through it.
  EXPECT_TRUE(QFileInfo(runtime).permissions() & QFile::ReadOther);
  // Another user's folder is never the session's (owner checked, as for root's folder here when
  // the tests do not run as root).
  if (me != 0 && QFileInfo(QStringLiteral("/root")).exists()) {
    EXPECT_FALSE(SingleInstance::makePrivateFolder(QStringLiteral("/root"), me));
  }
  EXPECT_FALSE(SingleInstance::makePrivateFolder(runtime, me + 1));
  EXPECT_FALSE(SingleInstance::makePrivateFolder(QString(), me));
}

// The lock file is as private as the folder it is in.
TEST(SingleInstance, TheLockFileIsTheUsersAlone) {
  QTemporaryDir dir;
  SingleInstance running(dir.path(), kKey);
  ASSERT_EQ(running.claim(), Role::Primary) << running.failure().toStdString();
  EXPECT_EQ(QFileInfo(running.lockPath()).permissions() &
                (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
}

// A neighbour that opens connections and sends nothing: beyond a few they are refused, each is
// closed once its time to send a line is up, and a real second launch still gets through.
TEST(SingleInstance, IdleConnectionsAreClosedAndCapped) {
  QTemporaryDir dir;
  SingleInstance running(dir.path(), kKey);
  running.setLineWaitMs(200);
  ASSERT_EQ(running.claim(), Role::Primary) << running.failure().toStdString();
  int shows = 0;
  QObject::connect(&running, &SingleInstance::showRequested, [&] { ++shows; });

  std::vector<std::unique_ptr<QLocalSocket>> idle;
  for (int i = 0; i < 3 * SingleInstance::kMostConnections; ++i) {
    idle.push_back(std::make_unique<QLocalSocket>());
    idle.back()->connectToServer(running.socketPath());
  }
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] {
    return std::count_if(idle.begin(), idle.end(), [](const auto& s) {
             return s->state() == QLocalSocket::UnconnectedState;
           }) >= 2 * SingleInstance::kMostConnections;
  }));
  EXPECT_LE(running.openConnections(), SingleInstance::kMostConnections);

  LaterLaunch later(dir.path());
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return later.done.load(); }));
  EXPECT_EQ(later.role, Role::HandedOver);
  EXPECT_EQ(shows, 1);
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] {
    return std::all_of(idle.begin(), idle.end(),
                       [](const auto& s) { return s->state() == QLocalSocket::UnconnectedState; });
  }));
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return running.openConnections() == 0; }));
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

  // The desktop's own checker takes it as it is (the set-up installs it).
  const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed";
  QProcess check;
  check.setProcessChannelMode(QProcess::MergedChannels);
  check.start(validator, {path});
  ASSERT_TRUE(check.waitForFinished(30000));
  EXPECT_EQ(check.exitCode(), 0);
  EXPECT_EQ(check.readAll().trimmed().toStdString(), "");
}

}  // namespace
}  // namespace velmora::host
