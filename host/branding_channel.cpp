/*
 * Validates a title request and applies it to the window, answering through the given MethodResult
 * on each path.
 */
#include "host/branding_channel.h"

#include <QWindow>

#include "engine/method_channel.h"
#include "host/host_log.h"
#include "host/utf8.h"

namespace velmora::host {

void AnswerBrandingCall(const engine::MethodCall& call, engine::MethodResult& result,
                        QWindow* window) {
  if (call.method != "setTitle") {
    result.notImplemented();
    return;
  }
  const auto* title = call.arguments.getIf<std::string>();
  if (title == nullptr || title->empty()) {
    result.error("invalid_title", "A title is required");
    return;
  }
  // Checked before the conversion because fromUtf8 does not fail on bad bytes but puts replacement
  // characters in the title.
  if (!IsValidUtf8(*title)) {
    result.error("invalid_title", "Invalid UTF-8 title");
    return;
  }
  const QString text = QString::fromUtf8(title->data(), static_cast<qsizetype>(title->size()));
  // Without a window the call still succeeds and is logged.
  if (window != nullptr) window->setTitle(text);
  HostLog(QStringLiteral("[Window] title set: ") + text);
  result.success();
}

}  // namespace velmora::host
