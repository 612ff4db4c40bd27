// The plan sheet's state: how many periods of one package to buy (1 to 12) and the totals that
// follow from it, in whole minor units, and the sheet's texts in the catalogue's language (they
// change with it).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include "app/l10n/l10n.h"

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
  // A whole number; a double in QML, which has no 64-bit integer type.
  Q_PROPERTY(double discountPercent READ discountPercent NOTIFY changed)
  // The "Save" row: a discount that rounds to a whole percent above 0 (a list price a cent
  // above the price saves nothing worth showing).
  Q_PROPERTY(bool showsSaving READ showsSaving NOTIFY changed)
  // The total as a money text, so that no amount passes through a JavaScript number.
  // The package's price and the total as money texts in the primary currency (they follow it).
  Q_PROPERTY(QString priceText READ priceText NOTIFY changed)
  Q_PROPERTY(QString totalPriceText READ totalPriceText NOTIFY changed)
  Q_PROPERTY(bool canDecrease READ canDecrease NOTIFY changed)
  Q_PROPERTY(bool canIncrease READ canIncrease NOTIFY changed)
  // The catalogue the texts come from (the scope's `L10n`); English without one.
  Q_PROPERTY(L10n* catalogue READ catalogue WRITE setCatalogue NOTIFY changed)
  Q_PROPERTY(QString productName READ productName NOTIFY changed)
  Q_PROPERTY(QString periodText READ periodText NOTIFY changed)
  Q_PROPERTY(QString totalDaysText READ totalDaysText NOTIFY changed)
  Q_PROPERTY(QStringList featureLines READ featureLines NOTIFY changed)

 public:
  static constexpr int kMinQuantity = 1;
  static constexpr int kMaxQuantity = 12;

  explicit PlanSheetState(QObject* parent = nullptr);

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
  QString priceText() const;
  QString totalPriceText() const;
  bool canDecrease() const { return quantity_ >= 2; }
  bool canIncrease() const { return quantity_ <= 11; }

  L10n* catalogue() const { return catalogue_; }
  void setCatalogue(L10n* catalogue);
  QString productName() const;
  QString periodText() const;
  QString totalDaysText() const;
  QStringList featureLines() const;

  Q_INVOKABLE void increaseQuantity();
  Q_INVOKABLE void decreaseQuantity();

 signals:
  void changed();

 private:
  const AppLocalizations& texts() const;

  QVariantMap product_;
  int quantity_ = 1;
  QPointer<L10n> catalogue_;
  QMetaObject::Connection languageChanged_;
};

}  // namespace velmora::shop
