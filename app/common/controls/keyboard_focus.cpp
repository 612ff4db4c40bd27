/*
 * Watches one item's focus events through an event filter and keeps two flags: the public one
 * drops whenever focus is lost, while the private one remembers how focus came, so that a return
 * can restore the first.
 */
#include "app/common/controls/keyboard_focus.h"

#include <QFocusEvent>

namespace velmora::common {

KeyboardFocus::KeyboardFocus(QObject* parent) : QObject(parent) {}

void KeyboardFocus::setItem(QQuickItem* item) {
  if (item_ == item) return;
  if (item_) item_->removeEventFilter(this);
  item_ = item;
  keyboard_ = false;
  if (item_) item_->installEventFilter(this);
  setActive(false);
  emit itemChanged();
}

bool KeyboardFocus::fromKeyboard(Qt::FocusReason reason, bool before) {
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
      return true;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
      // These reasons only give focus back, so the earlier origin still counts.
      return before;
    default:
      return false;
  }
}

bool KeyboardFocus::eventFilter(QObject* watched, QEvent* event) {
  if (watched == item_) {
    if (event->type() == QEvent::FocusIn) {
      keyboard_ = fromKeyboard(static_cast<QFocusEvent*>(event)->reason(), keyboard_);
      setActive(keyboard_);
    } else if (event->type() == QEvent::FocusOut) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // After Tab into the item, switching windows clears active but keeps keyboard_, so coming
      // back sets active again; a click elsewhere clears both.
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        keyboard_ = false;
      setActive(false);
    }
  }
  return QObject::eventFilter(watched, event);
}

void KeyboardFocus::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  emit activeChanged();
}

}  // namespace velmora::common
