// The app's entry inside an engine that goes while the entry still waits: the entry stops there
// and never reaches the engine again (a window closed during the start used to make the entry
// build its root view in a freed engine).
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <memory>

#include "app/shell/permission_gate.h"
#include "app/shell/shell_entry.h"
#include "engine/binary_messenger.h"
#include "engine/engine_handle.h"
#include "engine/method_channel.h"
#include "tests/support/event_loop.h"

namespace velmora::shell {
namespace {

class TestEngine : public engine::EngineHandle {
 public:
  explicit TestEngine(engine::BinaryMessenger* messenger) : messenger_(messenger) {}
  engine::BinaryMessenger* messenger() override { return messenger_; }
  QQmlEngine* qmlEngine() override { return &qml_; }
  QQuickWindow* window() override { return &window_; }
  std::string assetsPath() const override { return {}; }
  const std::vector<std::string>& arguments() const override { return arguments_; }

 private:
  engine::BinaryMessenger* messenger_;
  QQuickWindow window_;  // goes after the QML engine, as in the host's view controller
  QQmlEngine qml_;
  std::vector<std::string> arguments_;
};

TEST(ShellEntry, AnEngineGoneWhileTheGateWaitsIsNeverTouchedAgain) {
  engine::Messenger messenger;
  engine::MethodChannel core(messenger.hostEnd(), kCoreChannel);
  std::unique_ptr<engine::MethodResult> pendingCheck;
  int otherQuestions = 0;
  core.setMethodCallHandler(
      [&](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        if (call.method == "checkQrkPermission") {
          pendingCheck = std::move(result);
        } else {
          ++otherQuestions;
          result->notImplemented();
        }
      });

  auto app = std::make_unique<TestEngine>(messenger.appEnd());
  QString error;
  ASSERT_EQ(StartShell(app.get(), &error), 0) << error.toStdString();
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return pendingCheck != nullptr; }));

  // The window and the QML engine go, then the host answers the gate: the rights are there.
  app.reset();
  pendingCheck->success(engine::EncodableValue(true));
  pendingCheck.reset();

  // Long enough for every later step of the entry (the restore, the backdrop's frame limit).
  const QDeadlineTimer settle(2500);
  velmora::testing::processEventsUntil([&] { return settle.hasExpired(); }, 5000);
  EXPECT_EQ(otherQuestions, 0);
  EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty());
}

}  // namespace
}  // namespace velmora::shell
