// Hands the end of a C++ coroutine to QML as a JavaScript promise (for example as what a
// refresh handler returns): resolved when the task finishes, rejected with the text of an
// exception that escapes it.
#pragma once

#include <QCoro/QCoroTask>
#include <QJSEngine>
#include <QJSValue>

namespace velmora::common {

QJSValue toJsPromise(QJSEngine* engine, QCoro::Task<> task);

}  // namespace velmora::common
