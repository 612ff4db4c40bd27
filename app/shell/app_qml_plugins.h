// The app's QML modules, imported into the program that includes this (app.so, the whole-app
// tests, the screenshot program); include it from exactly one source file of each. A screen adds
// its line here and its library and plugin to velmora_app_parts (app/shell/CMakeLists.txt).
#pragma once

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velmora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_StatePlugin)
Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_TunnelPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_CommunityPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_ShopPlugin)
