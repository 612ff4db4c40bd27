// The host's side of the engine: the window and QML engine the app renders into, the app library
// loaded from the project, the messenger, plug-in registrars, the next-frame callback and redraw.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/binary_messenger.h"
#include "engine/engine_handle.h"
#include "engine/project.h"

class QQmlEngine;
class QQuickWindow;

namespace velmora::engine {

// Given to a plug-in so that it can open its channels and reach the view.
class PluginRegistrar {
 public:
  PluginRegistrar(std::string name, BinaryMessenger* messenger, QQuickWindow* window)
      : name_(std::move(name)), messenger_(messenger), window_(window) {}
  const std::string& name() const { return name_; }
  BinaryMessenger* messenger() const { return messenger_; }
  QQuickWindow* view() const { return window_; }

 private:
  std::string name_;
  BinaryMessenger* messenger_;
  QQuickWindow* window_;
};

class ViewController : public QObject {
  Q_OBJECT
 public:
  // Creates the window (hidden, width x height), the QML engine and the messenger, then loads the
  // project's app library and calls its entry. Failures leave engineRunning() or view() false/null
  // and lastError() says why.
  ViewController(int width, int height, const EngineProject& project);
  ~ViewController() override;

  bool engineRunning() const;
  QQuickWindow* view() const;
  QQmlEngine* qmlEngine() const;
  BinaryMessenger* messenger() const;  // the host's end
  QString lastError() const;

  // One registrar per plug-in name, owned by the controller.
  PluginRegistrar* registrarForPlugin(const std::string& name);
  // Runs once, on the main thread, when the app's first frame is ready to be shown.
  void setNextFrameCallback(std::function<void()> callback);
  // Asks for a frame now.
  void forceRedraw();
  // Re-reads the system fonts (after a font change on the desktop).
  void reloadSystemFonts();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace velmora::engine
