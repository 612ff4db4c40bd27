#include "app/common/ui/theme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QJSEngine>
#include <QQuickStyle>
#include <algorithm>

namespace velmora::common {
namespace {

QColor argb(QRgb value) { return QColor::fromRgba(value); }

ThemeColors makeColors(bool dark) {
  ThemeColors c;
  if (!dark) {
    c.primary = argb(0xFF8F315A);
    c.onPrimary = argb(0xFFFFFFFF);
    c.primaryContainer = argb(0xFFF0D4DD);
    c.onPrimaryContainer = argb(0xFF173E42);
    c.secondary = argb(0xFFD8B879);
    c.onSecondary = argb(0xFF25141E);
    c.secondaryContainer = argb(0xFFF2E3C7);
    c.onSecondaryContainer = argb(0xFF173E42);
    c.error = argb(0xFFB13D43);
    c.onError = argb(0xFFFFFFFF);
    c.surface = argb(0xFFFFFAF5);
    c.onSurface = argb(0xFF302129);
    c.surfaceContainerHigh = argb(0xFFF2E8E1);
    c.surfaceContainerHighest = argb(0xFFE7DAD5);
    c.outlineVariant = argb(0xFFAB8D7E);
    c.shadow = argb(0x40AB8D7E);
    c.card = argb(0xFFFFFAF5);
  } else {
    c.primary = argb(0xFFE8BB80);
    c.onPrimary = argb(0xFF2A1720);
    c.primaryContainer = argb(0xFF683044);
    c.onPrimaryContainer = argb(0xFFFFDCE6);
    c.secondary = argb(0xFFEF8EAC);
    c.onSecondary = argb(0xFF2A1720);
    c.secondaryContainer = argb(0xFF453329);
    c.onSecondaryContainer = argb(0xFFFBE6C3);
    c.error = argb(0xFFFFB4AB);
    c.onError = argb(0xFF000000);
    c.surface = argb(0xFF201922);
    c.onSurface = argb(0xFFF7EAE0);
    c.surfaceContainerHigh = argb(0xFF2C212D);
    c.surfaceContainerHighest = argb(0xFF382837);
    c.outlineVariant = argb(0xFFB39481);
    c.shadow = argb(0x40B39481);
    c.card = argb(0xFF201922);
  }
  c.tertiary = c.secondary;
  c.outline = c.onSurface;
  c.onSurfaceVariant = c.onSurface;
  c.scaffoldBackground = c.surface;
  return c;
}

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// The portal wraps the value in one or two variants, depending on its version.
QVariant unwrap(QVariant v) {
  for (int i = 0;
       i < 3 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++i) {
    v = v.value<QDBusVariant>().variant();
  }
  return v;
}

bool isDarkPreference(const QVariant& value) {
  bool ok = false;
  const uint scheme = unwrap(value).toUInt(&ok);
  return ok && scheme == 1;
}

}  // namespace

const ThemeColors& ThemeColors::light() {
  static const ThemeColors c = makeColors(false);
  return c;
}

const ThemeColors& ThemeColors::dark() {
  static const ThemeColors c = makeColors(true);
  return c;
}

SystemColorScheme::SystemColorScheme(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  if (!bus_.isConnected()) {
    answered_ = true;  // no bus: no portal, light
    return;
  }
  const bool subscribed =
      bus_.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                   QString::fromLatin1(kSettingsInterface), QStringLiteral("SettingChanged"), this,
                   SLOT(onSettingChanged(QDBusMessage)));
  if (!subscribed) qDebug() << "[Theme] cannot follow the desktop's colour scheme";
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
      QString::fromLatin1(kSettingsInterface), QStringLiteral("Read"));
  call << QString::fromLatin1(kAppearance) << QString::fromLatin1(kColorScheme);
  // Asked without blocking: the start of the app does not wait for the portal.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 3000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<QVariant> reply = *w;
    answered_ = true;
    apply(!reply.isError() && isDarkPreference(reply.value()));
    w->deleteLater();
  });
}

void SystemColorScheme::onSettingChanged(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  if (args.size() < 3) return;
  if (args[0].toString() != QLatin1String(kAppearance) ||
      args[1].toString() != QLatin1String(kColorScheme))
    return;
  apply(isDarkPreference(args[2]));
}

void SystemColorScheme::apply(bool dark) {
  const bool was = dark_;
  dark_ = dark;
  if (was != dark) emit changed();
}

Theme::Theme(QObject* parent) : QObject(parent) {}

Theme* Theme::instance() {
  static Theme* theme = [] {
    auto* t = new Theme;  // process-wide
    t->setSystemScheme(new SystemColorScheme(QDBusConnection::sessionBus(), t));
    return t;
  }();
  return theme;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
  auto* t = instance();
  QJSEngine::setObjectOwnership(t, QJSEngine::CppOwnership);
  return t;
}

void Theme::setMode(Mode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  emit changed();
}

bool Theme::systemDark() const { return system_ && system_->prefersDark(); }

bool Theme::isDark() const {
  switch (mode_) {
    case Light:
      return false;
    case Dark:
      return true;
    case System:
      return systemDark();
  }
  return false;
}

void Theme::setSystemScheme(SystemColorScheme* scheme) {
  disconnect(systemConnection_);
  system_ = scheme;
  if (scheme)
    systemConnection_ = connect(scheme, &SystemColorScheme::changed, this, &Theme::changed);
  emit changed();
}

QColor Theme::withAlpha(const QColor& color, qreal alpha) {
  QColor c = color;
  c.setAlphaF(static_cast<float>(std::clamp<qreal>(alpha, 0, 1)));
  return c;
}

QColor Theme::blend(const QColor& top, qreal alpha, const QColor& base) {
  const float a = static_cast<float>(std::clamp<qreal>(alpha * top.alphaF(), 0, 1));
  return QColor::fromRgbF(top.redF() * a + base.redF() * (1 - a),
                          top.greenF() * a + base.greenF() * (1 - a),
                          top.blueF() * a + base.blueF() * (1 - a), base.alphaF());
}

void applyAppStyle() { QQuickStyle::setStyle(QStringLiteral("Material")); }

}  // namespace velmora::common
