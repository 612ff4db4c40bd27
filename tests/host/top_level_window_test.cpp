// The top-level window on a real (offscreen) screen: placement, flags, visibility, the aspect
// correction after a user resize, and the close.
#include "host/top_level_window.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <memory>

#include "tests/support/event_loop.h"

namespace velmora::host {
namespace {

using velmora::testing::processEventsUntil;

class RefusingWindow : public QQuickWindow {
 public:
  bool refuse = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (refuse) event->ignore();
  }
};

// A top-level window whose content is a bare Qt Quick window, as the engine's view would be.
class TestWindow : public TopLevelWindow {
 public:
  std::unique_ptr<RefusingWindow> view;
  int destroyed = 0;

 protected:
  bool OnCreate() override {
    view = std::make_unique<RefusingWindow>();
    const PixelSize client = ClientArea();
    view->resize(client.width, client.height);
    SetChildContent(view.get());
    return true;
  }
  void OnDestroy() override {
    if (view) ++destroyed;
    view.reset();
  }
};

struct TopLevelWindowTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(window.Create(QStringLiteral("Velmora"), {10, 10}, {1165, 720}));
    ASSERT_NE(window.WindowHandle(), nullptr);
  }
  QQuickWindow* view() { return window.WindowHandle(); }
  TestWindow window;
};

TEST_F(TopLevelWindowTest, PlacesTheWindowByTheScreenAndSetsItsMinimumSize) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const MonitorInfo monitor = MonitorInfoForScreen(screen);
  const PixelRect expected =
      InitialWindowRect(&monitor, screen->devicePixelRatio(), {10, 10}, {1165, 720});
  EXPECT_EQ(view()->geometry(), DeviceRectToLogical(screen, expected));
  const PixelSize minimum = MinimumTrackingSize(&monitor, screen->devicePixelRatio());
  EXPECT_EQ(view()->minimumSize(), QSize(minimum.width, minimum.height));
  EXPECT_EQ(view()->title(), QStringLiteral("Velmora"));
  // Centred in the work area, never above or left of it.
  const QRect work = screen->availableGeometry();
  EXPECT_GE(view()->x(), work.x());
  EXPECT_GE(view()->y(), work.y());
  EXPECT_LE(std::abs((view()->x() - work.x()) - (work.right() - view()->geometry().right())), 1);
}

TEST_F(TopLevelWindowTest, HasNoMaximiseButtonAndStaysHiddenUntilShown) {
  const Qt::WindowFlags flags = view()->flags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));

  velmora::testing::drainEvents();
  EXPECT_FALSE(view()->isVisible());
  EXPECT_FALSE(window.Show());
  EXPECT_TRUE(view()->isVisible());
  EXPECT_TRUE(window.Show());
}

TEST_F(TopLevelWindowTest, AUserResizeIsCorrectedToTheGoldenAspect) {
  window.Show();
  const QRect start = view()->geometry();

  // The right edge dragged to a width of 700: the height follows.
  view()->setGeometry(start.x(), start.y(), 700, start.height());
  ASSERT_TRUE(processEventsUntil([&] { return view()->height() == 433; }));
  EXPECT_EQ(view()->width(), 700);
  EXPECT_EQ(view()->y(), start.y());

  // The top edge dragged to a height of 400: the width follows, the bottom stays.
  const QRect before = view()->geometry();
  view()->setGeometry(before.x(), before.bottom() + 1 - 400, before.width(), 400);
  ASSERT_TRUE(processEventsUntil([&] { return view()->width() == 647; }));
  EXPECT_EQ(view()->height(), 400);
  EXPECT_EQ(view()->geometry().bottom(), before.bottom());

  // The right edge dragged past the screen: the correction keeps the aspect within the work
  // area's size instead of making the window taller than the screen.
  const QRect work = view()->screen()->availableGeometry();
  const QRect wide = view()->geometry();
  view()->setGeometry(wide.x(), wide.y(), work.width() + 300, wide.height());
  ASSERT_TRUE(processEventsUntil([&] { return view()->width() <= work.width(); }));
  EXPECT_LE(view()->height(), work.height());
  EXPECT_EQ(view()->x(), wide.x());
  EXPECT_NEAR(double(view()->width()) / view()->height(), 1.618, 0.01);

  // A move keeps the size.
  const QRect moved = view()->geometry().translated(30, 20);
  view()->setGeometry(moved);
  velmora::testing::processEventsUntil([] { return false; }, 400);
  EXPECT_EQ(view()->geometry(), moved);
}

TEST_F(TopLevelWindowTest, ClosingEndsTheWindowButWithoutQuitOnCloseNotTheLoop) {
  window.Show();
  QEventLoop loop;
  QTimer::singleShot(0, view(), &QWindow::close);
  // Ends the loop with 7 once the window is gone, unless the close already ended it with 0.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (window.destroyed == 1) loop.exit(7);
  });
  poll.start(10);
  EXPECT_EQ(loop.exec(), 7);
  EXPECT_EQ(window.destroyed, 1);
  EXPECT_EQ(window.WindowHandle(), nullptr);
}

TEST_F(TopLevelWindowTest, ClosingWithQuitOnCloseEndsTheLoop) {
  window.Show();
  window.SetQuitOnClose(true);
  QEventLoop loop;
  QTimer::singleShot(0, view(), &QWindow::close);
  QTimer::singleShot(10000, &loop, [&] { loop.exit(9); });  // failure only
  EXPECT_EQ(loop.exec(), 0);
  EXPECT_EQ(window.destroyed, 1);
}

TEST_F(TopLevelWindowTest, ARefusedCloseKeepsTheWindow) {
  window.Show();
  window.view->refuse = true;
  view()->close();
  velmora::testing::drainEvents();
  EXPECT_EQ(window.destroyed, 0);
  ASSERT_NE(window.WindowHandle(), nullptr);
  EXPECT_TRUE(view()->isVisible());
}

}  // namespace
}  // namespace velmora::host
