/*
 * Runs a single message bar as a small state machine. show() builds a bar, sets the current one
 * closing and queues the new one; showNext() makes the front of the queue current, and the bar's
 * phase timer then takes it through Entering, Shown and Closing, after which the next bar is
 * fetched. Separate close timers, started by show() for bars without an action, can begin the
 * closing earlier. Both kinds of timer end in hideCurrent(), and changed() tells QML to read the
 * state again.
 */
#include "app/common/messenger/qrk_messenger.h"

#include <QDebug>
#include <QJSEngine>

namespace velmora::common {

QString toString(QrkMessengerType type) {
  switch (type) {
    case QrkMessengerType::Success:
      return QStringLiteral("QrkMessengerType.success");
    case QrkMessengerType::Error:
      return QStringLiteral("QrkMessengerType.error");
    case QrkMessengerType::Warning:
      return QStringLiteral("QrkMessengerType.warning");
    case QrkMessengerType::Info:
      return QStringLiteral("QrkMessengerType.info");
  }
  return {};
}

// Error and info follow the given theme colours; success and warning use fixed backgrounds with
// white content under every theme.
MessengerLevelStyle messengerLevelStyle(QrkMessengerType type, const ThemeColors& colors) {
  const QColor white = QColor::fromRgba(0xFFFFFFFF);
  switch (type) {
    case QrkMessengerType::Success:
      return {QColor::fromRgba(0xFF4CAF50), white, Icons::circleCheck()};
    case QrkMessengerType::Error:
      return {colors.error, colors.onError, Icons::circleExclamation()};
    case QrkMessengerType::Warning:
      return {QColor::fromRgba(0xFFFF9800), white, Icons::triangleExclamation()};
    case QrkMessengerType::Info:
      return {colors.primary, colors.onPrimary, Icons::circleInfo()};
  }
  return {};
}

QrkMessenger::QrkMessenger(QObject* parent) : QObject(parent) {}

QrkMessenger* QrkMessenger::instance() {
  static QrkMessenger* m = new QrkMessenger;  // process-wide
  return m;
}

QrkMessenger* QrkMessenger::create(QQmlEngine*, QJSEngine*) {
  auto* m = instance();
  // C++ ownership keeps a QML engine from deleting the static object when it shuts down, which
  // would leave instance() returning a dangling pointer.
  QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
  return m;
}

void QrkMessenger::registerRoot(QObject* root) {
  if (root_ == root) return;
  root_ = root;
  emit changed();
}

void QrkMessenger::show(QObject* context, const QString& message, QrkMessengerType level,
                        int durationMs, std::optional<MessengerAction> action) {
  // root_ is a QPointer and reads as null once the root is destroyed, so a message without a
  // context is then logged and dropped.
  QObject* ctx = context ? context : root_.data();
  if (!ctx) {
    qDebug().noquote() << "[QrkMessenger] No context available to show message: " + message;
    return;
  }
  const bool hasAction = action.has_value();
  auto bar = std::make_unique<Bar>();
  // Numbering starts at 1, which leaves 0 free for barId() to mean that there is no bar.
  bar->id = nextId_++;
  bar->message = message;
  bar->level = level;
  // The colours are copied now, so a theme change while the bar waits or is on screen does not
  // recolour it.
  bar->style = messengerLevelStyle(level, Theme::instance()->colors());
  bar->durationMs = std::max(durationMs, 0);
  bar->action = std::move(action);

  // A bar on screen (entering, shown or already closing) gives way: the waiting bars are
  // dropped and the current one closes; the new bar follows once it has gone.
  if (current_) {
    queue_.clear();
    hideCurrent();
  }
  enqueue(std::move(bar));
  // This timer counts from the call, not from when the bar appears. An info bar of 1500 ms without
  // an action starts closing 1500 ms after show(), even if it first waited 250 ms for another bar
  // to leave. With an action only the phase timer runs, so closing starts 250 + 1500 = 1750 ms
  // after the bar appears.
  if (!hasAction) startCloseTimer(ctx, std::max(durationMs, 0));
}

void QrkMessenger::showSuccessMessage(QObject* context, const QString& message) {
  show(context, message, QrkMessengerType::Success, kSuccessMs);
  // A second close of its own, over the given context or else the root's.
  QObject* ctx = context ? context : root_.data();
  if (ctx) startCloseTimer(ctx, kSuccessMs);
}

void QrkMessenger::showErrorMessage(QObject* context, const QString& message) {
  show(context, message, QrkMessengerType::Error, kErrorMs);
}

void QrkMessenger::showWarningMessage(QObject* context, const QString& message, int durationMs) {
  show(context, message, QrkMessengerType::Warning, durationMs);
}

void QrkMessenger::showInfoMessage(QObject* context, const QString& message, int durationMs,
                                   const QJSValue& action) {
  // An action object without a label is ignored and the message is shown as a plain one. With a
  // label but no callable callback, the button appears and tapping it does nothing.
  if (action.isObject() && action.hasProperty(QStringLiteral("label"))) {
    QJSValue callback = action.property(QStringLiteral("callback"));
    MessengerAction a{action.property(QStringLiteral("label")).toString(), [callback]() mutable {
                        if (callback.isCallable()) {
                          QJSValue result = callback.call();
                          if (result.isError())
                            qWarning().noquote()
                                << "[QrkMessenger] action failed:" << result.toString();
                        }
                      }};
    show(context, message, QrkMessengerType::Info, durationMs, std::move(a));
  } else {
    show(context, message, QrkMessengerType::Info, durationMs);
  }
}

void QrkMessenger::showInfoMessage(QObject* context, const QString& message, int durationMs,
                                   MessengerAction action) {
  show(context, message, QrkMessengerType::Info, durationMs, std::move(action));
}

void QrkMessenger::enqueue(std::unique_ptr<Bar> bar) {
  queue_.push_back(std::move(bar));
  // A closing bar still counts as current, so the new one waits here until onPhaseTimer() has
  // removed the old one.
  if (!current_) {
    showNext();
  } else {
    emit changed();
  }
}

// Expects current_ to be empty. With nothing queued it still emits changed(), which is how QML
// learns that the last bar has gone.
void QrkMessenger::showNext() {
  if (queue_.empty()) {
    emit changed();
    return;
  }
  current_ = std::move(queue_.front());
  queue_.pop_front();
  current_->phase = Entering;
  current_->phaseTimer = TimeSource::timers().createTimer();
  current_->phaseTimer->setSingleShot(true);
  connect(current_->phaseTimer.get(), &Timer::timeout, this, &QrkMessenger::onPhaseTimer);
  current_->phaseTimer->start(kEnterMs);
  emit changed();
}

void QrkMessenger::onPhaseTimer() {
  if (!current_) return;
  switch (current_->phase) {
    case Entering:
      // Fully shown: the bar's own duration starts now.
      current_->phase = Shown;
      current_->phaseTimer->start(current_->durationMs);
      emit changed();
      break;
    case Shown:
      // The bar stays current through its exit animation; it is removed when the same timer fires
      // again in the Closing phase.
      hideCurrent();
      break;
    case Closing: {
      // Gone. The timer that fired belongs to the bar; free it once its signal has returned.
      Timer* t = current_->phaseTimer.release();
      t->deleteLater();
      current_.reset();
      showNext();
      break;
    }
    case Hidden:
      break;
  }
}

void QrkMessenger::hideCurrent() {
  // A bar already closing keeps its running exit timer. Several close timers can therefore fire
  // for one bar without lengthening its exit.
  if (!current_ || current_->phase == Closing) return;
  current_->phase = Closing;
  // The one timer serves every phase, so what was left of the entrance or the duration is
  // discarded before the exit time starts.
  current_->phaseTimer->stop();
  current_->phaseTimer->start(kExitMs);
  emit changed();
}

void QrkMessenger::triggerAction(int barId) {
  // The id must match because a tap can arrive after its bar has been replaced. Running the action
  // does not close the bar.
  if (!current_ || current_->id != barId || !current_->action) return;
  // Called through a copy, since the callback may call reset(), which destroys the bar and the
  // function stored in it.
  auto callback = current_->action->callback;
  if (callback) callback();
}

void QrkMessenger::startCloseTimer(QObject* context, int ms) {
  // Fired timers are freed later: one of them may be the sender of the signal being handled.
  std::erase_if(closeTimers_, [](std::unique_ptr<Timer>& t) {
    if (t->isActive()) return false;
    t.release()->deleteLater();
    return true;
  });
  auto timer = TimeSource::timers().createTimer();
  timer->setSingleShot(true);
  // If the context is destroyed first, this timer closes nothing and the bar's own phase timer
  // ends it.
  QPointer<QObject> guard(context);
  connect(timer.get(), &Timer::timeout, this, [this, guard] {
    if (guard) hideCurrent();
  });
  timer->start(ms);
  closeTimers_.push_back(std::move(timer));
}

// Timers are freed through deleteLater() because a reset can come from a handler of their own
// signal. nextId_ keeps counting, so an id from before the reset does not match a later bar.
void QrkMessenger::reset() {
  queue_.clear();
  if (current_ && current_->phaseTimer) current_->phaseTimer.release()->deleteLater();
  current_.reset();
  for (auto& t : closeTimers_) t.release()->deleteLater();
  closeTimers_.clear();
  emit changed();
}

}  // namespace velmora::common
