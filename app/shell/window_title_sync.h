// Keeps the main window's title equal to the product name in the app's language: after the
// first frame, and after each change of language, the name is sent to the host over the title
// channel ("tarnwick/branding", "setTitle"). A name replaced before its frame is not sent.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QQuickWindow;

namespace velmora::engine {
class BinaryMessenger;
}

namespace velmora::shell {

inline constexpr char kBrandingChannel[] = "tarnwick/branding";

class WindowTitleSync : public QObject {
  Q_OBJECT
 public:
  WindowTitleSync(engine::BinaryMessenger* messenger, QQuickWindow* window,
                  QObject* parent = nullptr);

  // The product name of the current language; schedules it for after the next frame when it
  // differs from the last one scheduled. No frame is requested for it.
  void refreshTitle(const QString& title);
  const std::optional<QString>& lastTitle() const { return lastTitle_; }

 private:
  void syncTitle(const QString& title);

  engine::BinaryMessenger* messenger_;
  QPointer<QQuickWindow> window_;
  std::optional<QString> lastTitle_;
  QMetaObject::Connection pending_;
  bool scheduled_ = false;
};

}  // namespace velmora::shell
