// The plan sheet's state: how many periods of one package to buy (1 to 12) and the totals that
// follow from it, in whole minor units.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QVariantMap>

namespace velmora::shop {

class PlanSheetState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantMap product READ product WRITE setProduct NOTIFY changed)
  Q_PROPERTY(int quantity READ quantity WRITE setQuantity NOTIFY changed)
  Q_PROPERTY(qint64 unitPrice READ unitPrice NOTIFY changed)
  Q_PROPERTY(qint64 totalPrice READ totalPrice NOTIFY changed)
  Q_PROPERTY(int period READ period NOTIFY changed)
  Q_PROPERTY(int totalDays READ totalDays NOTIFY changed)
  Q_PROPERTY(bool hasDiscount READ hasDiscount NOTIFY changed)
  Q_PROPERTY(qint64 discountPercent READ discountPercent NOTIFY changed)
  // The "Save" row: a discount that rounds to a whole percent above 0 (a list price a cent
  // above the price saves nothing worth showing).
  Q_PROPERTY(bool showsSaving READ showsSaving NOTIFY changed)
  // The total as a money text, so that no amount passes through a JavaScript number.
  Q_PROPERTY(QString totalPriceText READ totalPriceText NOTIFY changed)
  Q_PROPERTY(bool canDecrease READ canDecrease NOTIFY changed)
  Q_PROPERTY(bool canIncrease READ canIncrease NOTIFY changed)

 public:
  static constexpr int kMinQuantity = 1;
  static constexpr int kMaxQuantity = 12;

  using QObject::QObject;

  QVariantMap product() const { return product_; }
  void setProduct(const QVariantMap& p);
  int quantity() const { return quantity_; }
  void setQuantity(int q);
  qint64 unitPrice() const;
  qint64 totalPrice() const { return unitPrice() * quantity_; }
  int period() const;
  int totalDays() const { return quantity_ * period(); }
  bool hasDiscount() const;
  qint64 discountPercent() const;
  bool showsSaving() const { return hasDiscount() && discountPercent() > 0; }
  QString totalPriceText() const;
  bool canDecrease() const { return quantity_ >= 2; }
  bool canIncrease() const { return quantity_ <= 11; }

  Q_INVOKABLE void increaseQuantity();
  Q_INVOKABLE void decreaseQuantity();

 signals:
  void changed();

 private:
  QVariantMap product_;
  int quantity_ = 1;
};

}  // namespace velmora::shop
