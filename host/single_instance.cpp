#include "host/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

namespace velmora::host {
namespace {

// A line of the hand-over is short; anything longer is not ours.
constexpr qint64 kLongestLine = 64;
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 2000;
constexpr int kRetryPauseMs = 100;

}  // namespace

SingleInstance::SingleInstance(QString folder, QString key, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), key_(std::move(key)) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() {
  server_.close();
  if (lock_) lock_->unlock();
}

QString SingleInstance::lockPath() const { return folder_ + QLatin1Char('/') + key_ + ".lock"; }

QString SingleInstance::socketPath() const { return folder_ + QLatin1Char('/') + key_ + ".socket"; }

QString SingleInstance::defaultFolder(unsigned uid) {
  const QString runtime = QStringLiteral("/run/user/") + QString::number(uid);
  if (QFileInfo(runtime).isDir()) return runtime;
  return QDir::tempPath() + QStringLiteral("/velmora-") + QString::number(uid);
}

SingleInstance::Role SingleInstance::claim(std::optional<int> earlierOwnerEndsMs) {
  if (!QDir().mkpath(folder_)) return Role::Failed;
  QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  lock_ = std::make_unique<QLockFile>(lockPath());
  // Only a lock whose owner has ended is stale, however old it is.
  lock_->setStaleLockTime(0);

  if (earlierOwnerEndsMs) {
    // The copy that asked for elevation ends shortly; this one takes over, never hands over.
    if (lock_->tryLock(*earlierOwnerEndsMs) && listen()) return Role::Primary;
    return Role::Failed;
  }

  QDeadlineTimer deadline(kReachMs);
  do {
    if (lock_->tryLock(0)) return listen() ? Role::Primary : Role::Failed;
    if (askRunningCopy()) return Role::HandedOver;
    QThread::msleep(kRetryPauseMs);
  } while (!deadline.hasExpired());
  return Role::Failed;
}

bool SingleInstance::listen() {
  // A socket file left by a copy that ended without closing it.
  QLocalServer::removeServer(socketPath());
  // The folder is the user's own; the socket stays reachable for a copy of the same session
  // that runs elevated (and the other way round).
  server_.setSocketOptions(QLocalServer::WorldAccessOption);
  return server_.listen(socketPath());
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
