// Share sheet: this desktop has no system share sheet, so the app shows its own share dialog.
// The host tells it what to offer (copy, and messenger links that the URL launcher can open)
// and does the copying to the clipboard.
//
// Channel "tarnwick/share" (standard method codec):
//   "share" {"text": non-empty text, "subject": optional text}
//       -> {"text", "subject", "targets": [{"id": "copy"}, {"id": "telegram", "url"},
//           {"id": "whatsapp", "url"}, {"id": "x", "url"}]}: what the in-app dialog offers;
//       error "invalid_text" when the text is missing, empty or not UTF-8.
//   "copyToClipboard" {"text"} or the text itself -> true once the clipboard holds it; the same
//       error for a bad text.
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "engine/encodable_value.h"
#include "host/platform/host_plugin.h"

namespace velmora::host {

inline constexpr char kShareChannel[] = "tarnwick/share";
inline constexpr char kSharePluginName[] = "SharePlugin";

// The dialog description for a text: the fields and targets of the "share" answer.
engine::EncodableMap ShareDialogContent(const std::string& text, const std::string& subject);

std::unique_ptr<HostPlugin> RegisterSharePlugin(engine::PluginRegistrar* registrar);

}  // namespace velmora::host
