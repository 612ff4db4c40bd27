// The app's start inside the engine: sets the window title over the title channel and shows the
// first page in the window's content item. The exported C entry point calls StartShell.
#pragma once

#include <QString>

namespace velmora::engine {
class EngineHandle;
}

namespace velmora::shell {

inline constexpr char kBrandingChannel[] = "tarnwick/branding";
inline constexpr char kFirstPageUrl[] = "qrc:/qt/qml/Velmora/Shell/PlaceholderPage.qml";

// Returns 0 when the app runs, anything else when it could not start (`error` says why).
int StartShell(velmora::engine::EngineHandle* engine, QString* error);

}  // namespace velmora::shell
