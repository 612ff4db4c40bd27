// A temporary folder for local sockets (a D-Bus daemon's, the program's single-copy socket).
// A socket's path has to fit the kernel's address (108 bytes), and the tests' temporary folder
// lies inside the build folder, as deep as the clone is: when that leaves too little room, the
// folder is made in /tmp instead. Either way it is removed with the object.
#pragma once

#include <QDir>
#include <QTemporaryDir>

namespace velmora::testing {

class SocketFolder : public QTemporaryDir {
 public:
  SocketFolder() : QTemporaryDir(Template()) {}

 private:
  // Room left for what goes inside: a socket name of up to 40 bytes and the folder's own name.
  static constexpr qsizetype kDeepestBase = 50;

  static QString Template() {
    const QString base = QDir::tempPath();
    const QString parent =
        QFile::encodeName(base).size() <= kDeepestBase ? base : QStringLiteral("/tmp");
    return parent + QStringLiteral("/vsock-XXXXXX");
  }
};

}  // namespace velmora::testing
