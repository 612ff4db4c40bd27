/*
 * Builds the light and dark palettes and works out which mode applies. The desktop's preference
 * comes over D-Bus in two ways, one asynchronous Read at construction and SettingChanged signals
 * afterwards, and both end in SystemColorScheme::apply. A real change there is forwarded as
 * Theme::changed, the same signal that setMode and setSystemScheme emit, so listeners need only
 * one connection. The preference decides isDark only while the mode is System; Light and Dark
 * override it.
 */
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

// Takes 0xAARRGGBB and keeps the alpha byte. Constructing a QColor directly from a QRgb would
// ignore it and turn translucent values such as 0x52000000 opaque.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

// The pages' roles: light and dark value.
struct PageRole {
  // A pointer to member, so one loop can fill any colour of ThemeColors from the table without
  // naming it.
  QColor ThemeColors::*role;
  QRgb light, dark;
};
// Each row gives the role, its light value and its dark value as 0xAARRGGBB. Many roles repeat one
// value because they look the same in both modes. Where they differ the alpha may differ too:
// dialogScrim is 0x66 (102/255, 40% opaque) in light and 0x99 (153/255, 60%) in dark. If a role
// appeared twice, the later row would win.
constexpr PageRole kPageRoles[] = {
    {&ThemeColors::success, 0xFF4CAF50, 0xFF4CAF50},
    {&ThemeColors::successStrong, 0xFF388E3C, 0xFF388E3C},
    {&ThemeColors::fieldValid, 0xFF22C55E, 0xFF22C55E},
    {&ThemeColors::danger, 0xFFF44336, 0xFFF44336},
    {&ThemeColors::warning, 0xFFFF9800, 0xFFFF9800},
    {&ThemeColors::info, 0xFF2196F3, 0xFF2196F3},
    {&ThemeColors::disabled, 0xFF9E9E9E, 0xFF9E9E9E},
    {&ThemeColors::ratingStar, 0xFFFFC107, 0xFFFFC107},
    {&ThemeColors::brand, 0xFF8F315A, 0xFF8F315A},
    {&ThemeColors::brandDeep, 0xFF173E42, 0xFF173E42},
    {&ThemeColors::brandGold, 0xFFD8B879, 0xFFD8B879},
    {&ThemeColors::onHeader, 0xFFF6DCAA, 0xFFF6DCAA},
    {&ThemeColors::headerStart, 0xFF13191C, 0xFF13191C},
    {&ThemeColors::headerEnd, 0xFF4B192F, 0xFF4B192F},
    {&ThemeColors::headerBorder, 0xFFA98150, 0xFFA98150},
    {&ThemeColors::stageEnd, 0xFF3A1526, 0xFF3A1526},
    {&ThemeColors::connectIdleGlow, 0xFFAFCBCB, 0xFFAFCBCB},
    {&ThemeColors::connectingGlow, 0xFF88E7E2, 0xFF88E7E2},
    {&ThemeColors::connectedGlow, 0xFF83E1B7, 0xFF83E1B7},
    {&ThemeColors::connected, 0xFF19A974, 0xFF19A974},
    {&ThemeColors::disconnectingGlow, 0xFFF2BE72, 0xFFF2BE72},
    {&ThemeColors::disconnecting, 0xFFD98935, 0xFFD98935},
    {&ThemeColors::logError, 0xFFEF5350, 0xFFEF5350},
    {&ThemeColors::logWarning, 0xFFFFA726, 0xFFFFA726},
    {&ThemeColors::logDebug, 0xFF42A5F5, 0xFF42A5F5},
    {&ThemeColors::scrim, 0x52000000, 0x52000000},
    {&ThemeColors::sessionScrim, 0xDD000000, 0xDD000000},
    {&ThemeColors::shadowSoft, 0x22000000, 0x22000000},
    {&ThemeColors::shadowRaised, 0x26000000, 0x26000000},
    {&ThemeColors::shadowFloating, 0x33000000, 0x33000000},
    {&ThemeColors::shadowModal, 0x4D000000, 0x4D000000},
    {&ThemeColors::landingBackground, 0xFF151B20, 0xFF151B20},
    {&ThemeColors::landingPanel, 0xFFF8EEE3, 0xFFF8EEE3},
    {&ThemeColors::landingCheck, 0xFF35D36F, 0xFF35D36F},
    {&ThemeColors::snackBar, 0xFF323232, 0xFF323232},
    {&ThemeColors::earnings, 0xFF159E9A, 0xFF159E9A},
    {&ThemeColors::earningsDeep, 0xFF13795B, 0xFF13795B},
    {&ThemeColors::earningsLine, 0xFF075A4C, 0xFF075A4C},
    {&ThemeColors::earningsTint, 0xFF3BBFB2, 0xFF3BBFB2},
    {&ThemeColors::withdrawButton, 0xFF1B5E20, 0xFF1B5E20},
    {&ThemeColors::membershipEnd, 0xFF00BCD4, 0xFF00BCD4},
    {&ThemeColors::shareBonus, 0xFF9C27B0, 0xFF9C27B0},
    {&ThemeColors::posterText, 0xFF616161, 0xFF616161},
    {&ThemeColors::posterMuted, 0xFF757575, 0xFF757575},
    {&ThemeColors::profileWallet, 0xFF063C43, 0xFF063C43},
    {&ThemeColors::profileOrders, 0xFF007E83, 0xFF007E83},
    {&ThemeColors::profileDevices, 0xFF38C7C1, 0xFF38C7C1},
    {&ThemeColors::profileReferral, 0xFF004E56, 0xFF004E56},
    {&ThemeColors::brandVisa, 0xFF1A1F71, 0xFF1A1F71},
    {&ThemeColors::brandMastercard, 0xFFEB001B, 0xFFEB001B},
    {&ThemeColors::brandAmex, 0xFF006FCF, 0xFF006FCF},
    {&ThemeColors::brandDiscover, 0xFFFF6000, 0xFFFF6000},
    {&ThemeColors::brandJcb, 0xFF0E4C96, 0xFF0E4C96},
    {&ThemeColors::brandUnionPay, 0xFF003B6F, 0xFF003B6F},
    {&ThemeColors::brandAlipay, 0xFF1677FF, 0xFF1677FF},
    {&ThemeColors::brandWeChat, 0xFF07C160, 0xFF07C160},
    {&ThemeColors::brandKlarna, 0xFFFFB3C7, 0xFFFFB3C7},
    {&ThemeColors::brandAfterpay, 0xFFB2FCE4, 0xFFB2FCE4},
    {&ThemeColors::brandBecs, 0xFF002B5C, 0xFF002B5C},
    {&ThemeColors::brandLink, 0xFF00D66F, 0xFF00D66F},
    {&ThemeColors::brandZip, 0xFF5A31F4, 0xFF5A31F4},
    {&ThemeColors::brandWhatsApp, 0xFF25D366, 0xFF25D366},
    {&ThemeColors::brandTelegram, 0xFF0088CC, 0xFF0088CC},
    {&ThemeColors::dialogScrim, 0x66000000, 0x99000000},
    {&ThemeColors::connectLabel, 0xFF173E42, 0xFFFFFFFF},
    {&ThemeColors::logBackground, 0xFFEEEEEE, 0xFF000000},
    {&ThemeColors::promptSurface, 0xFFFFFFFF, 0xFF1A1A1A},
    {&ThemeColors::successText, 0xFF388E3C, 0xFF66BB6A},
    {&ThemeColors::receivedText, 0xFF2E7D32, 0xFF66BB6A},
    {&ThemeColors::earningsText, 0xFF075A4C, 0xFF79D7CC},
    {&ThemeColors::dangerBackdropStart, 0xFFFFF1F1, 0xFF2A0A0A},
    {&ThemeColors::dangerBackdropEnd, 0xFFFFFAFA, 0xFF120404},
    {&ThemeColors::onVivid, 0xFFFFFFFF, 0xFFFFFFFF},
    {&ThemeColors::posterSurface, 0xFFFFFFFF, 0xFFFFFFFF},
    {&ThemeColors::plainSurface, 0xFFFFFFFF, 0xFF000000},
};

// Fills the palette in three stages: the base roles of the chosen mode, the roles copied from
// them, then the table of page roles. A role added to the base set must be assigned in both
// branches, or one mode would keep the default of ThemeColors.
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
    // The same RGB as outlineVariant at alpha 0x40, about 25%; the dark branch pairs the two in
    // the same way, so change them together.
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
  // These aliases must follow the branches, since they copy what was just chosen: in dark mode
  // tertiary becomes 0xFFEF8EAC, in light mode 0xFFD8B879.
  c.tertiary = c.secondary;
  c.outline = c.onSurface;
  c.onSurfaceVariant = c.onSurface;
  c.scaffoldBackground = c.surface;
  // Runs last, so a table row for a role already set above would replace that value.
  for (const PageRole& r : kPageRoles) c.*r.role = argb(dark ? r.dark : r.light);
  return c;
}

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
// This namespace and the key below are used twice, as the arguments of Read and as the filter on
// SettingChanged, so both paths watch the same setting.
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// The portal wraps the value in one or two variants, depending on its version.
QVariant unwrap(QVariant v) {
  // Stops at the first value that is not a QDBusVariant, so a plain value passes through
  // untouched. A uint 1 inside two variants takes two passes; the limit of three keeps the loop
  // bounded for deeper nesting.
  for (int i = 0;
       i < 3 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++i) {
    v = v.value<QDBusVariant>().variant();
  }
  return v;
}

// Only the number 1 means dark. Other numbers, such as 0 or 2, and values that do not convert to a
// number count as light.
bool isDarkPreference(const QVariant& value) {
  bool ok = false;
  const uint scheme = unwrap(value).toUInt(&ok);
  return ok && scheme == 1;
}

}  // namespace

// Built on the first call and kept for the life of the process, so callers may hold the reference.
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
  // Without a session bus there is nothing to wait for, so the question counts as answered at once
  // and no changed signal is sent.
  if (!bus_.isConnected()) {
    answered_ = true;  // no bus: no portal, light
    return;
  }
  // Subscribes before reading, so that a switch made between the two steps is not lost. The slot
  // is connected by its text signature, which is checked at run time, so renaming onSettingChanged
  // means editing this string as well.
  const bool subscribed =
      bus_.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                   QString::fromLatin1(kSettingsInterface), QStringLiteral("SettingChanged"), this,
                   SLOT(onSettingChanged(QDBusMessage)));
  // Not fatal: the Read below still fetches the current preference, but later switches go
  // unnoticed.
  if (!subscribed) qDebug() << "[Theme] cannot follow the desktop's colour scheme";
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
      QString::fromLatin1(kSettingsInterface), QStringLiteral("Read"));
  call << QString::fromLatin1(kAppearance) << QString::fromLatin1(kColorScheme);
  // Asked without blocking: the start of the app does not wait for the portal.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 3000), this);
  // With this as the context object, the lambda cannot run after the scheme has been destroyed.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<QVariant> reply = *w;
    // Set before apply, so a listener woken by changed already sees the answer as given. An error
    // or the 3000 ms timeout also counts as an answer, meaning light.
    answered_ = true;
    apply(!reply.isError() && isDarkPreference(reply.value()));
    // Deferred because the watcher is still emitting finished at this point.
    w->deleteLater();
  });
}

// The portal sends this signal for every setting, with namespace, key and value as arguments.
// Short messages and other settings are dropped; ("org.freedesktop.appearance", "color-scheme", 1)
// leads to apply(true).
void SystemColorScheme::onSettingChanged(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  if (args.size() < 3) return;
  if (args[0].toString() != QLatin1String(kAppearance) ||
      args[1].toString() != QLatin1String(kColorScheme))
    return;
  apply(isDarkPreference(args[2]));
}

// Stores the value before emitting, so listeners read the new preference, and stays silent when
// nothing changed, as when the first reply confirms the current value.
void SystemColorScheme::apply(bool dark) {
  const bool was = dark_;
  dark_ = dark;
  if (was != dark) emit changed();
}

Theme::Theme(QObject* parent) : QObject(parent) {}

Theme* Theme::instance() {
  // The lambda runs once, on the first call. It works on t directly, because calling instance() in
  // here would re-enter the initialisation of the static. The scheme is a child of the theme and
  // so lives as long as it does.
  static Theme* theme = [] {
    auto* t = new Theme;  // process-wide
    t->setSystemScheme(new SystemColorScheme(QDBusConnection::sessionBus(), t));
    return t;
  }();
  return theme;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
  auto* t = instance();
  // Keeps the engine from deleting an object that C++ callers of instance() and other engines
  // still use.
  QJSEngine::setObjectOwnership(t, QJSEngine::CppOwnership);
  return t;
}

// Emits on any change of mode, even if isDark stays the same, as when going from System on a light
// desktop to Light.
void Theme::setMode(Mode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  emit changed();
}

// Without a scheme the desktop counts as light.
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
  // Reached only if mode_ holds a value outside the enumerators.
  return false;
}

// Replaces the source of the desktop's preference; null is allowed and makes System mode light.
// The previous scheme is not deleted here.
void Theme::setSystemScheme(SystemColorScheme* scheme) {
  // Drops the old link first, otherwise the replaced scheme would go on triggering changed.
  disconnect(systemConnection_);
  system_ = scheme;
  if (scheme)
    systemConnection_ = connect(scheme, &SystemColorScheme::changed, this, &Theme::changed);
  // Sent after system_ is replaced, so listeners evaluate isDark against the new scheme, which may
  // disagree with the old one.
  emit changed();
}

// Replaces the colour's own alpha rather than multiplying it, and clamps first: 1.5 gives a fully
// opaque colour.
QColor Theme::withAlpha(const QColor& color, qreal alpha) {
  QColor c = color;
  c.setAlphaF(static_cast<float>(std::clamp<qreal>(alpha, 0, 1)));
  return c;
}

// Computes the colour seen when top is laid over base at the given strength. The weight also
// includes top's own alpha: strength 0.5 with a half-transparent top gives 0.25, so white over
// black ends at 0.25 per channel. The result keeps base's alpha, so an opaque base stays opaque.
QColor Theme::blend(const QColor& top, qreal alpha, const QColor& base) {
  const float a = static_cast<float>(std::clamp<qreal>(alpha * top.alphaF(), 0, 1));
  return QColor::fromRgbF(top.redF() * a + base.redF() * (1 - a),
                          top.greenF() * a + base.greenF() * (1 - a),
                          top.blueF() * a + base.blueF() * (1 - a), base.alphaF());
}

// Must run before any QML that imports Qt Quick Controls is loaded, because the style cannot be
// changed after that.
void applyAppStyle() { QQuickStyle::setStyle(QStringLiteral("Material")); }

}  // namespace velmora::common
