// Qt Quick Test runner for the shared controls (tests in qml/), with the shared runner's setup.
#include <QtQml/qqmlextensionplugin.h>

#include <QtQuickTest>

#include "tests/support/quick_test_setup.h"

Q_IMPORT_QML_PLUGIN(Velmora_CommonPlugin)

QUICK_TEST_MAIN_WITH_SETUP(common_qml, velmora::testing::QuickTestSetup)
