// The one symbol app.so exports: the engine calls it once the app library is loaded.
#include <QtQml/qqmlextensionplugin.h>

#include <QDebug>

#include "app/shell/shell_entry.h"
#include "engine/engine_handle.h"

Q_IMPORT_QML_PLUGIN(Velmora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_StatePlugin)
Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_TunnelPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_CommunityPlugin)

extern "C" __attribute__((visibility("default"))) int velmora_app_main(
    velmora::engine::EngineHandle* engine, int argc, const char* const* argv) {
  QString error;
  const int rc = velmora::shell::StartShell(engine, &error);
  if (rc != 0) qWarning().noquote() << "[Shell] the app could not start:" << error;
  return rc;
}
