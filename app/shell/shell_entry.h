// The app's start inside the engine: the process-wide services, the permission gate, the saved
// session, the background start-up sequence and then the root view. The exported C entry point
// calls StartShell.
#pragma once

#include <QString>

namespace velmora::engine {
class EngineHandle;
}

namespace velmora::shell {

inline constexpr char kAppRootUrl[] = "qrc:/qt/qml/Velmora/Shell/AppRoot.qml";
// The limit of decoded images kept for reuse, for the whole process.
inline constexpr int kImageCacheBytes = 41'943'040;

// Returns 0 when the start is under way (the view follows once the gate and the restore are
// done, or never when an elevated copy takes over), anything else when the app could not start
// (`error` says why).
int StartShell(velmora::engine::EngineHandle* engine, QString* error);

}  // namespace velmora::shell
