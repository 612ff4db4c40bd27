// The window title follows the language over the real title channel: the host's handler on one
// end of the messenger, the app's title sync on the other, a real window drawing frames.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "app/shell/window_title_sync.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "host/branding_channel.h"
#include "tests/support/event_loop.h"

namespace velmora::shell {
namespace {

class TitleSyncTest : public ::testing::Test {
 protected:
  engine::Messenger messenger;
  QQuickWindow window;
  std::unique_ptr<engine::MethodChannel> host;
  QStringList received;

  void SetUp() override {
    window.setTitle(QStringLiteral("host title"));
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    host = std::make_unique<engine::MethodChannel>(messenger.hostEnd(), host::kBrandingChannel);
    host->setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          received << QString::fromStdString(
              call.arguments.is<std::string>() ? call.arguments.as<std::string>() : std::string());
          host::AnswerBrandingCall(call, *result, &window);
        });
  }
  // Draws one frame and lets the answers come back.
  void frame() {
    window.update();
    velmora::testing::processEventsUntil([] { return false; }, 100);
  }
};

TEST_F(TitleSyncTest, TheFirstTitleIsSentAfterTheFirstFrameOnce) {
  WindowTitleSync sync(messenger.appEnd(), &window);
  sync.refreshTitle(QStringLiteral("Velmora"));
  EXPECT_TRUE(received.isEmpty());
  frame();
  frame();
  EXPECT_EQ(received, QStringList{"Velmora"});
  EXPECT_EQ(window.title(), "Velmora");
  // A rebuild in the same language sends nothing.
  sync.refreshTitle(QStringLiteral("Velmora"));
  frame();
  EXPECT_EQ(received.size(), 1);
}

TEST_F(TitleSyncTest, TwoLanguagesBeforeTheFrameSendOnlyTheSecond) {
  WindowTitleSync sync(messenger.appEnd(), &window);
  sync.refreshTitle(QStringLiteral("Velmora"));
  frame();
  sync.refreshTitle(QString::fromUtf8("\u30f4\u30a7\u30eb\u30e2\u30e9"));
  sync.refreshTitle(QString::fromUtf8("\u7ef4\u58a8\u62c9"));
  frame();
  frame();
  EXPECT_EQ(received, (QStringList{"Velmora", QString::fromUtf8("\u7ef4\u58a8\u62c9")}));
  EXPECT_EQ(window.title(), QString::fromUtf8("\u7ef4\u58a8\u62c9"));
}

TEST_F(TitleSyncTest, ASyncRemovedBeforeItsFrameSendsNothing) {
  auto sync = std::make_unique<WindowTitleSync>(messenger.appEnd(), &window);
  sync->refreshTitle(QStringLiteral("Velmora"));
  sync.reset();
  frame();
  EXPECT_TRUE(received.isEmpty());
  EXPECT_EQ(window.title(), "host title");
}

}  // namespace
}  // namespace velmora::shell
