// What the app library is given: the engine it renders into and talks through.
#pragma once

#include <string>
#include <vector>

class QQmlEngine;
class QQuickWindow;
class QQuickItem;

namespace velmora::engine {

class BinaryMessenger;

class EngineHandle {
 public:
  virtual ~EngineHandle() = default;
  // The app's end of the messenger.
  virtual BinaryMessenger* messenger() = 0;
  virtual QQmlEngine* qmlEngine() = 0;
  // The window the app renders into; its content item is the app's parent item.
  virtual QQuickWindow* window() = 0;
  // The app's folder: the project's asset folder (images, fonts, seed rule sets).
  virtual std::string assetsPath() const = 0;
  virtual const std::vector<std::string>& arguments() const = 0;
};

}  // namespace velmora::engine

// The one C entry point that app.so exports. Returns 0 when the app started (or decided to end
// without a UI), anything else when it could not.
extern "C" {
using VelmoraAppEntry = int (*)(velmora::engine::EngineHandle* engine, int argc,
                                const char* const* argv);
}
#define VELMORA_APP_ENTRY_SYMBOL "velmora_app_main"
