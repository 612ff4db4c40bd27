/*
 * Follows the active focus item of whichever window the item is in, and on each focus change walks
 * up the parents, adjusting every scrollable ancestor that needs it. Moving to another window
 * swaps the connection.
 */
#include "app/common/controls/focus_scroller.h"

#include <algorithm>

namespace velmora::common {

FocusScroller::FocusScroller(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, false);
}

void FocusScroller::setMargin(qreal margin) {
  if (qFuzzyCompare(margin_, margin)) return;
  margin_ = margin;
  emit marginChanged();
}

qreal FocusScroller::reveal(qreal current, qreal height, qreal top, qreal bottom, qreal minimum,
                            qreal maximum) {
  qreal target = current;
  // With height 400 and current 0, an item spanning 500 to 560 gives 160, which puts its bottom at
  // the view's lower edge.
  if (bottom - top > height || top < current) {
    target = top;  // taller than the view: its start
  } else if (bottom > current + height) {
    target = bottom - height;
  }
  // The inner max keeps the bounds in order when the content is shorter than the view, as
  // std::clamp requires.
  return std::clamp(target, minimum, std::max(minimum, maximum));
}

void FocusScroller::show(QQuickItem* item) const {
  if (!item) return;
  for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
    if (!p->inherits("QQuickFlickable")) continue;
    auto* content = p->property("contentItem").value<QQuickItem*>();
    // An item placed on the flickable but outside its content does not move with contentY.
    if (!content || !content->isAncestorOf(item)) continue;
    // Mapped anew for each flickable, so an outer one sees where the inner scroll left the item.
    const QRectF box = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    const qreal height = p->height();
    const qreal contentHeight = p->property("contentHeight").toReal();
    if (contentHeight <= height) continue;
    const qreal origin = p->property("originY").toReal();
    const qreal current = p->property("contentY").toReal();
    const qreal next = reveal(current, height, box.top() - margin_, box.bottom() + margin_, origin,
                              origin + contentHeight - height);
    // qFuzzyCompare is relative and fails near zero, hence the added 1.
    if (!qFuzzyCompare(next + 1, current + 1)) {
      QMetaObject::invokeMethod(p, "cancelFlick");
      p->setProperty("contentY", next);
    }
  }
}

void FocusScroller::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemSceneChange) watch(value.window);
  QQuickItem::itemChange(change, value);
}

void FocusScroller::watch(QQuickWindow* window) {
  if (window_ == window) return;
  disconnect(connection_);
  window_ = window;
  if (!window_) return;
  connection_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this, [this] {
    if (window_ && isVisible()) show(window_->activeFocusItem());
  });
}

}  // namespace velmora::common
