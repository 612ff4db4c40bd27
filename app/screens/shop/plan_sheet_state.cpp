#include "app/screens/shop/plan_sheet_state.h"

#include <algorithm>

#include "app/screens/shop/product_helper.h"

namespace velmora::shop {

void PlanSheetState::setProduct(const QVariantMap& p) {
  product_ = p;
  emit changed();
}

void PlanSheetState::setQuantity(int q) {
  const int clamped = std::clamp(q, kMinQuantity, kMaxQuantity);
  if (clamped == quantity_) return;
  quantity_ = clamped;
  emit changed();
}

qint64 PlanSheetState::unitPrice() const { return ProductHelper::unitPrice(jsonFromQml(product_)); }

int PlanSheetState::period() const {
  const QVariant v = product_.value(QStringLiteral("period"));
  return v.isValid() && !v.isNull() ? v.toInt() : 30;
}

bool PlanSheetState::hasDiscount() const {
  return ProductHelper::hasDiscount(jsonFromQml(product_));
}

qint64 PlanSheetState::discountPercent() const {
  return ProductHelper::discountPercent(jsonFromQml(product_));
}

QString PlanSheetState::totalPriceText() const { return formatMoney(totalPrice()); }

void PlanSheetState::increaseQuantity() {
  if (quantity_ < kMaxQuantity) setQuantity(quantity_ + 1);
}

void PlanSheetState::decreaseQuantity() {
  if (quantity_ > kMinQuantity) setQuantity(quantity_ - 1);
}

}  // namespace velmora::shop
