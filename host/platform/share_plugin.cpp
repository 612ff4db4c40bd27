/*
 * Answers share and clipboard calls from the app. Both methods pass the same text check first; a
 * copy then goes to the desktop clipboard, while a share only returns a description of targets and
 * opens nothing itself. The handler keeps no state between calls, and the plug-in object is there
 * to hold the channel and its registration.
 */
#include "host/platform/share_plugin.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include "engine/method_channel.h"
#include "engine/view_controller.h"
#include "host/utf8.h"

namespace velmora::host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// Everything but letters, digits, "-", ".", "_" and "~" is escaped byte by byte as UTF-8, so "a&b
// c" becomes "a%26b%20c" and cannot add a query parameter of its own.
std::string Encoded(const std::string& text) {
  return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

EncodableValue Target(const char* id, const std::string& url = {}) {
  EncodableMap target{{"id", id}};
  if (!url.empty()) target.emplace("url", url);
  return target;
}

const std::string* ValidText(const EncodableValue& arguments) {
  const std::string* text = TextArgument(arguments, "text");
  if (text == nullptr || text->empty() || !IsValidUtf8(*text)) return nullptr;
  return text;
}

class SharePlugin : public HostPlugin {
 public:
  explicit SharePlugin(engine::BinaryMessenger* messenger) : channel_(messenger, kShareChannel) {
    channel_.setMethodCallHandler(
        [](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          Handle(call, *result);
        });
  }
  ~SharePlugin() override { channel_.setMethodCallHandler({}); }

 private:
  static void Handle(const engine::MethodCall& call, engine::MethodResult& result) {
    if (call.method != "share" && call.method != "copyToClipboard") {
      result.notImplemented();
      return;
    }
    const std::string* text = ValidText(call.arguments);
    if (text == nullptr) {
      result.error("invalid_text", "A text to share is required");
      return;
    }
    if (call.method == "copyToClipboard") {
      QGuiApplication::clipboard()->setText(QString::fromStdString(*text));
      result.success(true);
      return;
    }
    std::string subject;
    // A missing, non-text or non-UTF-8 subject is not an error: it stays empty and the share goes
    // ahead.
    if (const auto* value = call.arguments.find("subject")) {
      if (const auto* s = value->getIf<std::string>(); s != nullptr && IsValidUtf8(*s)) {
        subject = *s;
      }
    }
    result.success(ShareDialogContent(*text, subject));
  }

  engine::MethodChannel channel_;
};

}  // namespace

EncodableMap ShareDialogContent(const std::string& text, const std::string& subject) {
  // With subject "Hi" and text "there" the links carry "Hi%0Athere", while the "text" and
  // "subject" fields of the answer stay separate and unencoded.
  const std::string body = subject.empty() ? text : subject + "\n" + text;
  const std::string encoded = Encoded(body);
  EncodableList targets{
      Target("copy"),
      Target("telegram", "https://t.me/share/url?url=" + encoded),
      Target("whatsapp", "https://wa.me/?text=" + encoded),
      Target("x", "https://twitter.com/intent/tweet?text=" + encoded),
  };
  return EncodableMap{
      {"text", text},
      {"subject", subject},
      {"targets", std::move(targets)},
  };
}

std::unique_ptr<HostPlugin> RegisterSharePlugin(engine::PluginRegistrar* registrar) {
  return std::make_unique<SharePlugin>(registrar->messenger());
}

}  // namespace velmora::host
