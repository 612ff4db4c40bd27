#include "host/single_instance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <cerrno>

namespace velmora::host {
namespace {

// A line of the hand-over is short; anything longer is not ours.
constexpr qint64 kLongestLine = 64;
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 2000;
constexpr int kRetryPauseMs = 100;
// A local socket's path must fit the kernel's address (108 bytes with its closing zero, fewer
// still as Qt counts): a deeper runtime folder gets its socket in a short folder of its own.
constexpr qsizetype kLongestSocketPath = 100;

// Opens `path` as a folder without following a link in its last step, so that what is checked
// is what is used.
int OpenFolderNoFollow(const QByteArray& path) {
  return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

SingleInstance::SingleInstance(QString folder, QString key, QString shortFolderBase,
                               unsigned ownerUid, QObject* parent)
    : QObject(parent),
      folder_(std::move(folder)),
      key_(std::move(key)),
      shortFolderBase_(std::move(shortFolderBase)),
      ownerUid_(ownerUid) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release() {
  server_.close();
  if (lock_) lock_->unlock();
}

QString SingleInstance::lockPath() const { return folder_ + QLatin1Char('/') + key_ + ".lock"; }

QString SingleInstance::socketPath() const {
  const QString inFolder = folder_ + QLatin1Char('/') + key_ + ".socket";
  if (QFile::encodeName(inFolder).size() <= kLongestSocketPath) return inFolder;
  // Named by the socket it stands for, so that each session keeps its own; the folder owner's
  // id, not this copy's, so that an elevated copy of the same session finds the same socket.
  const QByteArray hash =
      QCryptographicHash::hash(QFile::encodeName(inFolder), QCryptographicHash::Sha256)
          .toHex()
          .left(16);
  return shortSocketFolder() + QLatin1Char('/') + QString::fromLatin1(hash) + ".socket";
}

QString SingleInstance::shortSocketFolder() const {
  // The session user's id, not this copy's, so that an elevated copy of the same session finds
  // the same socket.
  return shortFolderBase_ + QStringLiteral("/velmora-") + QString::number(ownerUid_);
}

QString SingleInstance::failure() const { return failure_; }

bool SingleInstance::makePrivateFolder(const QString& path, unsigned uid) {
  const QByteArray name = QFile::encodeName(path);
  if (name.isEmpty()) return false;
  int fd = OpenFolderNoFollow(name);
  if (fd < 0 && errno == ENOENT) {
    if (!QDir().mkpath(QFileInfo(path).path())) return false;
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return false;
    fd = OpenFolderNoFollow(name);
    // Made by an elevated copy: it is still the session user's folder.
    struct stat made {};
    if (fd >= 0 && ::geteuid() != uid && ::fstat(fd, &made) == 0 && made.st_uid == ::geteuid() &&
        ::fchown(fd, uid, gid_t(-1)) != 0) {
      ::close(fd);
      return false;
    }
  }
  if (fd < 0) return false;  // a link, not a folder, or not ours to open
  struct stat info {};
  bool usable = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid &&
                (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  // Ours and closed to writers: close it to readers too.
  if (usable && (info.st_mode & 077) != 0) usable = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return usable;
}

QString SingleInstance::sessionFolder(unsigned uid, const QString& runtimeFolder,
                                      const QString& tempBase, const QString& homeFolder) {
  QStringList candidates;
  if (!runtimeFolder.isEmpty()) candidates << runtimeFolder;
  if (!tempBase.isEmpty())
    candidates << tempBase + QStringLiteral("/velmora-") + QString::number(uid);
  if (!homeFolder.isEmpty()) candidates << homeFolder + QStringLiteral("/.cache/velmora");
  for (const QString& folder : candidates) {
    if (makePrivateFolder(folder, uid)) return folder;
  }
  return {};
}

SingleInstance::Role SingleInstance::claim(std::optional<int> earlierOwnerEndsMs) {
  if (!makePrivateFolder(folder_, ownerUid_)) {
    failure_ = folder_.isEmpty()
                   ? QStringLiteral("no private folder of the session's user for the lock")
                   : folder_ + QStringLiteral(" is not a private folder of the session's user");
    return Role::Failed;
  }
  lock_ = std::make_unique<QLockFile>(lockPath());
  // Only a lock whose owner has ended is stale, however old it is.
  lock_->setStaleLockTime(0);

  if (earlierOwnerEndsMs) {
    // The copy that asked for elevation ends shortly; this one takes over, never hands over.
    if (!lock_->tryLock(*earlierOwnerEndsMs)) {
      failure_ = QStringLiteral("the copy that asked for elevation still holds ") + lockPath();
      return Role::Failed;
    }
    return takeOver();
  }

  QDeadlineTimer deadline(kReachMs);
  do {
    if (lock_->tryLock(0)) return takeOver();
    if (askRunningCopy()) return Role::HandedOver;
    QThread::msleep(kRetryPauseMs);
  } while (!deadline.hasExpired());
  failure_ =
      QStringLiteral("another copy holds ") + lockPath() + QStringLiteral(" but does not answer");
  return Role::Failed;
}

SingleInstance::Role SingleInstance::takeOver() {
  // The lock file is the session user's and no one else's to read, like every file of ours.
  const QByteArray lock = QFile::encodeName(lockPath());
  if (::chmod(lock.constData(), 0600) != 0 ||
      (::geteuid() != ownerUid_ && ::chown(lock.constData(), ownerUid_, gid_t(-1)) != 0)) {
    failure_ = QStringLiteral("cannot make ") + lockPath() + QStringLiteral(" private");
    return Role::Failed;
  }
  return listen() ? Role::Primary : Role::Failed;
}

bool SingleInstance::listen() {
  const QString path = socketPath();
  const QString shortFolder = shortSocketFolder();
  if (!path.startsWith(folder_ + QLatin1Char('/')) && !makePrivateFolder(shortFolder, ownerUid_)) {
    failure_ = shortFolder + QStringLiteral(" is not a private folder of the session's user");
    return false;
  }
  // A socket file left by a copy that ended without closing it.
  QLocalServer::removeServer(path);
  // The folder is the user's own; the socket stays reachable for a copy of the same session
  // that runs elevated (and the other way round).
  server_.setSocketOptions(QLocalServer::WorldAccessOption);
  if (server_.listen(path)) return true;
  failure_ =
      QStringLiteral("cannot listen on ") + path + QStringLiteral(": ") + server_.errorString();
  return false;
}

bool SingleInstance::askRunningCopy() {
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  if (!socket.waitForConnected(kConnectMs)) return false;
  socket.write(kShowMessage);
  if (!socket.waitForBytesWritten(kConnectMs)) return false;
  QByteArray answer;
  QDeadlineTimer deadline(kAnswerMs);
  while (!answer.endsWith('\n') && answer.size() < kLongestLine) {
    if (!socket.bytesAvailable() && !socket.waitForReadyRead(int(deadline.remainingTime()))) break;
    answer += socket.read(kLongestLine - answer.size());
  }
  return answer == kShownAnswer;
}

void SingleInstance::onConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    if (openConnections_ >= kMostConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    ++openConnections_;
    connect(socket, &QObject::destroyed, this, [this] { --openConnections_; });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A line is a few bytes: a connection that has not sent one by now is not a launch.
    QTimer::singleShot(lineWaitMs_, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kLongestLine) socket->abort();
        return;
      }
      const QByteArray line = socket->readLine(kLongestLine + 1);
      if (line == kShowMessage) {
        emit showRequested();
        socket->write(kShownAnswer);
        socket->flush();
      }
      socket->disconnectFromServer();
    });
  }
}

}  // namespace velmora::host
