/*
 * Checks the theme's colours, its light, dark and system modes, and how the system's preference is
 * read from the desktop portal. The colour tests work on the two fixed schemes or on the shared
 * Theme instance; since that instance outlives each test, they set the mode and system scheme they
 * depend on. The portal tests start a private D-Bus daemon and talk to it over named connections,
 * with a fake portal answering in the first and nobody in the second. Replies and signals arrive
 * only while the event loop runs, hence the waits.
 */
#include "app/common/ui/theme.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMetaProperty>
#include <QProcess>
#include <QSignalSpy>
#include <algorithm>
#include <cmath>

#include "tests/support/event_loop.h"
#include "tests/support/socket_folder.h"

namespace velmora::common {
namespace {

TEST(ThemeTest, LightAndDarkRolesAndTheirDefaults) {
  // Member pointers let one loop read the same role from both schemes. The values are ARGB, so the
  // alpha is compared too: shadow is the outlineVariant colour at alpha 0x40. The last three rows
  // repeat other roles: tertiary equals secondary, outline equals onSurface, and
  // scaffoldBackground equals surface.
  const struct {
    QColor ThemeColors::*role;
    QRgb light, dark;
  } rows[] = {
      {&ThemeColors::primary, 0xFF8F315A, 0xFFE8BB80},
      {&ThemeColors::onPrimary, 0xFFFFFFFF, 0xFF2A1720},
      {&ThemeColors::primaryContainer, 0xFFF0D4DD, 0xFF683044},
      {&ThemeColors::onPrimaryContainer, 0xFF173E42, 0xFFFFDCE6},
      {&ThemeColors::secondary, 0xFFD8B879, 0xFFEF8EAC},
      {&ThemeColors::onSecondary, 0xFF25141E, 0xFF2A1720},
      {&ThemeColors::secondaryContainer, 0xFFF2E3C7, 0xFF453329},
      {&ThemeColors::onSecondaryContainer, 0xFF173E42, 0xFFFBE6C3},
      {&ThemeColors::error, 0xFFB13D43, 0xFFFFB4AB},
      {&ThemeColors::onError, 0xFFFFFFFF, 0xFF000000},
      {&ThemeColors::surface, 0xFFFFFAF5, 0xFF201922},
      {&ThemeColors::onSurface, 0xFF302129, 0xFFF7EAE0},
      {&ThemeColors::surfaceContainerHigh, 0xFFF2E8E1, 0xFF2C212D},
      {&ThemeColors::surfaceContainerHighest, 0xFFE7DAD5, 0xFF382837},
      {&ThemeColors::outlineVariant, 0xFFAB8D7E, 0xFFB39481},
      {&ThemeColors::shadow, 0x40AB8D7E, 0x40B39481},
      {&ThemeColors::card, 0xFFFFFAF5, 0xFF201922},
      // Roles the scheme does not set.
      {&ThemeColors::tertiary, 0xFFD8B879, 0xFFEF8EAC},
      {&ThemeColors::outline, 0xFF302129, 0xFFF7EAE0},
      {&ThemeColors::scaffoldBackground, 0xFFFFFAF5, 0xFF201922},
  };
  int i = 0;
  for (const auto& row : rows) {
    EXPECT_EQ((ThemeColors::light().*row.role).rgba(), row.light) << "row " << i;
    EXPECT_EQ((ThemeColors::dark().*row.role).rgba(), row.dark) << "row " << i;
    ++i;
  }
}

TEST(ThemeTest, ModeChoosesTheSchemeAndShapesAreShared) {
  Theme& t = *Theme::instance();
  QSignalSpy changed(&t, &Theme::changed);
  // With no system scheme attached, System mode must resolve to light, which the checks after the
  // switch back rely on.
  t.setSystemScheme(nullptr);  // no portal: the system counts as light
  t.setMode(Theme::Dark);
  EXPECT_TRUE(t.isDark());
  EXPECT_EQ(t.primary(), ThemeColors::dark().primary);
  t.setMode(Theme::System);
  EXPECT_FALSE(t.isDark());
  EXPECT_EQ(t.surface(), ThemeColors::light().surface);
  EXPECT_EQ(t.cardBorder(), Theme::withAlpha(ThemeColors::light().primary, 0.2));
  EXPECT_EQ(Theme::cardRadius(), 24);
  EXPECT_EQ(Theme::buttonRadius(), 18);
  EXPECT_EQ(Theme::textButtonRadius(), 14);
  EXPECT_EQ(Theme::textFieldRadius(), 16);
  // Going to dark and back to light accounts for two signals. It is a lower bound because the
  // calls before may signal as well, depending on the state the instance was in.
  EXPECT_GE(changed.count(), 2);
  // A 6.5 % primary tint over the background.
  const QColor b = Theme::blend(QColor(0, 0, 0), 0.5, QColor(255, 255, 255));
  // Half black over white lands in the middle of the range; the tolerance leaves room for rounding
  // of the channel.
  EXPECT_NEAR(b.redF(), 0.5, 0.01);
  EXPECT_EQ(b.alpha(), 255);
}

// Every colour the theme hands to QML has a value in both schemes (a role added to the header
// without its light and dark value would be an invalid colour, drawn as black).
TEST(ThemeTest, EveryColourRoleHasALightAndADarkValue) {
  Theme& t = *Theme::instance();
  t.setSystemScheme(nullptr);
  const QMetaObject* meta = t.metaObject();
  int colours = 0;
  // Starting at propertyOffset() skips the properties inherited from QObject and looks only at
  // those the theme declares. A new colour property is therefore covered without touching this
  // test.
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    const QMetaProperty p = meta->property(i);
    if (p.metaType() != QMetaType::fromType<QColor>()) continue;
    ++colours;
    // The mode is set before each read because the same property answers from whichever scheme is
    // active.
    t.setMode(Theme::Light);
    EXPECT_TRUE(p.read(&t).value<QColor>().isValid()) << p.name() << " (light)";
    t.setMode(Theme::Dark);
    EXPECT_TRUE(p.read(&t).value<QColor>().isValid()) << p.name() << " (dark)";
  }
  // Leaves the shared instance in System mode for whatever test runs next.
  t.setMode(Theme::System);
  // Guards the loop itself: if the type comparison stopped matching, no colour would be checked
  // and the test would still pass.
  EXPECT_GT(colours, 80);
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. The
// weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor& c) {
  auto channel = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The order of the arguments does not matter, as the lighter colour is always put on top. Equal
// colours give 1, and black on white gives 1.05 / 0.05 = 21, the highest ratio possible.
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Text roles on the surfaces they are drawn on reach 4.5:1 in both schemes.
TEST(ThemeTest, TextRolesAreReadableOnTheirSurfaces) {
  const struct {
    const char* name;
    QColor ThemeColors::*text;
    QColor ThemeColors::*surface;
  } rows[] = {
      {"onSurface on surface", &ThemeColors::onSurface, &ThemeColors::surface},
      {"onSurface on the highest container", &ThemeColors::onSurface,
       &ThemeColors::surfaceContainerHighest},
      {"primary on surface", &ThemeColors::primary, &ThemeColors::surface},
      {"error on surface", &ThemeColors::error, &ThemeColors::surface},
      {"onPrimary on primary", &ThemeColors::onPrimary, &ThemeColors::primary},
      {"onPrimaryContainer on primaryContainer", &ThemeColors::onPrimaryContainer,
       &ThemeColors::primaryContainer},
      {"onSecondaryContainer on secondaryContainer", &ThemeColors::onSecondaryContainer,
       &ThemeColors::secondaryContainer},
      {"received amount on surface", &ThemeColors::receivedText, &ThemeColors::surface},
      {"earnings text on surface", &ThemeColors::earningsText, &ThemeColors::surface},
      {"connect label on surface", &ThemeColors::connectLabel, &ThemeColors::surface},
      {"header text on the header's start", &ThemeColors::onHeader, &ThemeColors::headerStart},
      {"header text on the header's end", &ThemeColors::onHeader, &ThemeColors::headerEnd},
      {"header text on the stage's end", &ThemeColors::onHeader, &ThemeColors::stageEnd},
  };
  for (const auto& row : rows) {
    for (const ThemeColors* scheme : {&ThemeColors::light(), &ThemeColors::dark()}) {
      EXPECT_GE(contrast(scheme->*row.text, scheme->*row.surface), 4.5)
          << row.name << (scheme == &ThemeColors::light() ? " (light)" : " (dark)");
    }
  }
  // The poster is white in both schemes: its text roles on white.
  for (const auto role : {&ThemeColors::posterText, &ThemeColors::posterMuted}) {
    EXPECT_GE(contrast(ThemeColors::light().*role, Qt::white), 4.5);
    // With equality required here, the contrast measured for the light scheme holds for the dark
    // one too.
    EXPECT_EQ(ThemeColors::light().*role, ThemeColors::dark().*role);
  }
}

// A stand-in for the desktop portal's settings interface (its signal is sent by hand).
class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  // The preference the portal reports: 1 asks for dark, and the 2 sent later in the signal asks
  // for light.
  uint scheme = 1;
 public slots:
  QDBusVariant Read(const QString& ns, const QString& key) {
    // Any other setting gets an empty variant, so a client asking for the wrong namespace or key
    // does not see a dark preference.
    if (ns != "org.freedesktop.appearance" || key != "color-scheme") return {};
    return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));  // wrapped twice, as v1 does
  }
};

class PortalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bus's socket goes into a folder of the test's own, removed with it.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--address=unix:dir=") + busDir_.path(),
                   QStringLiteral("--print-address=1")});
    // A skip in SetUp keeps the test body from running on a machine without the daemon.
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000))
      GTEST_SKIP() << "no dbus-daemon";
    // The daemon was told to print its address on standard output; this line is what both
    // connections use to reach it.
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  void TearDown() override {
    // Qt keeps connections in a registry by name, so they last beyond the test's local objects.
    // They are closed here so that the next test can open the same names on its own new bus.
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-client"));
    daemon_.kill();
    daemon_.waitForFinished();
  }
  // Declared before the process, so the folder holding the socket is destroyed after it.
  velmora::testing::SocketFolder busDir_;
  QProcess daemon_;
  QString address_;
};

TEST_F(PortalTest, DarkPreferenceFollowsThePortalAndItsChanges) {
  // Server and client are separate connections in one process, so the calls between them really
  // pass through the bus.
  QDBusConnection server = QDBusConnection::connectToBus(address_, QStringLiteral("portal-server"));
  ASSERT_TRUE(server.isConnected());
  FakePortal portal;
  // The object is in place before the service name is taken, so whoever finds the name also finds
  // something that answers.
  ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                    QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

  QDBusConnection client = QDBusConnection::connectToBus(address_, QStringLiteral("portal-client"));
  SystemColorScheme scheme(client);
  // The first answer comes asynchronously; before it, the preference would not yet be the
  // portal's.
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return scheme.answered(); }));
  EXPECT_TRUE(scheme.prefersDark());
  EXPECT_EQ(scheme.prefersDark(), true);

  Theme& t = *Theme::instance();
  t.setSystemScheme(&scheme);
  t.setMode(Theme::System);
  EXPECT_TRUE(t.isDark());
  // An explicit mode wins over the portal: light stays light although the system still prefers
  // dark.
  t.setMode(Theme::Light);
  EXPECT_FALSE(t.isDark());
  t.setMode(Theme::System);

  QSignalSpy changed(&scheme, &SystemColorScheme::changed);
  // Built by hand because the fake portal declares no signal; path, interface and name must match
  // what the client listens for.
  QDBusMessage signal = QDBusMessage::createSignal(
      "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
  // The value is wrapped once here, unlike the reply of Read, so the client has to unwrap both
  // forms. The "u" suffix makes it an unsigned integer, the same type Read returns.
  signal << QString("org.freedesktop.appearance") << QString("color-scheme")
         << QVariant::fromValue(QDBusVariant(2u));
  ASSERT_TRUE(server.send(signal));
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return changed.count() > 0; }));
  EXPECT_FALSE(scheme.prefersDark());
  EXPECT_FALSE(t.isDark());
  // The theme was given a pointer to a local object, so it is detached before that object goes out
  // of scope.
  t.setSystemScheme(nullptr);
}

TEST_F(PortalTest, NoPortalMeansLight) {
  QDBusConnection client = QDBusConnection::connectToBus(address_, QStringLiteral("portal-client"));
  SystemColorScheme scheme(client);
  // Nobody owns the portal's name on this bus, yet the question must still count as answered; a
  // failed call ends the wait just as a reply does.
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return scheme.answered(); }));
  EXPECT_FALSE(scheme.prefersDark());
}

}  // namespace
}  // namespace velmora::common

#include "theme_test.moc"
