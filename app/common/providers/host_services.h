// The host's share and gallery plug-ins as the screens see them. The shell attaches the app's
// end of the channels; without it (a page alone in a test) a test installs its own backends, or
// the share offers only copying and saving fails with "save_failed".
//   share:    the texts and targets of the in-app share dialog (copy, messenger links);
//   copy:     puts a text on the clipboard through the host;
//   saveImage: writes PNG bytes into the user's pictures folder under "Velmora" and answers the
//             saved path, or an error code ("invalid_image", "invalid_name", "save_failed").
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "engine/method_channel.h"

namespace velmora::engine {
class BinaryMessenger;
}

namespace velmora::common {

struct ShareTarget {
  QString id;   // "copy", "telegram", "whatsapp", "x"
  QString url;  // empty for "copy"
};

struct SavedImage {
  std::optional<QString> path;
  QString errorCode;  // set when `path` is missing
};

// One call of `method` on a host channel over the app's end of the messenger, its answer handed
// over through the event loop.
QCoro::Task<engine::MethodResponse> callHost(engine::BinaryMessenger* messenger,
                                             std::string channel, std::string method,
                                             engine::EncodableValue arguments = {});

class HostServices {
 public:
  using ShareBackend = std::function<QCoro::Task<std::vector<ShareTarget>>(QString text)>;
  using CopyBackend = std::function<QCoro::Task<bool>(QString text)>;
  using SaveBackend = std::function<QCoro::Task<SavedImage>(QByteArray png, QString name)>;

  static HostServices& instance();

  // Calls the host's share and gallery plug-ins over the app's end of the channels.
  void attach(engine::BinaryMessenger* messenger);
  void setBackends(ShareBackend share, CopyBackend copy, SaveBackend save);
  void reset();

  QCoro::Task<std::vector<ShareTarget>> shareTargets(QString text);
  QCoro::Task<bool> copyToClipboard(QString text);
  QCoro::Task<SavedImage> saveImage(QByteArray png, QString name);

 private:
  HostServices() = default;
  ShareBackend share_;
  CopyBackend copy_;
  SaveBackend save_;
};

}  // namespace velmora::common
