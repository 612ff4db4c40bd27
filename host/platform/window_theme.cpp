/*
 * Turns the desktop portal's colour preference into a light or dark theme and marks a window with
 * it. The watcher subscribes to changes, then sends one asynchronous read; both paths decode
 * through the same function, keep the result in theme_ and emit themeRead. The signal carries no
 * value, so a receiver asks theme() for it. Applying the theme is left to the caller, as the
 * watcher never touches a window.
 */
#include "host/platform/window_theme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QWindow>

#include "host/host_log.h"

namespace velmora::host {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
// Bounds the wait for a portal that does not answer; the call then finishes with an error and
// theme_ is cleared.
constexpr int kReadTimeoutMs = 3000;
constexpr unsigned kPrefersDark = 1;

}  // namespace

std::optional<WindowTheme> ThemeFromColorScheme(const QVariant& value) {
  QVariant inner = value;
  // Read answers with the value inside one more variant than SettingChanged carries.
  for (int depth = 0; depth < 4 && inner.canConvert<QDBusVariant>() &&
                      inner.metaType() == QMetaType::fromType<QDBusVariant>();
       ++depth) {
    inner = inner.value<QDBusVariant>().variant();
  }
  // A value still wrapped after four layers matches no integer case and comes out missing, as a
  // text does. An unsigned 2 gives Light, since only 1 counts as dark.
  switch (inner.metaType().id()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
      return inner.toLongLong() == kPrefersDark ? WindowTheme::Dark : WindowTheme::Light;
    default:
      return std::nullopt;
  }
}

void ApplyWindowTheme(QWindow* window, std::optional<WindowTheme> theme) {
  if (window == nullptr || !theme) return;
  const bool dark = *theme == WindowTheme::Dark;
  window->setProperty("velmoraDarkTitleBar", dark);
  HostLog(dark ? QStringLiteral("[Window] theme: dark") : QStringLiteral("[Window] theme: light"));
}

PortalThemeWatcher::PortalThemeWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

PortalThemeWatcher::~PortalThemeWatcher() = default;

void PortalThemeWatcher::start() {
  if (!bus_.isConnected()) {
    // Emitted before start() returns, so receivers must be connected before start() is called.
    emit themeRead();
    return;
  }
  // Subscribing before reading leaves no gap between the two in which a change could go unseen.
  bus_.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
               this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                     kSettingsInterface, QStringLiteral("Read"));
  read << kAppearanceNamespace << kColorSchemeKey;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read, kReadTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* call) { onReadFinished(call); });
}

void PortalThemeWatcher::onReadFinished(QDBusPendingCallWatcher* call) {
  // The watcher is still emitting its finished signal here, so the event loop deletes it later
  // rather than this slot at once.
  call->deleteLater();
  const QDBusMessage reply = call->reply();
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
    theme_ = ThemeFromColorScheme(reply.arguments().constFirst());
  } else {
    theme_.reset();
  }
  emit themeRead();
}

void PortalThemeWatcher::onSettingChanged(const QString& nameSpace, const QString& key,
                                          const QDBusVariant& value) {
  if (nameSpace != kAppearanceNamespace || key != kColorSchemeKey) return;
  const auto theme = ThemeFromColorScheme(QVariant::fromValue(value));
  if (!theme) return;  // an unreadable change keeps what we had
  theme_ = theme;
  emit themeRead();
}

}  // namespace velmora::host
