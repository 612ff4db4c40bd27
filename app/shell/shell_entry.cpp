#include "app/shell/shell_entry.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "engine/engine_handle.h"
#include "engine/method_channel.h"

namespace velmora::shell {
namespace {

// Keeps the app's channels alive as long as its root item; the engine destroys the app's items
// before its messenger.
class ShellRoot : public QObject {
 public:
  ShellRoot(engine::BinaryMessenger* messenger, QObject* parent)
      : QObject(parent), branding_(messenger, kBrandingChannel) {}
  engine::MethodChannel& branding() { return branding_; }

 private:
  engine::MethodChannel branding_;
};

}  // namespace

int StartShell(engine::EngineHandle* engine, QString* error) {
  if (engine == nullptr || engine->qmlEngine() == nullptr || engine->window() == nullptr) {
    *error = QStringLiteral("no engine to run in");
    return 1;
  }
  QQmlEngine* qml = engine->qmlEngine();
  qml->addImportPath(QStringLiteral("qrc:/qt/qml"));

  QQmlComponent component(qml, QUrl(QString::fromLatin1(kFirstPageUrl)));
  if (component.isError()) {
    *error = component.errorString();
    return 1;
  }
  QObject* object = component.beginCreate(qml->rootContext());
  auto* page = qobject_cast<QQuickItem*>(object);
  if (page == nullptr) {
    delete object;
    *error = QStringLiteral("the first page is not an item");
    return 1;
  }
  page->setParentItem(engine->window()->contentItem());
  component.completeCreate();

  auto* root = new ShellRoot(engine->messenger(), page);
  root->branding().invokeMethod("setTitle", "Velmora", [](const engine::MethodResponse& answer) {
    if (answer.kind != engine::MethodResponse::Kind::Success) {
      qWarning().noquote() << "[Shell] the title was not set:"
                           << QString::fromStdString(answer.errorCode);
    }
  });
  return 0;
}

}  // namespace velmora::shell
