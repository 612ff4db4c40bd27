// Starting work without waiting for it, without losing its failures, and checking after an await
// that the object that started it still exists.
#pragma once

#include <QCoro/QCoroTask>
#include <QDebug>
#include <QPointer>
#include <QString>
#include <exception>

namespace velmora::common {

// Runs `task` to its end in the background. A failure (an exception escaping it) is logged with
// `what` instead of vanishing.
void spawn(QCoro::Task<>&& task, const QString& what);

// A weak handle on a QObject-based screen or provider: after every co_await, `if (!guard)
// co_return;` is the "still mounted" check.
template <typename T>
using LifetimeGuard = QPointer<T>;

}  // namespace velmora::common
