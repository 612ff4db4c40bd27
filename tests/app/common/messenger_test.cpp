/*
 * Drives the singleton messenger through its bar phases on a virtual clock: 250 ms entering,
 * shown, 250 ms closing, then gone or replaced by the queued message. Two timers can end a bar:
 * the messenger's own, counted from the call and tied to the context object, and the bar's
 * duration, counted from fully shown. The tests step to one millisecond before a deadline and then
 * onto it, to tell the two apart. Each test starts and ends with a reset, because the instance
 * outlives the fixture.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "app/common/messenger/qrk_messenger.h"
#include "app/common/time/clock.h"

namespace velmora::common {
namespace {

QStringList* gDebug = nullptr;
QtMessageHandler gPrevious = nullptr;
// A Qt message handler is a plain function pointer and can't capture, so the target list and the
// previous handler are globals. Every message is still passed on to the previous handler.
void captureDebug(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (gDebug && type == QtDebugMsg) gDebug->append(message);
  if (gPrevious) gPrevious(type, context, message);
}

class MessengerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The virtual clock goes in before the messenger is used, so that its timers run on test time.
    time_.install();
    m().reset();
    m().registerRoot(&root_);
    Theme::instance()->setMode(Theme::Light);
  }
  void TearDown() override {
    m().reset();
    // root_ dies with the fixture while the singleton lives on, so the pointer has to be withdrawn
    // here.
    m().registerRoot(nullptr);
  }
  static QrkMessenger& m() { return *QrkMessenger::instance(); }
  void advance(int ms) { time_.advanceMillis(ms); }

  VirtualTime time_;
  QObject root_;
};

TEST_F(MessengerTest, LevelsHaveTheirColoursAndIcons) {
  const auto& light = ThemeColors::light();
  const auto ok = messengerLevelStyle(QrkMessengerType::Success, light);
  EXPECT_EQ(ok.background, QColor::fromRgba(0xFF4CAF50));
  EXPECT_EQ(ok.content, QColor(Qt::white));
  EXPECT_EQ(ok.icon, (IconGlyph{0xF058, IconGlyph::Regular}));
  // Error and info take their colours from the theme passed in, while success and warning are
  // expected with fixed backgrounds.
  const auto err = messengerLevelStyle(QrkMessengerType::Error, ThemeColors::dark());
  EXPECT_EQ(err.background, ThemeColors::dark().error);
  EXPECT_EQ(err.content, ThemeColors::dark().onError);
  EXPECT_EQ(err.icon, (IconGlyph{0xF06A, IconGlyph::Solid}));
  const auto warn = messengerLevelStyle(QrkMessengerType::Warning, light);
  EXPECT_EQ(warn.background, QColor::fromRgba(0xFFFF9800));
  EXPECT_EQ(warn.icon, (IconGlyph{0xF071, IconGlyph::Solid}));
  const auto info = messengerLevelStyle(QrkMessengerType::Info, light);
  EXPECT_EQ(info.background, light.primary);
  EXPECT_EQ(info.content, light.onPrimary);
  EXPECT_EQ(info.icon, (IconGlyph{0xF05A, IconGlyph::Solid}));
  EXPECT_EQ(toString(QrkMessengerType::Warning), "QrkMessengerType.warning");
}

TEST_F(MessengerTest, ABarEntersStaysForItsDurationAndCloses) {
  m().showErrorMessage(nullptr, QStringLiteral("Network error"));
  EXPECT_EQ(m().barPhase(), QrkMessenger::Entering);
  EXPECT_EQ(m().barMessage(), "Network error");
  advance(250);
  EXPECT_EQ(m().barPhase(), QrkMessenger::Shown);
  advance(2249);  // 2499 ms after the call
  EXPECT_EQ(m().barPhase(), QrkMessenger::Shown);
  advance(1);  // the messenger's own close, 2.5 s after the call
  EXPECT_EQ(m().barPhase(), QrkMessenger::Closing);
  advance(250);
  EXPECT_FALSE(m().barVisible());
  // No timer may be left once the bar has gone, or it could close a later message.
  EXPECT_EQ(time_.activeTimers(), 0);
}

TEST_F(MessengerTest, ANewMessageClosesTheOldOneAndAThirdReplacesTheSecond) {
  m().showInfoMessage(&root_, QStringLiteral("first"));
  advance(500);
  m().showInfoMessage(&root_, QStringLiteral("second"));
  EXPECT_EQ(m().barMessage(), "first");
  EXPECT_EQ(m().barPhase(), QrkMessenger::Closing);
  // Closing began at 500 ms and takes 250 ms. The third message arrives 100 ms into it and takes
  // the single queue place, and the remaining 150 ms bring it on screen.
  advance(100);
  m().showWarningMessage(&root_, QStringLiteral("third"));
  EXPECT_EQ(m().queuedCount(), 1);
  advance(150);                          // the first has gone
  EXPECT_EQ(m().barMessage(), "third");  // the second was never shown
  EXPECT_EQ(m().barLevel(), int(QrkMessengerType::Warning));
}

TEST_F(MessengerTest, SuccessTimersCloseALaterErrorBar) {
  m().showSuccessMessage(&root_, QStringLiteral("Saved"));
  advance(1000);
  m().showErrorMessage(&root_, QStringLiteral("Failed"));
  advance(250);  // success closed
  EXPECT_EQ(m().barMessage(), "Failed");
  EXPECT_EQ(m().barPhase(), QrkMessenger::Entering);
  // The error bar starts entering at 1250 ms and is fully shown at 1500 ms. The success timers
  // from 0 ms end at 2500 ms, so it is closed after one second in full view.
  advance(1249);  // 2499 ms after the success message
  EXPECT_EQ(m().barPhase(), QrkMessenger::Shown);
  advance(1);  // the success message's timers run out and close the error bar
  EXPECT_EQ(m().barMessage(), "Failed");
  EXPECT_EQ(m().barPhase(), QrkMessenger::Closing);
}

TEST_F(MessengerTest, AnActionBarStaysForItsDurationAndRunsTheCallback) {
  int taps = 0;
  m().showInfoMessage(&root_, QStringLiteral("Signed out"), 3000,
                      MessengerAction{QStringLiteral("Sign in"), [&] { ++taps; }});
  EXPECT_TRUE(m().barHasAction());
  EXPECT_EQ(m().barActionLabel(), "Sign in");
  // Entering takes 250 ms and the 3000 ms count from there, so the bar closes at 3250 ms rather
  // than 3000 ms after the call.
  advance(250 + 2999);
  EXPECT_EQ(m().barPhase(), QrkMessenger::Shown);  // no early close from the messenger
  m().triggerAction(m().barId());
  m().triggerAction(m().barId() + 1);  // a stale bar id does nothing
  EXPECT_EQ(taps, 1);
  advance(1);  // its own duration, counted from fully shown
  EXPECT_EQ(m().barPhase(), QrkMessenger::Closing);
}

TEST_F(MessengerTest, AGoneContextStopsItsCloseTimer) {
  auto context = std::make_unique<QObject>();
  m().showWarningMessage(context.get(), QStringLiteral("Expiring"), 3000);
  advance(1000);
  context.reset();
  // This reaches 3000 ms after the call, when the messenger's timer is due. The bar's own end
  // comes at 250 + 3000 = 3250 ms.
  advance(2000);  // the messenger's close finds no context
  EXPECT_EQ(m().barPhase(), QrkMessenger::Shown);
  advance(250);  // the bar's own duration still ends it
  EXPECT_EQ(m().barPhase(), QrkMessenger::Closing);
}

TEST_F(MessengerTest, WithoutAnyContextTheMessageIsDroppedWithADebugLine) {
  m().registerRoot(nullptr);
  QStringList lines;
  gDebug = &lines;
  gPrevious = qInstallMessageHandler(captureDebug);
  m().showWarningMessage(nullptr, QStringLiteral("Membership expired"), 3000);
  // The old handler is restored before the checks, since lines is local and must not be written to
  // after the test.
  qInstallMessageHandler(gPrevious);
  gDebug = nullptr;
  EXPECT_FALSE(m().barVisible());
  EXPECT_TRUE(
      lines.contains("[QrkMessenger] No context available to show message: Membership expired"));
  EXPECT_EQ(time_.activeTimers(), 0);
}

}  // namespace
}  // namespace velmora::common
