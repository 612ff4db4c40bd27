/*
 * Shows a failed request through the installed display or else the message bar, and tells timeouts
 * from other errors.
 */
#include "app/api/request_guard.h"

#include <QDebug>

#include "app/common/messenger/qrk_messenger.h"

namespace velmora::api {

namespace {
ErrorDisplay& display() {
  static ErrorDisplay d;
  return d;
}
}  // namespace

void setRequestGuardErrorDisplay(ErrorDisplay d) { display() = std::move(d); }

void showGuardError(QObject* context, const QString& message) {
  if (display())
    display()(context, message);
  else
    common::QrkMessenger::instance()->showErrorMessage(context, message);
}

namespace detail {
// Rethrowing is how the type inside an exception_ptr is found; the pointer must not be null.
bool isTimeoutError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const TimeoutException&) {
    return true;
  } catch (...) {
  }
  return false;
}
}  // namespace detail

}  // namespace velmora::api
