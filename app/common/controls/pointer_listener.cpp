/*
 * Turns the mouse and touch events bound for child items into one stream of pointer signals.
 * Events arrive through the child filter, report translates them, and the filter then lets them
 * carry on. The one piece of state is whether a left-button press is under way, which ties mouse
 * moves, releases and cancels to a press reported earlier.
 */
#include "app/common/controls/pointer_listener.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QTouchEvent>

namespace velmora::common {

PointerListener::PointerListener(QQuickItem* parent) : QQuickItem(parent) {
  // Without this Qt would not call childMouseEventFilter, and nothing would be reported.
  setFiltersChildMouseEvents(true);
  setAcceptedMouseButtons(Qt::NoButton);
}

bool PointerListener::childMouseEventFilter(QQuickItem* item, QEvent* event) {
  report(item, event);
  return false;  // never take the event
}

// Ignoring the event lets Qt offer it to the items behind this one.
void PointerListener::mousePressEvent(QMouseEvent* event) { event->ignore(); }
void PointerListener::touchEvent(QTouchEvent* event) { event->ignore(); }

void PointerListener::report(QQuickItem* item, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->source() != Qt::MouseEventNotSynthesized) return;  // touch is reported as touch
      const qreal y = mapFromScene(me->scenePosition()).y();
      if (event->type() == QEvent::MouseButtonPress) {
        // Other buttons start no press, so the moves and releases that follow them are dropped
        // too.
        if (me->button() != Qt::LeftButton) return;
        mouseDown_ = true;
        emit pointerDown(kMousePointer, y);
      } else if (event->type() == QEvent::MouseMove) {
        if (mouseDown_) emit pointerMove(kMousePointer, y);
      } else if (me->button() == Qt::LeftButton && mouseDown_) {
        mouseDown_ = false;
        emit pointerUp(kMousePointer);
      }
      break;
    }
    case QEvent::UngrabMouse:
      // Losing the grab while the left button is still held does not end the press; it is
      // cancelled only when the button is already up and no release was reported.
      if (mouseDown_ && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        mouseDown_ = false;
        emit pointerCancel(kMousePointer);
      }
      break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      auto* te = static_cast<QTouchEvent*>(event);
      for (const QEventPoint& p : te->points()) {
        // Shifted by one to keep clear of kMousePointer: touch id 0 becomes pointer 1.
        const int id = p.id() + 1;
        const qreal y = mapFromScene(p.scenePosition()).y();
        // A cancelled touch ends each of its points, whatever state the point itself carries.
        if (event->type() == QEvent::TouchCancel) {
          emit pointerCancel(id);
          continue;
        }
        switch (p.state()) {
          case QEventPoint::Pressed:
            emit pointerDown(id, y);
            break;
          case QEventPoint::Updated:
            emit pointerMove(id, y);
            break;
          case QEventPoint::Released:
            emit pointerUp(id);
            break;
          // Stationary points land here and report nothing.
          default:
            break;
        }
      }
      break;
    }
    default:
      break;
  }
  Q_UNUSED(item);
}

}  // namespace velmora::common
