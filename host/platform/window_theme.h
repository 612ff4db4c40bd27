// The desktop's light or dark preference, read from the desktop portal's settings
// (org.freedesktop.appearance "color-scheme") over the session bus and followed while the program
// runs, and its application to the main window.
//
// X11 has no call for a dark title bar, so applying the theme sets the window's dynamic property
// "velmoraDarkTitleBar" (a bool) that the app can read from the window it renders into, and logs
// one line. Without a portal (or a session bus) the value is missing and the window is left alone.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariant>
#include <optional>

class QDBusPendingCallWatcher;
class QDBusVariant;
class QWindow;

namespace velmora::host {

enum class WindowTheme { Light, Dark };

// The portal's "color-scheme" value (possibly wrapped in D-Bus variants) as a theme: 1 (prefers
// dark) is dark, any other integer is light, anything that is not an integer is missing.
std::optional<WindowTheme> ThemeFromColorScheme(const QVariant& value);

// Sets the window's "velmoraDarkTitleBar" property for a known theme; a missing theme leaves the
// window untouched.
void ApplyWindowTheme(QWindow* window, std::optional<WindowTheme> theme);

// Reads the preference once (asynchronously) and then follows the portal's SettingChanged signal.
class PortalThemeWatcher : public QObject {
  Q_OBJECT

 public:
  explicit PortalThemeWatcher(QDBusConnection bus, QObject* parent = nullptr);
  ~PortalThemeWatcher() override;

  // Sends the first read and subscribes to changes. Does nothing without a connected bus.
  void start();
  // The last value read: missing until a read succeeded, or when the portal cannot answer.
  std::optional<WindowTheme> theme() const { return theme_; }

 signals:
  // After the first read was answered (successfully or not) and after every change.
  void themeRead();

 private slots:
  void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

 private:
  void onReadFinished(QDBusPendingCallWatcher* call);

  QDBusConnection bus_;
  std::optional<WindowTheme> theme_;
};

}  // namespace velmora::host
