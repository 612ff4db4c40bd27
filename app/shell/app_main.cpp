// The one symbol app.so exports: the engine calls it once the app library is loaded.
#include <QtQml/qqmlextensionplugin.h>

#include <QDebug>

#include "app/shell/app_qml_plugins.h"
#include "app/shell/shell_entry.h"
#include "engine/engine_handle.h"

extern "C" __attribute__((visibility("default"))) int velmora_app_main(
    velmora::engine::EngineHandle* engine, int argc, const char* const* argv) {
  QString error;
  const int rc = velmora::shell::StartShell(engine, &error);
  if (rc != 0) qWarning().noquote() << "[Shell] the app could not start:" << error;
  return rc;
}
