// Qt Quick Test runner for the shop's own layouts (tests in qml/), with the shared runner's setup.
#include <QtQml/qqmlextensionplugin.h>

#include <QtQuickTest>

#include "tests/support/quick_test_setup.h"

Q_IMPORT_QML_PLUGIN(Velmora_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_StatePlugin)
Q_IMPORT_QML_PLUGIN(Velmora_ShopPlugin)

QUICK_TEST_MAIN_WITH_SETUP(shop_qml, velmora::testing::QuickTestSetup)
