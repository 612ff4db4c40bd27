/*
 * Drives a coroutine to its end in the background and then calls one of two stored JavaScript
 * functions, which settles the promise the caller already holds.
 */
#include "app/common/async/js_promise.h"

#include <QPointer>
#include <exception>

#include "app/common/async/spawn.h"

namespace velmora::common {
namespace {

QCoro::Task<> settle(QCoro::Task<> task, QPointer<QJSEngine> engine, QJSValue resolve,
                     QJSValue reject) {
  QString failure;
  bool failed = false;
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    failed = true;
    failure = QString::fromUtf8(e.what());
  } catch (...) {
    failed = true;
    failure = QStringLiteral("unknown error");
  }
  if (!engine) co_return;  // the engine went away: nobody is waiting any more
  if (failed) {
    reject.call({engine->newErrorObject(QJSValue::GenericError, failure)});
  } else {
    resolve.call();
  }
}

}  // namespace

QJSValue toJsPromise(QJSEngine* engine, QCoro::Task<> task) {
  // The Promise constructor runs its function at once, so both callbacks are already on d when
  // evaluate returns.
  QJSValue deferred = engine->evaluate(QStringLiteral(
      "(function () { var d = {}; d.promise = new Promise(function (resolve, reject) {"
      " d.resolve = resolve; d.reject = reject; }); return d; })()"));
  // A task that ends without suspending settles the promise before it is returned; handlers
  // attached later still run, since a promise keeps its outcome.
  spawn(settle(std::move(task), engine, deferred.property(QStringLiteral("resolve")),
               deferred.property(QStringLiteral("reject"))),
        QStringLiteral("JavaScript promise"));
  return deferred.property(QStringLiteral("promise"));
}

}  // namespace velmora::common
