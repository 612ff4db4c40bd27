#include "host/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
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

// The folder of the sockets of runtime folders too deep for one, for the user `uid`: made
// private, and used only when it is a real folder that user owns and no one else can enter.
bool PrivateSocketFolder(const QByteArray& path, uid_t uid) {
  if (::mkdir(path.constData(), 0700) == 0) {
    // Made by an elevated copy: it is still the session user's folder.
    if (::geteuid() != uid && ::chown(path.constData(), uid, gid_t(-1)) != 0) return false;
  } else if (errno != EEXIST) {
    return false;
  }
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 077) == 0;
}

}  // namespace

SingleInstance::SingleInstance(QString folder, QString key, QString shortFolderBase,
                               QObject* parent)
    : QObject(parent),
      folder_(std::move(folder)),
      key_(std::move(key)),
      shortFolderBase_(std::move(shortFolderBase)) {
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
  return shortFolderBase_ + QStringLiteral("/velmora-") +
         QString::number(QFileInfo(folder_).ownerId());
}

QString SingleInstance::failure() const { return failure_; }

QString SingleInstance::defaultFolder(unsigned uid) {
  const QString runtime = QStringLiteral("/run/user/") + QString::number(uid);
  if (QFileInfo(runtime).isDir()) return runtime;
  return QDir::tempPath() + QStringLiteral("/velmora-") + QString::number(uid);
}

SingleInstance::Role SingleInstance::claim(std::optional<int> earlierOwnerEndsMs) {
  if (!QDir().mkpath(folder_)) {
    failure_ = QStringLiteral("cannot make ") + folder_;
    return Role::Failed;
  }
  QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  lock_ = std::make_unique<QLockFile>(lockPath());
  // Only a lock whose owner has ended is stale, however old it is.
  lock_->setStaleLockTime(0);

  if (earlierOwnerEndsMs) {
    // The copy that asked for elevation ends shortly; this one takes over, never hands over.
    if (!lock_->tryLock(*earlierOwnerEndsMs)) {
      failure_ = QStringLiteral("the copy that asked for elevation still holds ") + lockPath();
      return Role::Failed;
    }
    return listen() ? Role::Primary : Role::Failed;
  }

  QDeadlineTimer deadline(kReachMs);
  do {
    if (lock_->tryLock(0)) return listen() ? Role::Primary : Role::Failed;
    if (askRunningCopy()) return Role::HandedOver;
    QThread::msleep(kRetryPauseMs);
  } while (!deadline.hasExpired());
  failure_ =
      QStringLiteral("another copy holds ") + lockPath() + QStringLiteral(" but does not answer");
  return Role::Failed;
}

bool SingleInstance::listen() {
  const QString path = socketPath();
  const QString shortFolder = shortSocketFolder();
  if (!path.startsWith(folder_ + QLatin1Char('/')) &&
      !PrivateSocketFolder(QFile::encodeName(shortFolder), QFileInfo(folder_).ownerId())) {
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
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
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
