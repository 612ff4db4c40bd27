// The host's side of the two channels over which the app drives the tunnel: the method channel
// "com.tarnwick.velmora/core" and the event channel "com.tarnwick.velmora/status". Owns the
// VPNService, checks each call's arguments, does slow work off the main thread and forwards every
// state change of the tunnel to the app.
//
// Threads: handlers are entered on the main thread. The tunnel calls ("startQrk", "stopQrk",
// "getQrkStatus") run one after another, in the order they arrived, on a worker, so the main
// thread never waits for the core; the permission calls each run on a worker of their own. Every
// answer and every status event is handed back to the main thread and sent from there in the
// order it was handed over; after Shutdown they are dropped.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "host/service/app_paths.h"
#include "host/service/console.h"
#include "host/service/debug_log.h"
#include "host/service/elevation.h"
#include "host/service/main_thread_hop.h"
#include "host/service/serial_worker.h"
#include "host/service/vpn_service.h"

namespace velmora::host {

inline constexpr const char* kCoreChannelName = "com.tarnwick.velmora/core";
inline constexpr const char* kStatusChannelName = "com.tarnwick.velmora/status";

class CoreChannelBridge {
 public:
  struct Context {
    // The service's parts; its log and folders also answer "getLogFilePath" and "getRuleSetDir".
    VPNService::Context service = VPNService::Context::standard();
    // False: the bridge has no service (every tunnel call is refused as such).
    bool withService = true;
    std::shared_ptr<Elevation> elevation;  // the process's when null
  };

  // The program's bridge: the linked core, the process's debug log and elevation checks.
  CoreChannelBridge();
  explicit CoreChannelBridge(Context context);
  ~CoreChannelBridge();
  CoreChannelBridge(const CoreChannelBridge&) = delete;
  CoreChannelBridge& operator=(const CoreChannelBridge&) = delete;

  // Opens both channels on the host's end of the messenger (replacing earlier ones).
  void RegisterChannels(engine::BinaryMessenger* messenger);
  // Stops the service (after the tunnel call in progress, if any), drops the listener and closes
  // both channels. Calls not yet begun are dropped.
  void Shutdown();

 private:
  using SharedResult = std::shared_ptr<engine::MethodResult>;

  void HandleMethodCall(const engine::MethodCall& call,
                        std::unique_ptr<engine::MethodResult> result);
  void HandleStartQrk(const std::string& configuration, SharedResult result);
  void HandleStopQrk(SharedResult result);
  void HandleGetQrkStatus(SharedResult result);
  void HandleGetLogFilePath(engine::MethodResult& result);
  void HandleGetRuleSetDir(engine::MethodResult& result);
  std::optional<engine::StreamHandlerError> OnStatusListen(const engine::EncodableValue& arguments,
                                                           std::unique_ptr<engine::EventSink> sink);
  std::optional<engine::StreamHandlerError> OnStatusCancel(const engine::EncodableValue& arguments);
  // The service's status callback: hands the change to the main thread.
  void OnStatusChanged(const std::string& state);
  // On the main thread, in the order of the changes.
  void ApplyStatus(const std::string& state);

  // Runs `work` on the tunnel worker; answers an error when no thread could be started.
  void runTunnelCall(SharedResult result, std::function<void()> work);
  void runPermissionCall(SharedResult result, std::function<void()> work);

  std::unique_ptr<engine::MethodChannel> coreChannel;
  std::unique_ptr<engine::EventChannel> statusChannel;
  std::unique_ptr<engine::EventSink> eventSink;
  std::mutex bridgeMutex;
  std::string lastStatus = kStateStopped;
  std::shared_ptr<VPNService> vpnService;

  DebugLog* log_;
  AppPaths paths_;
  Console console_;
  std::shared_ptr<Elevation> elevation_;
  std::shared_ptr<MainThreadHop> hop_;
  std::shared_ptr<SerialWorker> tunnelWorker_;
  bool shutDown_ = false;
};

// The status event: {"type": "status", "data": state}.
engine::EncodableValue StatusEvent(const std::string& state);

}  // namespace velmora::host
