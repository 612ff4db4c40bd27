#include "app/common/ui/theme.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>

#include "tests/support/event_loop.h"
#include "tests/support/socket_folder.h"

namespace velmora::common {
namespace {

TEST(ThemeTest, LightAndDarkRolesAndTheirDefaults) {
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
  EXPECT_GE(changed.count(), 2);
  // A 6.5 % primary tint over the background.
  const QColor b = Theme::blend(QColor(0, 0, 0), 0.5, QColor(255, 255, 255));
  EXPECT_NEAR(b.redF(), 0.5, 0.01);
  EXPECT_EQ(b.alpha(), 255);
}

// A stand-in for the desktop portal's settings interface (its signal is sent by hand).
class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  uint scheme = 1;
 public slots:
  QDBusVariant Read(const QString& ns, const QString& key) {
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
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000))
      GTEST_SKIP() << "no dbus-daemon";
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  void TearDown() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-client"));
    daemon_.kill();
    daemon_.waitForFinished();
  }
  velmora::testing::SocketFolder busDir_;
  QProcess daemon_;
  QString address_;
};

TEST_F(PortalTest, DarkPreferenceFollowsThePortalAndItsChanges) {
  QDBusConnection server = QDBusConnection::connectToBus(address_, QStringLiteral("portal-server"));
  ASSERT_TRUE(server.isConnected());
  FakePortal portal;
  ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                    QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

  QDBusConnection client = QDBusConnection::connectToBus(address_, QStringLiteral("portal-client"));
  SystemColorScheme scheme(client);
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return scheme.answered(); }));
  EXPECT_TRUE(scheme.prefersDark());
  EXPECT_EQ(scheme.prefersDark(), true);

  Theme& t = *Theme::instance();
  t.setSystemScheme(&scheme);
  t.setMode(Theme::System);
  EXPECT_TRUE(t.isDark());
  t.setMode(Theme::Light);
  EXPECT_FALSE(t.isDark());
  t.setMode(Theme::System);

  QSignalSpy changed(&scheme, &SystemColorScheme::changed);
  QDBusMessage signal = QDBusMessage::createSignal(
      "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
  signal << QString("org.freedesktop.appearance") << QString("color-scheme")
         << QVariant::fromValue(QDBusVariant(2u));
  ASSERT_TRUE(server.send(signal));
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return changed.count() > 0; }));
  EXPECT_FALSE(scheme.prefersDark());
  EXPECT_FALSE(t.isDark());
  t.setSystemScheme(nullptr);
}

TEST_F(PortalTest, NoPortalMeansLight) {
  QDBusConnection client = QDBusConnection::connectToBus(address_, QStringLiteral("portal-client"));
  SystemColorScheme scheme(client);
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return scheme.answered(); }));
  EXPECT_FALSE(scheme.prefersDark());
}

}  // namespace
}  // namespace velmora::common

#include "theme_test.moc"
