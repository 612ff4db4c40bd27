// Qt Quick Test runner for the account screens (tests in qml/), with the shared runner's setup.
#include <QtQml/qqmlextensionplugin.h>

#include <QtQuickTest>

#include "tests/support/quick_test_setup.h"

Q_IMPORT_QML_PLUGIN(Velmora_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_StatePlugin)
Q_IMPORT_QML_PLUGIN(Velmora_AccountPlugin)

QUICK_TEST_MAIN_WITH_SETUP(account_qml, velmora::testing::QuickTestSetup)
