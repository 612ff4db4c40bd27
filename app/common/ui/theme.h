// The app's colours and shared shapes: one light and one dark colour scheme, the mode that picks
// between them (light, dark, or the desktop's preference), and the shape constants the controls
// use. Controls read every themed colour from here.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace velmora::common {

// The colour roles of one scheme. Roles the scheme does not set take the usual defaults:
// tertiary = secondary, outline = on surface, the secondary text colour = on surface, the
// page background = surface.
struct ThemeColors {
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor error, onError;
  QColor surface, onSurface, surfaceContainerHigh, surfaceContainerHighest;
  QColor outlineVariant, shadow;
  QColor tertiary, outline, onSurfaceVariant, scaffoldBackground, card;

  static const ThemeColors& light();
  static const ThemeColors& dark();
};

// Follows the desktop portal's "color-scheme" (org.freedesktop.appearance): 1 is a dark
// preference, anything else (no preference, light, no portal) is light.
class SystemColorScheme : public QObject {
  Q_OBJECT
 public:
  explicit SystemColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);
  bool prefersDark() const { return dark_; }
  bool answered() const { return answered_; }

 signals:
  void changed();

 private slots:
  // SettingChanged(s namespace, s key, v value); taken as a whole message because QtDBus does
  // not bind a variant argument to a slot parameter.
  void onSettingChanged(const QDBusMessage& message);

 private:
  void apply(bool dark);
  QDBusConnection bus_;
  bool dark_ = false;
  bool answered_ = false;
};

class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY changed)
  Q_PROPERTY(bool dark READ isDark NOTIFY changed)
  Q_PROPERTY(bool systemDark READ systemDark NOTIFY changed)

  Q_PROPERTY(QColor primary READ primary NOTIFY changed)
  Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
  Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
  Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
  Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
  Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
  Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
  Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
  Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
  Q_PROPERTY(QColor error READ error NOTIFY changed)
  Q_PROPERTY(QColor onError READ onError NOTIFY changed)
  Q_PROPERTY(QColor surface READ surface NOTIFY changed)
  Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
  Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
  Q_PROPERTY(QColor outline READ outline NOTIFY changed)
  Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
  Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
  Q_PROPERTY(QColor scaffoldBackground READ scaffoldBackground NOTIFY changed)
  Q_PROPERTY(QColor secondaryText READ onSurfaceVariant NOTIFY changed)

  // Shared shapes.
  Q_PROPERTY(QColor cardColor READ cardColor NOTIFY changed)
  Q_PROPERTY(QColor cardBorder READ cardBorder NOTIFY changed)
  Q_PROPERTY(qreal cardRadius READ cardRadius CONSTANT)
  Q_PROPERTY(qreal buttonRadius READ buttonRadius CONSTANT)
  Q_PROPERTY(qreal textButtonRadius READ textButtonRadius CONSTANT)
  Q_PROPERTY(int buttonLabelWeight READ buttonLabelWeight CONSTANT)
  Q_PROPERTY(qreal buttonMinimumSize READ buttonMinimumSize CONSTANT)
  Q_PROPERTY(qreal textFieldRadius READ textFieldRadius CONSTANT)
  Q_PROPERTY(qreal textFieldFocusedBorder READ textFieldFocusedBorder CONSTANT)
  Q_PROPERTY(QColor divider READ divider NOTIFY changed)
  Q_PROPERTY(QColor switchThumbOn READ primary NOTIFY changed)
  Q_PROPERTY(QColor switchThumbOff READ surface NOTIFY changed)
  Q_PROPERTY(QColor switchTrackOn READ switchTrackOn NOTIFY changed)
  Q_PROPERTY(QColor switchTrackOff READ switchTrackOff NOTIFY changed)
  Q_PROPERTY(int themeChangeDuration READ themeChangeDuration CONSTANT)
  // The text styles the controls name (body, medium and large title), in logical pixels.
  Q_PROPERTY(qreal bodySize READ bodySize CONSTANT)
  Q_PROPERTY(qreal titleMediumSize READ titleMediumSize CONSTANT)
  Q_PROPERTY(qreal titleLargeSize READ titleLargeSize CONSTANT)

 public:
  enum Mode { System, Light, Dark };
  Q_ENUM(Mode)

  static Theme* instance();
  static Theme* create(QQmlEngine*, QJSEngine*);

  Mode mode() const { return mode_; }
  void setMode(Mode mode);
  bool isDark() const;
  bool systemDark() const;
  const ThemeColors& colors() const {
    return isDark() ? ThemeColors::dark() : ThemeColors::light();
  }

  // Replaces the source of the desktop's preference (tests; null = always light).
  void setSystemScheme(SystemColorScheme* scheme);

  QColor primary() const { return colors().primary; }
  QColor onPrimary() const { return colors().onPrimary; }
  QColor primaryContainer() const { return colors().primaryContainer; }
  QColor onPrimaryContainer() const { return colors().onPrimaryContainer; }
  QColor secondary() const { return colors().secondary; }
  QColor onSecondary() const { return colors().onSecondary; }
  QColor secondaryContainer() const { return colors().secondaryContainer; }
  QColor onSecondaryContainer() const { return colors().onSecondaryContainer; }
  QColor tertiary() const { return colors().tertiary; }
  QColor error() const { return colors().error; }
  QColor onError() const { return colors().onError; }
  QColor surface() const { return colors().surface; }
  QColor onSurface() const { return colors().onSurface; }
  QColor onSurfaceVariant() const { return colors().onSurfaceVariant; }
  QColor surfaceContainerHigh() const { return colors().surfaceContainerHigh; }
  QColor surfaceContainerHighest() const { return colors().surfaceContainerHighest; }
  QColor outline() const { return colors().outline; }
  QColor outlineVariant() const { return colors().outlineVariant; }
  QColor shadow() const { return colors().shadow; }
  QColor scaffoldBackground() const { return colors().scaffoldBackground; }
  QColor cardColor() const { return colors().card; }
  QColor cardBorder() const { return withAlpha(colors().primary, 0.2); }
  QColor divider() const { return withAlpha(colors().outlineVariant, 0.15); }
  QColor switchTrackOn() const { return withAlpha(colors().primary, 0.5); }
  QColor switchTrackOff() const { return withAlpha(colors().outlineVariant, 0.26); }
  static qreal cardRadius() { return 24; }
  static qreal buttonRadius() { return 18; }
  static qreal textButtonRadius() { return 14; }
  static int buttonLabelWeight() { return 700; }
  static qreal buttonMinimumSize() { return 48; }
  static qreal textFieldRadius() { return 16; }
  static qreal textFieldFocusedBorder() { return 1.5; }
  static int themeChangeDuration() { return 200; }
  static qreal bodySize() { return 14; }
  static qreal titleMediumSize() { return 16; }
  static qreal titleLargeSize() { return 22; }

  // `color` with its alpha replaced.
  Q_INVOKABLE static QColor withAlpha(const QColor& color, qreal alpha);
  // `top` with `alpha` blended over the opaque `base`.
  Q_INVOKABLE static QColor blend(const QColor& top, qreal alpha, const QColor& base);

 signals:
  void changed();

 private:
  explicit Theme(QObject* parent = nullptr);
  Mode mode_ = System;
  QPointer<SystemColorScheme> system_;
  QMetaObject::Connection systemConnection_;
};

// Sets the Qt Quick Controls style the app is built for; call before any QML is loaded.
void applyAppStyle();

}  // namespace velmora::common
