/*
 * Creates the window, the QML engine and the messenger, then loads the app library and calls its
 * entry function with a handle to them. Impl owns these objects, while the handle and the plug-in
 * registrars carry plain pointers to them. A failed load does not throw: the constructor stores
 * the error and returns early with running still false. A next-frame callback waits until the
 * window has content and is then run once from the event loop; the two places that schedule it
 * share framePending.
 */
#include "engine/view_controller.h"

#include <dlfcn.h>

#include <QDebug>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace velmora::engine {
namespace {

// What the app's entry function receives. It owns none of the objects it points to, but keeps its
// own copy of the project, so the reference from arguments() is valid as long as the handle is.
class Handle : public EngineHandle {
 public:
  Handle(BinaryMessenger* messenger, QQmlEngine* engine, QQuickWindow* window,
         const EngineProject& project)
      : messenger_(messenger), engine_(engine), window_(window), project_(project) {}
  BinaryMessenger* messenger() override { return messenger_; }
  QQmlEngine* qmlEngine() override { return engine_; }
  QQuickWindow* window() override { return window_; }
  std::string assetsPath() const override { return project_.assetsPath.toStdString(); }
  const std::vector<std::string>& arguments() const override {
    return project_.entrypointArguments;
  }

 private:
  BinaryMessenger* messenger_;
  QQmlEngine* engine_;
  QQuickWindow* window_;
  EngineProject project_;
};

}  // namespace

struct ViewController::Impl {
  EngineProject project;
  std::unique_ptr<Messenger> messenger;
  std::unique_ptr<QQmlEngine> qml;
  std::unique_ptr<QQuickWindow> window;
  std::unique_ptr<Handle> handle;
  std::map<std::string, std::unique_ptr<PluginRegistrar>> registrars;
  std::function<void()> nextFrame;
  bool running = false;
  bool framePending = false;
  QString error;
};

ViewController::ViewController(int width, int height, const EngineProject& project)
    : d(std::make_unique<Impl>()) {
  d->project = project;
  d->messenger = std::make_unique<Messenger>();
  d->qml = std::make_unique<QQmlEngine>();
  d->qml->addImportPath(QStringLiteral("qrc:/qt/qml"));
  d->window = std::make_unique<QQuickWindow>();
  d->window->resize(width, height);
  d->handle =
      std::make_unique<Handle>(d->messenger->appEnd(), d->qml.get(), d->window.get(), d->project);

  // The first frame is ready once the app has put content into the window.
  connect(d->window->contentItem(), &QQuickItem::childrenChanged, this, [this] {
    // childrenChanged can fire several times while the app builds its scene; framePending keeps
    // that to one timer. The zero timeout lets the current change finish before the callback runs.
    if (d->nextFrame && !d->framePending && !d->window->contentItem()->childItems().isEmpty()) {
      d->framePending = true;
      QTimer::singleShot(0, this, [this] {
        d->framePending = false;
        // The slot is emptied before the call, so a callback can register a new one without it
        // being erased afterwards. If it was cleared in the meantime, nothing runs.
        if (auto cb = std::exchange(d->nextFrame, {})) cb();
      });
    }
  });

  const QString lib = d->project.appLibraryPath;
  if (!QFileInfo::exists(lib)) {
    d->error = QStringLiteral("app library not found: ") + lib;
    qWarning().noquote() << d->error;
    return;
  }
  // The app stays loaded for the life of the process: its QML types and resources are registered
  // with Qt, which keeps pointers into it until exit.
  void* so = dlopen(lib.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  // With RTLD_NOW, a function symbol that cannot be resolved makes the load fail here instead of
  // at its first use inside the app.
  if (!so) {
    d->error = QStringLiteral("cannot load app library: ") + QString::fromLocal8Bit(dlerror());
    qWarning().noquote() << d->error;
    return;
  }
  auto entry = reinterpret_cast<VelmoraAppEntry>(dlsym(so, VELMORA_APP_ENTRY_SYMBOL));
  if (!entry) {
    d->error = QStringLiteral("app library has no entry point " VELMORA_APP_ENTRY_SYMBOL);
    qWarning().noquote() << d->error;
    return;
  }
  std::vector<const char*> argv;
  for (const auto& a : d->project.entrypointArguments) argv.push_back(a.c_str());
  // The list ends with a null pointer that the count leaves out: two arguments give three entries
  // and a count of 2. The array lives only until the constructor ends, though the texts stay in
  // the project.
  argv.push_back(nullptr);
  const int rc = entry(d->handle.get(), static_cast<int>(argv.size() - 1), argv.data());
  if (rc != 0) {
    d->error = QStringLiteral("app entry failed with code %1").arg(rc);
    qWarning().noquote() << d->error;
    return;
  }
  d->running = true;
}

ViewController::~ViewController() {
  // The app's items go first, then the window and the QML engine, and the messenger last so that
  // nothing the app tears down sends into a dead channel.
  if (d->window) {
    // childItems() returns a list by value, so detaching items in the loop does not disturb the
    // iteration.
    const auto children = d->window->contentItem()->childItems();
    for (QQuickItem* item : children) {
      item->setParentItem(nullptr);
      delete item;
    }
  }
  d->window.reset();
  d->qml.reset();
  d->registrars.clear();
  d->handle.reset();
  d->messenger.reset();
}

bool ViewController::engineRunning() const { return d->running; }
QQuickWindow* ViewController::view() const { return d->window.get(); }
QQmlEngine* ViewController::qmlEngine() const { return d->qml.get(); }
BinaryMessenger* ViewController::messenger() const { return d->messenger->hostEnd(); }
QString ViewController::lastError() const { return d->error; }

PluginRegistrar* ViewController::registrarForPlugin(const std::string& name) {
  // The first request for a name creates an empty slot that is filled below; later requests get
  // the same registrar. The pointer is valid until the controller is destroyed.
  auto& slot = d->registrars[name];
  if (!slot)
    slot = std::make_unique<PluginRegistrar>(name, d->messenger->hostEnd(), d->window.get());
  return slot.get();
}

void ViewController::setNextFrameCallback(std::function<void()> callback) {
  d->nextFrame = std::move(callback);
  // Content added during the constructor came before any callback could be set, and
  // childrenChanged may not fire again, so existing items are checked for here.
  if (d->nextFrame && !d->window->contentItem()->childItems().isEmpty() && !d->framePending) {
    d->framePending = true;
    QTimer::singleShot(0, this, [this] {
      d->framePending = false;
      if (auto cb = std::exchange(d->nextFrame, {})) cb();
    });
  }
}

void ViewController::forceRedraw() {
  if (d->window) d->window->update();
}

void ViewController::reloadSystemFonts() {
  QGuiApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  forceRedraw();
}

}  // namespace velmora::engine
