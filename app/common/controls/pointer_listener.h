// Watches the raw pointer events (mouse and touch) that reach any item inside it and reports
// them, without taking them: every event still reaches the item it was meant for.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

namespace velmora::common {

class PointerListener : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  static constexpr int kMousePointer = 0;

  explicit PointerListener(QQuickItem* parent = nullptr);

 signals:
  // y in this item's coordinates; pointer 0 is the mouse, touch points count from 1.
  void pointerDown(int pointer, qreal y);
  void pointerMove(int pointer, qreal y);
  void pointerUp(int pointer);
  void pointerCancel(int pointer);

 protected:
  bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void touchEvent(QTouchEvent* event) override;

 private:
  void report(QQuickItem* item, QEvent* event);
  bool mouseDown_ = false;
};

}  // namespace velmora::common
