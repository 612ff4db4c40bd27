// Keeps the focused item in view: placed once in a window, it follows the window's active focus
// item and scrolls every flickable around it (inner first) just far enough to show it whole,
// with a small margin. A flickable page so scrolls to a control reached by Tab below the fold.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace velmora::common {

class FocusScroller : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY marginChanged)

 public:
  explicit FocusScroller(QQuickItem* parent = nullptr);

  qreal margin() const { return margin_; }
  void setMargin(qreal margin);

  // The content position that shows [top, bottom] (content coordinates) in a view `height`
  // high now at `current`, kept within [minimum, maximum]; `current` when it shows already.
  static qreal reveal(qreal current, qreal height, qreal top, qreal bottom, qreal minimum,
                      qreal maximum);

  // Scrolls the flickables around `item` to show it.
  void show(QQuickItem* item) const;

 signals:
  void marginChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void watch(QQuickWindow* window);

  QPointer<QQuickWindow> window_;
  QMetaObject::Connection connection_;
  qreal margin_ = 12;
};

}  // namespace velmora::common
