#include "app/shell/window_title_sync.h"

#include <QDebug>
#include <QQuickWindow>

#include "engine/method_channel.h"

namespace velmora::shell {

WindowTitleSync::WindowTitleSync(engine::BinaryMessenger* messenger, QQuickWindow* window,
                                 QObject* parent)
    : QObject(parent), messenger_(messenger), window_(window) {}

void WindowTitleSync::refreshTitle(const QString& title) {
  if (title.isEmpty() || lastTitle_ == title) return;
  lastTitle_ = title;
  if (!window_) return;
  // The earlier title's frame has not come yet: only the newest one is sent.
  QObject::disconnect(pending_);
  scheduled_ = true;
  pending_ = connect(
      window_, &QQuickWindow::afterFrameEnd, this,
      [this, title] {
        // Frames queued behind the first one find the title already sent.
        if (!scheduled_) return;
        scheduled_ = false;
        QObject::disconnect(pending_);
        syncTitle(title);
      },
      Qt::QueuedConnection);
}

void WindowTitleSync::syncTitle(const QString& title) {
  if (lastTitle_ != title || messenger_ == nullptr) return;
  engine::MethodChannel channel(messenger_, kBrandingChannel);
  channel.invokeMethod("setTitle", engine::EncodableValue(title.toStdString()),
                       [](const engine::MethodResponse& answer) {
                         // No handler on the host's side: the window keeps the host's own title.
                         if (answer.kind == engine::MethodResponse::Kind::Error) {
                           qWarning().noquote() << "[Shell] the title was not set:"
                                                << QString::fromStdString(answer.errorCode)
                                                << QString::fromStdString(answer.errorMessage);
                         }
                       });
}

}  // namespace velmora::shell
