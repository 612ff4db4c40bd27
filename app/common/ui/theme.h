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
  // The fields have no initialisers, so a role that the code filling a scheme leaves out stays an
  // invalid QColor; the defaults named above have to be assigned there. The struct is an aggregate
  // of equal types, which means a list that fills it by position depends on this declaration
  // order, and two swapped colours would still compile.
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  // This pair is independent of danger further down: changing one leaves the other as it was.
  QColor error, onError;
  QColor surface, onSurface, surfaceContainerHigh, surfaceContainerHighest;
  // outlineVariant is exposed as it is and is also the base of Theme::divider() and
  // Theme::switchTrackOff(). Those two replace its alpha, so an alpha set here has no effect on
  // them.
  QColor outlineVariant, shadow;
  // card reaches QML under the name cardColor, through the getter of that name. The defaults
  // listed above do not cover it, so each scheme has to set it.
  QColor tertiary, outline, onSurfaceVariant, scaffoldBackground, card;
  // The pages' own roles: state colours, gradient stops, scrims and shadows, and the brand
  // colours of payment methods and share targets. Most are the same in both schemes.
  QColor success, successStrong, fieldValid, danger, warning, info, disabled, ratingStar, brand,
      brandDeep, brandGold, onHeader, headerStart, headerEnd, headerBorder, stageEnd,
      connectIdleGlow, connectingGlow, connectedGlow, connected, disconnectingGlow, disconnecting,
      logError, logWarning, logDebug, scrim, sessionScrim, shadowSoft, shadowRaised, shadowFloating,
      shadowModal, landingBackground, landingPanel, landingCheck, snackBar, earnings, earningsDeep,
      earningsLine, earningsTint, withdrawButton, membershipEnd, shareBonus, posterText,
      posterMuted, profileWallet, profileOrders, profileDevices, profileReferral, brandVisa,
      brandMastercard, brandAmex, brandDiscover, brandJcb, brandUnionPay, brandAlipay, brandWeChat,
      brandKlarna, brandAfterpay, brandBecs, brandLink, brandZip, brandWhatsApp, brandTelegram,
      dialogScrim, connectLabel, logBackground, promptSurface, successText, receivedText,
      earningsText, dangerBackdropStart, dangerBackdropEnd, onVivid, posterSurface, plainSurface;

  // Handed out by reference, and Theme::colors() passes that reference on, so the scheme object
  // has to outlive the call. Colour getters come through here or through dark() on each read, so
  // repeated work in either would be paid many times over.
  static const ThemeColors& light();
  static const ThemeColors& dark();
};

// Follows the desktop portal's "color-scheme" (org.freedesktop.appearance): 1 is a dark
// preference, anything else (no preference, light, no portal) is light.
class SystemColorScheme : public QObject {
  Q_OBJECT
 public:
  // The default argument is evaluated at each call, so a construction without arguments uses the
  // session bus while a test can pass a connection of its own. The bus comes before the parent, so
  // a caller that wants to give a parent has to name the bus too.
  explicit SystemColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);
  // Returns the cached flag without a D-Bus call, which keeps it cheap enough to ask while
  // bindings are evaluated. Before a preference has been stored it is false, which means light.
  bool prefersDark() const { return dark_; }
  // Kept apart from prefersDark() because a false there cannot tell a light preference from a
  // preference that has not been reported.
  bool answered() const { return answered_; }

 signals:
  // Carries no value: a listener reads prefersDark() again, so the flag has to be stored before
  // the signal is emitted.
  void changed();

 private slots:
  // SettingChanged(s namespace, s key, v value); taken as a whole message because QtDBus does
  // not bind a variant argument to a slot parameter.
  void onSettingChanged(const QDBusMessage& message);

 private:
  // Takes the preference already reduced to a bool, so the portal's number has to be decoded
  // before the call: 1 becomes true, 0 and 2 become false.
  void apply(bool dark);
  // Held by value; a QDBusConnection is a handle, and its copies refer to the same underlying
  // connection.
  QDBusConnection bus_;
  bool dark_ = false;
  bool answered_ = false;
};

// Stores only the mode and a pointer to the desktop's preference, not a colour. A colour read runs
// its getter, which asks colors() for the scheme in force at that moment; changed() is what tells
// QML bindings to read again. Some properties share a getter: secondaryText reads
// onSurfaceVariant(), switchThumbOn reads primary() and switchThumbOff reads surface(). A new role
// needs a field in ThemeColors, a value in both schemes, a getter and a Q_PROPERTY with NOTIFY
// changed; without the NOTIFY a binding would keep the old scheme's colour.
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
  // The pages' own roles (see ThemeColors).
  Q_PROPERTY(QColor success READ success NOTIFY changed)
  Q_PROPERTY(QColor successStrong READ successStrong NOTIFY changed)
  Q_PROPERTY(QColor fieldValid READ fieldValid NOTIFY changed)
  Q_PROPERTY(QColor danger READ danger NOTIFY changed)
  Q_PROPERTY(QColor warning READ warning NOTIFY changed)
  Q_PROPERTY(QColor info READ info NOTIFY changed)
  Q_PROPERTY(QColor disabled READ disabled NOTIFY changed)
  Q_PROPERTY(QColor ratingStar READ ratingStar NOTIFY changed)
  Q_PROPERTY(QColor brand READ brand NOTIFY changed)
  Q_PROPERTY(QColor brandDeep READ brandDeep NOTIFY changed)
  Q_PROPERTY(QColor brandGold READ brandGold NOTIFY changed)
  Q_PROPERTY(QColor onHeader READ onHeader NOTIFY changed)
  Q_PROPERTY(QColor headerStart READ headerStart NOTIFY changed)
  Q_PROPERTY(QColor headerEnd READ headerEnd NOTIFY changed)
  Q_PROPERTY(QColor headerBorder READ headerBorder NOTIFY changed)
  Q_PROPERTY(QColor stageEnd READ stageEnd NOTIFY changed)
  Q_PROPERTY(QColor connectIdleGlow READ connectIdleGlow NOTIFY changed)
  Q_PROPERTY(QColor connectingGlow READ connectingGlow NOTIFY changed)
  Q_PROPERTY(QColor connectedGlow READ connectedGlow NOTIFY changed)
  Q_PROPERTY(QColor connected READ connected NOTIFY changed)
  Q_PROPERTY(QColor disconnectingGlow READ disconnectingGlow NOTIFY changed)
  Q_PROPERTY(QColor disconnecting READ disconnecting NOTIFY changed)
  Q_PROPERTY(QColor logError READ logError NOTIFY changed)
  Q_PROPERTY(QColor logWarning READ logWarning NOTIFY changed)
  Q_PROPERTY(QColor logDebug READ logDebug NOTIFY changed)
  Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
  Q_PROPERTY(QColor sessionScrim READ sessionScrim NOTIFY changed)
  Q_PROPERTY(QColor shadowSoft READ shadowSoft NOTIFY changed)
  Q_PROPERTY(QColor shadowRaised READ shadowRaised NOTIFY changed)
  Q_PROPERTY(QColor shadowFloating READ shadowFloating NOTIFY changed)
  Q_PROPERTY(QColor shadowModal READ shadowModal NOTIFY changed)
  Q_PROPERTY(QColor landingBackground READ landingBackground NOTIFY changed)
  Q_PROPERTY(QColor landingPanel READ landingPanel NOTIFY changed)
  Q_PROPERTY(QColor landingCheck READ landingCheck NOTIFY changed)
  Q_PROPERTY(QColor snackBar READ snackBar NOTIFY changed)
  Q_PROPERTY(QColor earnings READ earnings NOTIFY changed)
  Q_PROPERTY(QColor earningsDeep READ earningsDeep NOTIFY changed)
  Q_PROPERTY(QColor earningsLine READ earningsLine NOTIFY changed)
  Q_PROPERTY(QColor earningsTint READ earningsTint NOTIFY changed)
  Q_PROPERTY(QColor withdrawButton READ withdrawButton NOTIFY changed)
  Q_PROPERTY(QColor membershipEnd READ membershipEnd NOTIFY changed)
  Q_PROPERTY(QColor shareBonus READ shareBonus NOTIFY changed)
  Q_PROPERTY(QColor posterText READ posterText NOTIFY changed)
  Q_PROPERTY(QColor posterMuted READ posterMuted NOTIFY changed)
  Q_PROPERTY(QColor profileWallet READ profileWallet NOTIFY changed)
  Q_PROPERTY(QColor profileOrders READ profileOrders NOTIFY changed)
  Q_PROPERTY(QColor profileDevices READ profileDevices NOTIFY changed)
  Q_PROPERTY(QColor profileReferral READ profileReferral NOTIFY changed)
  Q_PROPERTY(QColor brandVisa READ brandVisa NOTIFY changed)
  Q_PROPERTY(QColor brandMastercard READ brandMastercard NOTIFY changed)
  Q_PROPERTY(QColor brandAmex READ brandAmex NOTIFY changed)
  Q_PROPERTY(QColor brandDiscover READ brandDiscover NOTIFY changed)
  Q_PROPERTY(QColor brandJcb READ brandJcb NOTIFY changed)
  Q_PROPERTY(QColor brandUnionPay READ brandUnionPay NOTIFY changed)
  Q_PROPERTY(QColor brandAlipay READ brandAlipay NOTIFY changed)
  Q_PROPERTY(QColor brandWeChat READ brandWeChat NOTIFY changed)
  Q_PROPERTY(QColor brandKlarna READ brandKlarna NOTIFY changed)
  Q_PROPERTY(QColor brandAfterpay READ brandAfterpay NOTIFY changed)
  Q_PROPERTY(QColor brandBecs READ brandBecs NOTIFY changed)
  Q_PROPERTY(QColor brandLink READ brandLink NOTIFY changed)
  Q_PROPERTY(QColor brandZip READ brandZip NOTIFY changed)
  Q_PROPERTY(QColor brandWhatsApp READ brandWhatsApp NOTIFY changed)
  Q_PROPERTY(QColor brandTelegram READ brandTelegram NOTIFY changed)
  Q_PROPERTY(QColor dialogScrim READ dialogScrim NOTIFY changed)
  Q_PROPERTY(QColor connectLabel READ connectLabel NOTIFY changed)
  Q_PROPERTY(QColor logBackground READ logBackground NOTIFY changed)
  Q_PROPERTY(QColor promptSurface READ promptSurface NOTIFY changed)
  Q_PROPERTY(QColor successText READ successText NOTIFY changed)
  Q_PROPERTY(QColor receivedText READ receivedText NOTIFY changed)
  Q_PROPERTY(QColor earningsText READ earningsText NOTIFY changed)
  // Text and icons on a saturated fill (gradient, danger and brand tiles, the snack bar).
  Q_PROPERTY(QColor onVivid READ onVivid NOTIFY changed)
  // The referral poster's paper: the same in both themes, as the shared picture is.
  Q_PROPERTY(QColor posterSurface READ posterSurface NOTIFY changed)
  // A page without the app's tint: white in the light theme, black in the dark one.
  Q_PROPERTY(QColor plainSurface READ plainSurface NOTIFY changed)
  Q_PROPERTY(QColor dangerBackdropStart READ dangerBackdropStart NOTIFY changed)
  Q_PROPERTY(QColor dangerBackdropEnd READ dangerBackdropEnd NOTIFY changed)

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
  // The values are System = 0, Light = 1 and Dark = 2. QML requires enumerators to start with a
  // capital letter, and reordering them would change the meaning of a number stored elsewhere.
  enum Mode { System, Light, Dark };
  // Has to follow the enum's declaration. It registers Mode with the meta-object system, so QML
  // can write Theme.Dark and the mode property has a known type.
  Q_ENUM(Mode)

  static Theme* instance();
  // The QML engine calls this to obtain the singleton, and the signature is the one it looks for.
  // The engine owns the object it receives unless that object is marked QQmlEngine::CppOwnership,
  // which matters for an object that C++ also holds.
  static Theme* create(QQmlEngine*, QJSEngine*);

  // Returns the stored choice, not its outcome: with System selected it says System whichever
  // scheme is on screen. Ask isDark() to learn which scheme applies.
  Mode mode() const { return mode_; }
  // Also the write side of the QML property, so an assignment to Theme.mode lands here. Colour
  // bindings learn of a new mode only through changed().
  void setMode(Mode mode);
  // The one decision between the schemes: colors() asks it on each call, so every colour getter
  // depends on it. It is the getter of the dark property too, which keeps that property in step
  // with the colours shown.
  bool isDark() const;
  // The source behind this may be null, which counts as light according to setSystemScheme().
  bool systemDark() const;
  const ThemeColors& colors() const {
    // The choice is made anew on each call and nothing is cached. A reference kept by a caller
    // therefore stays with the old scheme after a switch; call colors() again, or copy the single
    // colour as the getters below do.
    return isDark() ? ThemeColors::dark() : ThemeColors::light();
  }

  // Replaces the source of the desktop's preference (tests; null = always light).
  void setSystemScheme(SystemColorScheme* scheme);

  // The getters from here on return a copy of one field of the current scheme, so a later switch
  // does not alter a colour already handed out. This one carries extra weight: primary is also the
  // thumb of a switch that is on, and the base of cardBorder() and switchTrackOn(), so a new value
  // moves all of them.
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
  // Also read by the switchThumbOff property, so the thumb of a switch that is off follows the
  // surface colour.
  QColor surface() const { return colors().surface; }
  QColor onSurface() const { return colors().onSurface; }
  // Serves two properties, onSurfaceVariant and secondaryText, which therefore cannot differ.
  QColor onSurfaceVariant() const { return colors().onSurfaceVariant; }
  QColor surfaceContainerHigh() const { return colors().surfaceContainerHigh; }
  QColor surfaceContainerHighest() const { return colors().surfaceContainerHighest; }
  QColor outline() const { return colors().outline; }
  QColor outlineVariant() const { return colors().outlineVariant; }
  QColor shadow() const { return colors().shadow; }
  QColor scaffoldBackground() const { return colors().scaffoldBackground; }
  // The page roles start here. They go through colors() like the palette above, even where both
  // schemes hold the same value, so giving a role a separate dark value needs no change in this
  // class.
  QColor success() const { return colors().success; }
  QColor successStrong() const { return colors().successStrong; }
  QColor fieldValid() const { return colors().fieldValid; }
  QColor danger() const { return colors().danger; }
  QColor warning() const { return colors().warning; }
  QColor info() const { return colors().info; }
  QColor disabled() const { return colors().disabled; }
  QColor ratingStar() const { return colors().ratingStar; }
  QColor brand() const { return colors().brand; }
  QColor brandDeep() const { return colors().brandDeep; }
  QColor brandGold() const { return colors().brandGold; }
  QColor onHeader() const { return colors().onHeader; }
  QColor headerStart() const { return colors().headerStart; }
  QColor headerEnd() const { return colors().headerEnd; }
  QColor headerBorder() const { return colors().headerBorder; }
  QColor stageEnd() const { return colors().stageEnd; }
  QColor connectIdleGlow() const { return colors().connectIdleGlow; }
  QColor connectingGlow() const { return colors().connectingGlow; }
  QColor connectedGlow() const { return colors().connectedGlow; }
  QColor connected() const { return colors().connected; }
  QColor disconnectingGlow() const { return colors().disconnectingGlow; }
  QColor disconnecting() const { return colors().disconnecting; }
  QColor logError() const { return colors().logError; }
  QColor logWarning() const { return colors().logWarning; }
  QColor logDebug() const { return colors().logDebug; }
  QColor scrim() const { return colors().scrim; }
  QColor sessionScrim() const { return colors().sessionScrim; }
  QColor shadowSoft() const { return colors().shadowSoft; }
  QColor shadowRaised() const { return colors().shadowRaised; }
  QColor shadowFloating() const { return colors().shadowFloating; }
  QColor shadowModal() const { return colors().shadowModal; }
  QColor landingBackground() const { return colors().landingBackground; }
  QColor landingPanel() const { return colors().landingPanel; }
  QColor landingCheck() const { return colors().landingCheck; }
  QColor snackBar() const { return colors().snackBar; }
  QColor earnings() const { return colors().earnings; }
  QColor earningsDeep() const { return colors().earningsDeep; }
  QColor earningsLine() const { return colors().earningsLine; }
  QColor earningsTint() const { return colors().earningsTint; }
  QColor withdrawButton() const { return colors().withdrawButton; }
  QColor membershipEnd() const { return colors().membershipEnd; }
  QColor shareBonus() const { return colors().shareBonus; }
  QColor posterText() const { return colors().posterText; }
  QColor posterMuted() const { return colors().posterMuted; }
  QColor profileWallet() const { return colors().profileWallet; }
  QColor profileOrders() const { return colors().profileOrders; }
  QColor profileDevices() const { return colors().profileDevices; }
  QColor profileReferral() const { return colors().profileReferral; }
  QColor brandVisa() const { return colors().brandVisa; }
  QColor brandMastercard() const { return colors().brandMastercard; }
  QColor brandAmex() const { return colors().brandAmex; }
  QColor brandDiscover() const { return colors().brandDiscover; }
  QColor brandJcb() const { return colors().brandJcb; }
  QColor brandUnionPay() const { return colors().brandUnionPay; }
  QColor brandAlipay() const { return colors().brandAlipay; }
  QColor brandWeChat() const { return colors().brandWeChat; }
  QColor brandKlarna() const { return colors().brandKlarna; }
  QColor brandAfterpay() const { return colors().brandAfterpay; }
  QColor brandBecs() const { return colors().brandBecs; }
  QColor brandLink() const { return colors().brandLink; }
  QColor brandZip() const { return colors().brandZip; }
  QColor brandWhatsApp() const { return colors().brandWhatsApp; }
  QColor brandTelegram() const { return colors().brandTelegram; }
  QColor dialogScrim() const { return colors().dialogScrim; }
  QColor connectLabel() const { return colors().connectLabel; }
  QColor logBackground() const { return colors().logBackground; }
  QColor promptSurface() const { return colors().promptSurface; }
  QColor successText() const { return colors().successText; }
  QColor receivedText() const { return colors().receivedText; }
  QColor earningsText() const { return colors().earningsText; }
  QColor onVivid() const { return colors().onVivid; }
  QColor posterSurface() const { return colors().posterSurface; }
  QColor plainSurface() const { return colors().plainSurface; }
  QColor dangerBackdropStart() const { return colors().dangerBackdropStart; }
  QColor dangerBackdropEnd() const { return colors().dangerBackdropEnd; }
  // The field is called card, while the getter and the property are called cardColor.
  QColor cardColor() const { return colors().card; }
  // Derived on each read, so the border follows the scheme without a field of its own. The 0.2
  // replaces the alpha of primary and does not multiply it: the result has an alpha of about 51
  // out of 255, even if primary were itself translucent.
  QColor cardBorder() const { return withAlpha(colors().primary, 0.2); }
  // An alpha of 0.15 is about 38 out of 255, so the line's visible colour depends on what lies
  // beneath it. Use blend() where an opaque result is needed.
  QColor divider() const { return withAlpha(colors().outlineVariant, 0.15); }
  // Half-transparent primary beneath a thumb in plain primary: the two parts share a hue and
  // differ by alpha.
  QColor switchTrackOn() const { return withAlpha(colors().primary, 0.5); }
  // Uses another base than the thumb, which takes surface when the switch is off. The alpha of
  // 0.26 is about 66 out of 255.
  QColor switchTrackOff() const { return withAlpha(colors().outlineVariant, 0.26); }
  // The shape and text values from here on are static and back CONSTANT properties, so they need
  // no Theme object in C++ and QML does not watch them for changes. A value that should depend on
  // the mode would have to become a NOTIFY property first.
  static qreal cardRadius() { return 24; }
  // Smaller than half of buttonMinimumSize(): 48 / 2 = 24, so at that height a radius of 18 leaves
  // a straight piece of 12 on each side instead of a full pill shape.
  static qreal buttonRadius() { return 18; }
  static qreal textButtonRadius() { return 14; }
  // On Qt 6's font weight scale of 1 to 1000, 700 is QFont::Bold.
  static int buttonLabelWeight() { return 700; }
  static qreal buttonMinimumSize() { return 48; }
  static qreal textFieldRadius() { return 16; }
  // A fractional width, hence qreal; at a device pixel ratio of 2 it covers 3 physical pixels.
  static qreal textFieldFocusedBorder() { return 1.5; }
  // An int because Qt Quick animations take their duration in whole milliseconds; 200 is a fifth
  // of a second.
  static int themeChangeDuration() { return 200; }
  // As logical pixels, this and the two title sizes belong in font.pixelSize; in font.pointSize
  // they would be scaled again by the screen's resolution.
  static qreal bodySize() { return 14; }
  static qreal titleMediumSize() { return 16; }
  static qreal titleLargeSize() { return 22; }

  // `color` with its alpha replaced.
  Q_INVOKABLE static QColor withAlpha(const QColor& color, qreal alpha);
  // `top` with `alpha` blended over the opaque `base`.
  Q_INVOKABLE static QColor blend(const QColor& top, qreal alpha, const QColor& base);

 signals:
  // The shared notification of mode, dark, systemDark and the colour properties, so one emission
  // makes QML re-evaluate the bindings that use them. Directly connected handlers run during the
  // emission and read the getters at once, so the new state has to be in place first.
  void changed();

 private:
  // Private for a reason beyond keeping instances few: the QML engine prefers a public default
  // constructor to create(), and would then build a Theme of its own, separate from the one C++
  // uses.
  explicit Theme(QObject* parent = nullptr);
  // Until setMode() is called, the desktop's preference decides.
  Mode mode_ = System;
  // Does not own the scheme. QPointer turns null when the object is destroyed, so a scheme deleted
  // elsewhere leaves no dangling pointer, but each use has to check for null.
  QPointer<SystemColorScheme> system_;
  // The handle of the link to the current scheme object. Replacing the source needs it to cut the
  // old link; otherwise the former scheme could still trigger updates here.
  QMetaObject::Connection systemConnection_;
};

// Sets the Qt Quick Controls style the app is built for; call before any QML is loaded.
void applyAppStyle();

}  // namespace velmora::common
