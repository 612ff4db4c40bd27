// A column whose children take its full width, with `spacing` between each two neighbours and
// none before the first or after the last. Unlike Column it keeps the gap before a child of zero
// height (an empty slot still counts as a neighbour); hidden children are left out while the
// column itself is shown. Its height is that of its laid-out children.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

namespace velmora::common {

class SpacedColumn : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

 public:
  explicit SpacedColumn(QQuickItem* parent = nullptr);

  qreal spacing() const { return spacing_; }
  void setSpacing(qreal spacing);

  // Places the children; runs on every change of the column's width, spacing or visibility and
  // of a child's height or visibility, as the change happens.
  Q_INVOKABLE void relayout();

 signals:
  void spacingChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void componentComplete() override;

 private:
  void watch(QQuickItem* child);
  qreal spacing_ = 0;
};

}  // namespace velmora::common
