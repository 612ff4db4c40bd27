#include "host/service/core_channel_bridge.h"

namespace velmora::host {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResult;

constexpr const char* kWorkerFailedCode = "WORKER_FAILED";
constexpr const char* kWorkerFailedMessage = "Could not start a worker thread";

}  // namespace

EncodableValue StatusEvent(const std::string& state) {
  return EncodableValue(EncodableMap{{EncodableValue("type"), EncodableValue("status")},
                                     {EncodableValue("data"), EncodableValue(state)}});
}

CoreChannelBridge::CoreChannelBridge() : CoreChannelBridge(Context{}) {}

CoreChannelBridge::CoreChannelBridge(Context context) : hop_(MainThreadHop::create()) {
  VPNService::Context& service = context.service;
  if (!service.log) service.log = &DebugLog::process();
  if (!service.paths.appDataFolder) service.paths = AppPaths::fromEnvironment();
  if (!service.console.out) service.console = Console::standard();
  log_ = service.log;
  paths_ = service.paths;
  console_ = service.console;
  elevation_ = context.elevation ? context.elevation : Elevation::process();
  tunnelWorker_ = SerialWorker::create();
  if (context.withService) {
    vpnService = std::make_shared<VPNService>(std::move(service));
    vpnService->SetStatusCallback([this](const std::string& state) { OnStatusChanged(state); });
    // (The service never outlives the bridge: the tunnel worker has let go of it by the end of
    // Shutdown, and the destructor releases it.)
  }
}

CoreChannelBridge::~CoreChannelBridge() {
  Shutdown();
  // The last owner: a core service still running is closed by the service's own destructor.
  vpnService.reset();
}

void CoreChannelBridge::RegisterChannels(engine::BinaryMessenger* messenger) {
  if (coreChannel) coreChannel->setMethodCallHandler({});
  coreChannel = std::make_unique<engine::MethodChannel>(messenger, kCoreChannelName);
  coreChannel->setMethodCallHandler(
      [this](const engine::MethodCall& call, std::unique_ptr<MethodResult> result) {
        HandleMethodCall(call, std::move(result));
      });

  if (statusChannel) statusChannel->setStreamHandler({});
  statusChannel = std::make_unique<engine::EventChannel>(messenger, kStatusChannelName);
  engine::StreamHandler handler;
  handler.onListen = [this](const EncodableValue& arguments,
                            std::unique_ptr<engine::EventSink> sink) {
    return OnStatusListen(arguments, std::move(sink));
  };
  handler.onCancel = [this](const EncodableValue& arguments) { return OnStatusCancel(arguments); };
  statusChannel->setStreamHandler(std::move(handler));
}

void CoreChannelBridge::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  // A tunnel call in progress (a start, say) finishes first; the calls behind it never begin.
  tunnelWorker_->closeAndWait();
  if (vpnService) vpnService->Stop();
  eventSink.reset();
  if (statusChannel) {
    statusChannel->setStreamHandler({});
    statusChannel.reset();
  }
  if (coreChannel) {
    coreChannel->setMethodCallHandler({});
    coreChannel.reset();
  }
  // Answers and changes that have not reached the main thread yet are dropped.
  hop_->close();
}

void CoreChannelBridge::runTunnelCall(SharedResult result, std::function<void()> work) {
  if (!tunnelWorker_->post(std::move(work))) {
    result->error(kWorkerFailedCode, kWorkerFailedMessage);
  }
}

void CoreChannelBridge::runPermissionCall(SharedResult result, std::function<void()> work) {
  if (!RunDetached(std::move(work))) result->error(kWorkerFailedCode, kWorkerFailedMessage);
}

void CoreChannelBridge::HandleMethodCall(const engine::MethodCall& call,
                                         std::unique_ptr<MethodResult> unique) {
  SharedResult result(std::move(unique));
  const std::string& method = call.method;
  auto hop = hop_;

  if (method == "checkQrkPermission") {
    runPermissionCall(result, [hop, result, elevation = elevation_, console = console_] {
      const bool admin = elevation->IsRunningAsAdmin();
      console.out(std::string("Check permission - Running as admin: ") + (admin ? "Yes" : "No"));
      hop->post([result, admin] { result->success(EncodableValue(admin)); });
    });
  } else if (method == "isUACEnabled") {
    runPermissionCall(result, [hop, result, elevation = elevation_] {
      const bool enabled = elevation->IsUacEnabled();
      hop->post([result, enabled] { result->success(EncodableValue(enabled)); });
    });
  } else if (method == "requestQrkPermission") {
    console_.out("Request permission called");
    runPermissionCall(result, [hop, result, elevation = elevation_] {
      elevation->RequestQrkPermission([&](bool granted) {
        hop->post([result, granted] { result->success(EncodableValue(granted)); });
      });
    });
  } else if (method == "startQrk") {
    const EncodableValue& arguments = call.arguments;
    if (!arguments.is<EncodableMap>()) {
      result->error("INVALID_ARGS", "Arguments must be a map");
      return;
    }
    const EncodableValue* config = arguments.find("config");
    if (config == nullptr) {
      result->error("INVALID_CONFIG", "Configuration is required");
      return;
    }
    if (!config->is<std::string>()) {
      result->error("INVALID_CONFIG", "Configuration must be a string");
      return;
    }
    HandleStartQrk(config->as<std::string>(), result);
  } else if (method == "stopQrk") {
    HandleStopQrk(result);
  } else if (method == "getQrkStatus") {
    HandleGetQrkStatus(result);
  } else if (method == "getLogFilePath") {
    HandleGetLogFilePath(*result);
  } else if (method == "getRuleSetDir") {
    HandleGetRuleSetDir(*result);
  } else {
    result->notImplemented();
  }
}

void CoreChannelBridge::HandleStartQrk(const std::string& configuration, SharedResult result) {
  if (!vpnService) {
    result->error("NO_SERVICE", "Service not initialized");
    return;
  }
  // The state check runs on the tunnel worker, after every tunnel call that arrived before this
  // one: it waits there, not here, for a start or a stop in progress.
  runTunnelCall(
      result, [hop = hop_, result, service = vpnService, console = console_, configuration] {
        if (service->GetStatus() != kStateStopped) {
          hop->post([result] { result->error("ALREADY_RUNNING", "Service is already running"); });
          return;
        }
        console.out("Starting Windows service with config (length: " +
                    std::to_string(configuration.size()) + ")");
        const bool ok = service->Start(configuration);
        hop->post([result, ok] {
          if (ok) {
            result->success(EncodableValue(true));
          } else {
            result->error("START_FAILED", "Failed to start service");
          }
        });
      });
}

void CoreChannelBridge::HandleStopQrk(SharedResult result) {
  if (!vpnService) {
    result->error("NO_SERVICE", "Service not initialized");
    return;
  }
  // Queued behind any start that was accepted before it, so that start is stopped, not missed.
  runTunnelCall(result, [hop = hop_, result, service = vpnService, console = console_] {
    if (service->GetStatus() == kStateStopped) {
      hop->post([result] { result->success(EncodableValue(true)); });
      return;
    }
    console.out("Stopping Windows service");
    const bool ok = service->Stop();
    hop->post([result, ok] {
      if (ok) {
        result->success(EncodableValue(true));
      } else {
        result->error("STOP_FAILED", "Failed to stop service");
      }
    });
  });
}

void CoreChannelBridge::HandleGetQrkStatus(SharedResult result) {
  if (!vpnService) {
    result->success(EncodableValue(kStateStopped));
    return;
  }
  runTunnelCall(result, [hop = hop_, result, service = vpnService] {
    const std::string state = service->GetStatus();
    hop->post([result, state] { result->success(EncodableValue(state)); });
  });
}

void CoreChannelBridge::HandleGetLogFilePath(MethodResult& result) {
  // The first use of the log in a run empties it.
  log_->InitDebugLog();
  const std::string path = log_->initializedPath();
  // Without an app-data folder there is no log; a relative name would point the app (which
  // empties the file) at a file in whatever the working directory is.
  if (path.empty()) {
    result.success(EncodableValue());
  } else {
    result.success(EncodableValue(path));
  }
}

void CoreChannelBridge::HandleGetRuleSetDir(MethodResult& result) {
  const std::string folder = RuleSetDirectory(paths_);
  if (folder.empty()) {
    result.success(EncodableValue());
  } else {
    result.success(EncodableValue(folder));
  }
}

std::optional<engine::StreamHandlerError> CoreChannelBridge::OnStatusListen(
    const EncodableValue& arguments, std::unique_ptr<engine::EventSink> sink) {
  eventSink = std::move(sink);
  std::string state;
  {
    std::lock_guard lock(bridgeMutex);
    state = lastStatus;
  }
  eventSink->success(StatusEvent(state));
  return std::nullopt;
}

std::optional<engine::StreamHandlerError> CoreChannelBridge::OnStatusCancel(
    const EncodableValue& arguments) {
  eventSink.reset();
  return std::nullopt;
}

void CoreChannelBridge::OnStatusChanged(const std::string& state) {
  // Runs with the service mutex held, on whichever thread changed the state: hand over, return.
  // The hop runs the change only while the bridge exists (it is closed before the bridge goes).
  hop_->post([this, state] { ApplyStatus(state); });
}

void CoreChannelBridge::ApplyStatus(const std::string& state) {
  {
    std::lock_guard lock(bridgeMutex);
    lastStatus = state;
  }
  if (eventSink) eventSink->success(StatusEvent(state));
}

}  // namespace velmora::host
