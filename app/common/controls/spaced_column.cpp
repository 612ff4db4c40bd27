#include "app/common/controls/spaced_column.h"

namespace velmora::common {

SpacedColumn::SpacedColumn(QQuickItem* parent) : QQuickItem(parent) {}

void SpacedColumn::setSpacing(qreal spacing) {
  if (qFuzzyCompare(spacing_, spacing)) return;
  spacing_ = spacing;
  emit spacingChanged();
  relayout();
}

void SpacedColumn::watch(QQuickItem* child) {
  // Unique connections: a child added again (reparented back) is watched once.
  connect(child, &QQuickItem::heightChanged, this, &SpacedColumn::relayout, Qt::UniqueConnection);
  connect(child, &QQuickItem::visibleChanged, this, &SpacedColumn::relayout, Qt::UniqueConnection);
}

void SpacedColumn::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemChildAddedChange && value.item) {
    watch(value.item);
    relayout();
  } else if (change == ItemChildRemovedChange && value.item) {
    disconnect(value.item, nullptr, this, nullptr);
    relayout();
  } else if (change == ItemVisibleHasChanged) {
    relayout();
  }
  QQuickItem::itemChange(change, value);
}

void SpacedColumn::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (!qFuzzyCompare(newGeometry.width(), oldGeometry.width())) relayout();
}

void SpacedColumn::componentComplete() {
  QQuickItem::componentComplete();
  relayout();
}

void SpacedColumn::relayout() {
  qreal y = 0;
  bool first = true;
  const bool shown = isVisible();
  const QList<QQuickItem*> items = childItems();
  for (QQuickItem* child : items) {
    if (!child->isVisible() && shown) continue;
    if (!first) y += spacing_;
    child->setPosition(QPointF(0, y));
    child->setWidth(width());
    y += child->height();
    first = false;
  }
  setImplicitHeight(y);
  setHeight(y);
}

}  // namespace velmora::common
