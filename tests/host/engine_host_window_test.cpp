// The engine host window in this process, running the real app library: shown on the first
// frame with the program's icon and the app's title, failing without the app, the close with its
// watchdog, and the font reload.
#include "host/engine_host_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include "tests/support/event_loop.h"

namespace velmora::host {
namespace {

using velmora::testing::processEventsUntil;

// Runs an EngineHostWindow in the test's own event loop, from creation through the first frame to
// the close. The project points at a folder that holds the app library and its assets, so a folder
// without them gives the failing case. The window takes a callback for its watchdog, and the tests
// count those calls to see whether a shutdown was put under watch. Create comes before
// WindowHandle is used, and the window appears only once events are processed.
engine::EngineProject ProjectIn(const QString& folder) {
  engine::EngineProject project;
  project.projectFolder = folder;
  project.appLibraryPath = QDir(folder).filePath(QStringLiteral("app.so"));
  project.assetsPath = QDir(folder).filePath(QStringLiteral("assets"));
  project.entrypointArguments = {"--from-test"};
  return project;
}

// Asks the whole process instead of one window, because after a close or a failed Create there is
// no handle left to ask.
bool AnyWindowVisible() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->isVisible()) return true;
  }
  return false;
}

struct EngineHostWindowTest : ::testing::Test {
  EngineHostWindow window{ProjectIn(QStringLiteral(VELMORA_TEST_DATA_DIR)),
                          [this] { ++watchdogsStarted; }};
  int watchdogsStarted = 0;
};

TEST_F(EngineHostWindowTest, ShowsOnTheFirstFrameWithTheTitleTheAppSets) {
  ASSERT_TRUE(window.Create(QStringLiteral("First"), {10, 10}, {1165, 720}));
  QQuickWindow* view = window.WindowHandle();
  ASSERT_NE(view, nullptr);
  // Checked before any event is processed: Create alone prepares the window but must not show it.
  EXPECT_FALSE(view->isVisible());
  EXPECT_EQ(view->title(), QStringLiteral("First"));

  ASSERT_TRUE(processEventsUntil([&] { return view->isVisible(); }));
  // The icon is read on the first frame, before the window manager is asked to map the window.
  EXPECT_FALSE(view->icon().isNull());
  // The app's title replaces "First" at a later moment than the showing, so it gets its own wait.
  ASSERT_TRUE(processEventsUntil([&] { return view->title() == QStringLiteral("Velmora"); }));
  EXPECT_FALSE(view->contentItem()->childItems().isEmpty());
  EXPECT_EQ(watchdogsStarted, 0);
}

TEST_F(EngineHostWindowTest, ClosingShutsTheEngineDownUnderTheWatchdog) {
  ASSERT_TRUE(window.Create(QStringLiteral("Velmora"), {10, 10}, {1165, 720}));
  QQuickWindow* view = window.WindowHandle();
  ASSERT_TRUE(processEventsUntil([&] { return view->isVisible(); }));

  view->close();
  // The controller becoming null marks the end of the shutdown; the count and the handle are
  // compared only after that.
  ASSERT_TRUE(processEventsUntil([&] { return window.viewController() == nullptr; }));
  EXPECT_EQ(watchdogsStarted, 1);
  EXPECT_EQ(window.WindowHandle(), nullptr);
  EXPECT_FALSE(AnyWindowVisible());
}

TEST(EngineHostWindowFailure, WithoutTheAppLibraryCreateFailsAndNothingIsShown) {
  int watchdogsStarted = 0;
  {
    EngineHostWindow window(ProjectIn(QDir::tempPath() + QStringLiteral("/velmora-no-such-data")),
                            [&] { ++watchdogsStarted; });
    EXPECT_FALSE(window.Create(QStringLiteral("Velmora"), {10, 10}, {1165, 720}));
    velmora::testing::drainEvents();
    EXPECT_FALSE(AnyWindowVisible());
  }
  // Read after the inner scope has destroyed the window, so the count covers its destructor as
  // well as the failed Create.
  EXPECT_EQ(watchdogsStarted, 0);
}

TEST_F(EngineHostWindowTest, AChangeOfTheFontSetReloadsTheSystemFonts) {
  const QString fontFile = QStringLiteral("/usr/share/fonts/truetype/noto/NotoMusic-Regular.ttf");
  if (!QFile::exists(fontFile)) GTEST_SKIP() << "no font file to add";
  ASSERT_TRUE(window.Create(QStringLiteral("Velmora"), {10, 10}, {1165, 720}));

  // A family and size unlike the usual system font, so that the equality below can come only from
  // a reload.
  QFont odd(QStringLiteral("DejaVu Serif"));
  odd.setPointSize(31);
  QGuiApplication::setFont(odd);
  // Adding a font changes the set Qt knows, which is the change the window must react to. A
  // negative id means the file was not loaded.
  const int id = QFontDatabase::addApplicationFont(fontFile);
  ASSERT_GE(id, 0);
  EXPECT_TRUE(processEventsUntil([&] {
    return QGuiApplication::font() == QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  }));
  // Application fonts belong to the whole process, so the added one is taken out again for the
  // tests that follow.
  QFontDatabase::removeApplicationFont(id);
}

}  // namespace
}  // namespace velmora::host
