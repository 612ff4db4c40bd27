// The program's main window: runs the engine on the app library inside it, registers the
// plug-ins, answers the title channel, hosts the core bridge, shows itself on the engine's first
// frame, and shuts all of it down in a fixed order when it is closed, under a watchdog.
//
// Test-only: with VELMORA_TEST_CLOSE_AFTER_FIRST_FRAME=1 in the environment the window closes
// itself right after it was first shown, so that whole-program tests can watch a normal end.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/method_channel.h"
#include "engine/project.h"
#include "engine/view_controller.h"
#include "host/platform/host_plugin.h"
#include "host/service/core_channel_bridge.h"
#include "host/top_level_window.h"

namespace velmora::host {

class EngineHostWindow : public TopLevelWindow {
  Q_OBJECT

 public:
  // Starts the watchdog when the shutdown begins; tests replace it so that they survive it.
  using WatchdogStarter = std::function<void()>;

  explicit EngineHostWindow(const engine::EngineProject& project,
                            WatchdogStarter startWatchdog = {});
  ~EngineHostWindow() override;

  engine::ViewController* viewController() const { return viewController_.get(); }

 protected:
  bool OnCreate() override;
  void OnDestroy() override;

 private:
  void HandleBrandingCall(const engine::MethodCall& call,
                          std::unique_ptr<engine::MethodResult> result);
  // Test-only close (VELMORA_TEST_CLOSE_AFTER_FIRST_FRAME), once.
  void TestClose();
  static constexpr int kTestCloseTitleWaitMs = 3000;
  bool testCloseArmed_ = false;
  bool titleAnswered_ = false;
  void RegisterPlugins(engine::ViewController* engine);
  void OnFirstFrame();

  engine::EngineProject engineProject_;
  WatchdogStarter startWatchdog_;
  std::unique_ptr<engine::ViewController> viewController_;
  std::vector<std::unique_ptr<HostPlugin>> plugins_;
  std::unique_ptr<engine::MethodChannel> brandingChannel_;
  std::unique_ptr<CoreChannelBridge> coreBridge_;
};

}  // namespace velmora::host
