// The app's QML modules, linked in as app.so has them.
#include "app/shell/app_qml_plugins.h"
