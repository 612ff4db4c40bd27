// One running copy per user session. The first copy holds a lock file and listens on a local
// socket next to it; a later launch finds the lock taken, asks the running copy to show its
// window, and ends. Two copies would otherwise both drive a tunnel core and overwrite each
// other's settings file.
//
// An elevated relaunch is the same session's continuation, not a second launch: the copy
// started through the elevation helper waits for the copy that started it to end, then takes
// the lock itself.
#pragma once

#include <unistd.h>

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace velmora::host {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Role {
    Primary,     // this copy runs the app
    HandedOver,  // a running copy took the launch: this one ends with exit code 0
    Failed,      // neither; failure() says why (say, the lock is held but its owner is silent)
  };

  // `folder`: where the lock file and the socket live; it is used only as a private folder of
  // the session's user `ownerUid` (see sessionFolder). `key`: the name both are made from.
  // `shortFolderBase`: where a folder too deep for a socket has its socket instead (in a private
  // folder of the user's own; not the temporary folder of the environment, which can be as deep).
  SingleInstance(QString folder, QString key, QString shortFolderBase = QStringLiteral("/tmp"),
                 unsigned ownerUid = ::getuid(), QObject* parent = nullptr);
  ~SingleInstance() override;

  // Decides this copy's role. `earlierOwnerEndsMs`: for an elevated relaunch, how long to wait
  // for the copy that started it to end and free the lock (none: a plain launch).
  Role claim(std::optional<int> earlierOwnerEndsMs = std::nullopt);

  // Stops listening and frees the lock (also done on destruction).
  void release();

  QString lockPath() const;
  QString socketPath() const;
  // Why the last claim failed, for the log.
  QString failure() const;

  // The message a later launch sends, and the running copy's answer.
  static constexpr const char* kShowMessage = "show\n";
  static constexpr const char* kShownAnswer = "shown\n";
  // How long a later launch keeps trying to reach a running copy that is still starting.
  static constexpr int kReachMs = 5000;

  // The folder of the lock for the session of `uid`: the first of `runtimeFolder` (the session's
  // runtime folder), "<tempBase>/velmora-<uid>" and "<homeFolder>/.cache/velmora" that is, or can
  // be made, a private folder of that user; empty when none is. A folder is private when it is a
  // real folder (not a link) that the user owns and no one else can write to; it is then closed
  // to everyone else (0700). A folder in shared ground that another user made first is passed
  // over: its lock and socket are whatever that user put there.
  static QString sessionFolder(unsigned uid, const QString& runtimeFolder, const QString& tempBase,
                               const QString& homeFolder);

  // Whether `path` is, or has just been made, a private folder of `uid` (see sessionFolder).
  static bool makePrivateFolder(const QString& path, unsigned uid);

  // How long a connection may take to send its line, and how many may be open at once: a
  // neighbour that opens connections and sends nothing must not fill the file table or keep a
  // real second launch out for longer than that.
  static constexpr int kLineWaitMs = 1000;
  static constexpr int kMostConnections = 8;
  void setLineWaitMs(int ms) { lineWaitMs_ = ms; }
  int openConnections() const { return openConnections_; }

 signals:
  // A later launch asked this (primary) copy to show and raise its window.
  void showRequested();

 private:
  Role takeOver();
  bool listen();
  QString shortSocketFolder() const;
  bool askRunningCopy();
  void onConnection();

  QString folder_;
  QString key_;
  QString shortFolderBase_;
  QString failure_;
  unsigned ownerUid_;
  int lineWaitMs_ = kLineWaitMs;
  int openConnections_ = 0;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

}  // namespace velmora::host
