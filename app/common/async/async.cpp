/*
 * Small bridges between coroutines and the Qt event loop: a timed wait, a queued call, and a
 * detached task whose escaping exception ends up as a warning.
 */
#include <QCoreApplication>
#include <QMetaObject>

#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"

namespace velmora::common {

QCoro::Task<> delay(int64_t ms) {
  // The coroutine frame owns the timer, so it outlives the suspension.
  auto timer = TimeSource::timers().createTimer();
  timer->setSingleShot(true);
  timer->start(ms);
  co_await qCoro(timer.get(), &Timer::timeout);
}

void postToMainThread(std::function<void()> work, QObject* context) {
  if (context == nullptr) context = QCoreApplication::instance();
  QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

void spawn(QCoro::Task<>&& task, const QString& what) {
  task.then(
      [] {},
      [what](const std::exception& e) { qWarning().noquote() << what << "failed:" << e.what(); });
}

}  // namespace velmora::common
