#include "host/engine_host_window.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include "host/branding_channel.h"
#include "host/host_log.h"
#include "host/host_main.h"
#include "host/platform/connectivity_plugin.h"
#include "host/platform/gallery_saver_plugin.h"
#include "host/platform/share_plugin.h"
#include "host/platform/url_launcher_plugin.h"
#include "host/shutdown_watchdog.h"

namespace velmora::host {

EngineHostWindow::EngineHostWindow(const engine::EngineProject& project,
                                   WatchdogStarter startWatchdog)
    : engineProject_(project), startWatchdog_(std::move(startWatchdog)) {
  if (!startWatchdog_) startWatchdog_ = [] { StartShutdownWatchdog(); };
  // Fonts installed or removed while we run: the engine re-reads the system's fonts.
  if (qGuiApp != nullptr) {
    connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] {
      if (viewController_) viewController_->reloadSystemFonts();
    });
  }
}

EngineHostWindow::~EngineHostWindow() {
  // The core bridge first (it stops a running tunnel), the engine last.
  coreBridge_.reset();
  if (brandingChannel_) brandingChannel_->setMethodCallHandler({});
  brandingChannel_.reset();
  plugins_.clear();
  viewController_.reset();
}

bool EngineHostWindow::OnCreate() {
  if (!TopLevelWindow::OnCreate()) return false;

  // The view, with the client size; the app's entry runs inside.
  const PixelSize client = ClientArea();
  plugins_.clear();
  viewController_.reset();
  viewController_ =
      std::make_unique<engine::ViewController>(client.width, client.height, engineProject_);
  if (!viewController_->engineRunning() || viewController_->view() == nullptr) {
    HostLogError(QStringLiteral("[Window] the engine could not start: ") +
                 viewController_->lastError());
    return false;
  }

  RegisterPlugins(viewController_.get());

  brandingChannel_ =
      std::make_unique<engine::MethodChannel>(viewController_->messenger(), kBrandingChannel);
  brandingChannel_->setMethodCallHandler(
      [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        HandleBrandingCall(call, std::move(result));
      });

  SetChildContent(viewController_->view());

  // The core bridge, with its two channels (owned by the core bridge's code in host/service/).
  coreBridge_ = std::make_unique<CoreChannelBridge>();
  coreBridge_->RegisterChannels(viewController_->messenger());

  viewController_->setNextFrameCallback([this] { OnFirstFrame(); });
  viewController_->forceRedraw();
  return true;
}

void EngineHostWindow::OnFirstFrame() {
  if (QQuickWindow* window = WindowHandle()) {
    // One line when the shown window has really been drawn: startup timing reads it.
    // Frames are swapped on the render thread, so several may be queued before the first one
    // is handled here: the flag keeps the line to one.
    auto presented = std::make_shared<QMetaObject::Connection>();
    auto logged = std::make_shared<bool>(false);
    *presented = connect(window, &QQuickWindow::frameSwapped, this, [presented, logged] {
      QObject::disconnect(*presented);
      if (std::exchange(*logged, true)) return;
      HostLog(QStringLiteral("[Window] first frame presented"));
    });
  }
  // The program's icon, which every window of it carries. It is read here rather than before
  // the window is made: reading it loads the picture plug-ins (about 7 ms), which now runs while
  // the app's pages load on the QML loader thread, and the window still has its icon when the
  // window manager first maps it.
  if (QGuiApplication::windowIcon().isNull())
    QGuiApplication::setWindowIcon(ApplicationIcon(engineProject_.assetsPath));
  Show();
  HostLog(QStringLiteral("[Window] shown on first frame"));
  // Test-only: lets the whole-program tests close the window once it was shown and the app
  // has had its say on the title (the app sends it after its first frame; an app that never
  // does is closed a little later).
  if (qEnvironmentVariable("VELMORA_TEST_CLOSE_AFTER_FIRST_FRAME") == QLatin1String("1")) {
    testCloseArmed_ = true;
    if (titleAnswered_) {
      TestClose();
    } else {
      QTimer::singleShot(kTestCloseTitleWaitMs, this, [this] { TestClose(); });
    }
  }
}

void EngineHostWindow::TestClose() {
  if (!testCloseArmed_) return;
  testCloseArmed_ = false;
  QTimer::singleShot(0, this, [this] {
    if (QQuickWindow* window = WindowHandle()) window->close();
  });
}

void EngineHostWindow::OnDestroy() {
  if (brandingChannel_) {
    brandingChannel_->setMethodCallHandler({});
    brandingChannel_.reset();
  }
  bool engineOrBridge = viewController_ != nullptr;
  engineOrBridge = engineOrBridge || coreBridge_ != nullptr;
  if (engineOrBridge) startWatchdog_();
  // The core bridge's shutdown: stops the tunnel service and closes both core channels.
  if (coreBridge_) {
    coreBridge_->Shutdown();
    coreBridge_.reset();
  }
  if (viewController_) {
    // The plug-ins' channels go before the messenger they are registered on.
    plugins_.clear();
    auto engine = std::move(viewController_);
    engine.reset();
  }
}

void EngineHostWindow::HandleBrandingCall(const engine::MethodCall& call,
                                          std::unique_ptr<engine::MethodResult> result) {
  AnswerBrandingCall(call, *result, WindowHandle());
  titleAnswered_ = true;
  if (testCloseArmed_) TestClose();
}

void EngineHostWindow::RegisterPlugins(engine::ViewController* engine) {
  plugins_.push_back(
      RegisterConnectivityPlugin(engine->registrarForPlugin(kConnectivityPluginName)));
  plugins_.push_back(
      RegisterGallerySaverPlugin(engine->registrarForPlugin(kGallerySaverPluginName)));
  plugins_.push_back(RegisterSharePlugin(engine->registrarForPlugin(kSharePluginName)));
  plugins_.push_back(RegisterUrlLauncherPlugin(engine->registrarForPlugin(kUrlLauncherPluginName)));
}

}  // namespace velmora::host
