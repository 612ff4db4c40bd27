/*
 * Decides whether an address may be opened and, for a launch, hands it to the desktop. Both calls
 * go through one check, so a query answers with the verdict that a launch would act on. Nothing is
 * stored between calls.
 */
#include "host/platform/url_launcher_plugin.h"

#include <QDesktopServices>
#include <QUrl>

#include "engine/method_channel.h"
#include "engine/view_controller.h"
#include "host/host_log.h"
#include "host/utf8.h"

namespace velmora::host {
namespace {

class UrlLauncherPlugin : public HostPlugin {
 public:
  explicit UrlLauncherPlugin(engine::BinaryMessenger* messenger)
      : channel_(messenger, kUrlLauncherChannel) {
    channel_.setMethodCallHandler(
        [](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          Handle(call, *result);
        });
  }
  ~UrlLauncherPlugin() override { channel_.setMethodCallHandler({}); }

 private:
  static void Handle(const engine::MethodCall& call, engine::MethodResult& result) {
    const bool launch = call.method == "launch";
    if (!launch && call.method != "canLaunch") {
      result.notImplemented();
      return;
    }
    const std::string* text = TextArgument(call.arguments, "url");
    // A missing or badly encoded argument becomes an empty address, which the check rejects, so
    // "canLaunch" answers false and "launch" gives "refused" instead of a separate argument error.
    const QString address =
        text != nullptr && IsValidUtf8(*text) ? QString::fromStdString(*text) : QString();
    const bool allowed = IsLaunchableUrl(address);
    if (!launch) {
      result.success(allowed);
      return;
    }
    if (!allowed) {
      // The address is not logged: it may carry a token in its query.
      HostLog(QStringLiteral("[UrlLauncher] refused an address that is not https"));
      result.error("refused", "Only https addresses are opened");
      return;
    }
    // Parsed in the same strict mode as in the check, so the address opened is the one that was
    // judged.
    if (!QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode))) {
      result.error("launch_failed", "The address could not be opened");
      return;
    }
    result.success(true);
  }

  engine::MethodChannel channel_;
};

}  // namespace

bool IsLaunchableUrl(const QString& text) {
  if (text.isEmpty()) return false;
  const QUrl url(text, QUrl::StrictMode);
  // No user name or password: "https://bank.example@evil.example/" shows one host and opens
  // another.
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
         url.userInfo().isEmpty() && !url.authority().contains(QLatin1Char('@'));
}

std::unique_ptr<HostPlugin> RegisterUrlLauncherPlugin(engine::PluginRegistrar* registrar) {
  return std::make_unique<UrlLauncherPlugin>(registrar->messenger());
}

}  // namespace velmora::host
